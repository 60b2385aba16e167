/*
 * Makes copies of documents or folders in a container folder, and lists or refreshes the copies
 * found there. `send_command` and `sent_command` share `parse`, which also settles the container,
 * so the code after it can rely on `to` being set. Refreshing is a separate path that works
 * through the copies one by one and prints a line of results for each.
 */
#include "sent_command.hpp"

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

#include "quarnel/sent/list.hpp"
#include "quarnel/sent/manifest.hpp"
#include "quarnel/sent/send.hpp"
#include "quarnel/util/utf8.hpp"
#include "terminal_text.hpp"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;
using ordered = nlohmann::ordered_json;

// $XDG_DATA_HOME/quarnel-studio/Sent, the data folder defaulting to ~/.local/share.
std::optional<fs::path> default_container() {
  // Only an absolute value counts; an empty or relative one is passed over in favour of `HOME`,
  // which must be absolute as well. With `XDG_DATA_HOME=/srv/d` the result is
  // `/srv/d/quarnel-studio/Sent`.
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && *data == '/') return fs::path(data) / "quarnel-studio" / "Sent";
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home != '/') return std::nullopt;
  return fs::path(home) / ".local" / "share" / "quarnel-studio" / "Sent";
}

std::string shown(const fs::path& p) { return util::utf8::lossy(p.native()); }

ordered copy_json(const fs::path& path, const sent::SentManifest& m) {
  ordered j;
  j["path"] = shown(path);
  j["originPath"] = m.origin_path;
  j["originBookmark"] = m.origin_bookmark;
  j["folder"] = m.folder;
  j["document"] = m.document;
  j["sentAt"] = m.sent_at;
  j["refreshedAt"] = m.refreshed_at;
  return j;
}

// Once `parse` has returned nothing, `to` is set, and for `send` so is `source`. The listing never
// sets `source`.
struct Options {
  std::optional<fs::path> to;
  std::optional<fs::path> source;
  bool json = false;
  bool refresh = false;
};

// Parses the options of `send` (one plain argument) or of the listing (its flags). Gives
// the exit code of a wrong command line, or nothing.
std::optional<int> parse(std::span<const std::string_view> args, bool listing, Options& o,
                         std::ostream& err, std::string_view usage) {
  // `listing` decides which words are known: `--json` and `--refresh` belong to the listing, the
  // plain argument to `send`. A repeated `--to` replaces the earlier one, while a second plain
  // argument is refused.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--to" && i + 1 < args.size()) {
      o.to = fs::path(std::string(args[++i]));
    } else if (listing && a == "--json") {
      o.json = true;
    } else if (listing && a == "--refresh") {
      o.refresh = true;
    } else if (!listing && !o.source && !a.starts_with("--")) {
      o.source = fs::path(std::string(a));
    } else {
      err << "quarnel: unexpected argument \"" << for_terminal(a) << "\"\n" << usage;
      return 2;
    }
  }
  // A refresh reports only as plain text, so it cannot be combined with `--json`.
  if ((!listing && !o.source) || (o.refresh && o.json)) {
    err << usage;
    return 2;
  }
  // The environment is consulted only without `--to`, so a missing `HOME` does not matter when a
  // folder is named.
  if (!o.to) {
    o.to = default_container();
    if (!o.to) {
      err << "quarnel: no folder for sent copies: give --to DIR\n";
      return 2;
    }
  }
  return std::nullopt;
}

// One copy that fails does not stop the rest: its error is printed, the loop goes on and the final
// code is 1.
int refresh_all(const fs::path& container, std::ostream& out, std::ostream& err) {
  int code = 0;
  for (const auto& copy : sent::list_sent(container)) {
    auto r = sent::refresh_copy(copy.path, fs::path(copy.manifest.origin_path));
    if (!r) {
      err << "quarnel: " << for_terminal(copy.path) << ": " << for_terminal(r.error().message())
          << "\n";
      code = 1;
      continue;
    }
    out << for_terminal(copy.path) << ": ";
    // A vanished origin is reported as a state of the copy, not as a failure, and leaves the exit
    // code alone.
    if (r->origin_missing) {
      out << "origin missing\n";
      continue;
    }
    out << r->updated.size() << " updated, " << r->removed.size() << " removed, "
        << r->notes_merged.size() << " with merged notes\n";
    // Notes that could not be merged are listed under their copy and do not change the exit code
    // either.
    for (const auto& e : r->note_errors) out << "  notes not merged: " << for_terminal(e) << "\n";
  }
  return code;
}

}  // namespace

int send_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                 std::string_view usage) {
  Options o;
  if (auto code = parse(args, false, o, err, usage)) return *code;
  // The default container is ours to make; a folder the user names must already exist.
  if (o.to == default_container()) {
    std::error_code ec;
    fs::create_directories(*o.to, ec);
  }
  auto copy = sent::send_copy(*o.source, *o.to, "");
  if (!copy) {
    err << "quarnel: " << for_terminal(copy.error().message()) << "\n";
    return 1;
  }
  out << for_terminal(*copy) << "\n";
  return 0;
}

int sent_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                 std::string_view usage) {
  Options o;
  if (auto code = parse(args, true, o, err, usage)) return *code;
  if (o.refresh) return refresh_all(*o.to, out, err);
  const auto copies = sent::list_sent(*o.to);
  // Counted apart from the listing and reported as a number only. The JSON gives it even when it
  // is 0, the plain form only above 0.
  const std::uint32_t newer = sent::count_newer_sent(*o.to);
  if (o.json) {
    ordered j;
    j["copies"] = ordered::array();
    for (const auto& c : copies) j["copies"].push_back(copy_json(c.path, c.manifest));
    j["needingUpdate"] = newer;
    out << json_for_terminal(j) << "\n";
    return 0;
  }
  for (const auto& c : copies) {
    out << for_terminal(c.path) << "\t" << (c.manifest.folder ? "folder" : "document") << "\t"
        << for_terminal(c.manifest.origin_path) << "\n";
  }
  if (newer > 0)
    out << newer << (newer == 1 ? " copy needs" : " copies need")
        << " a newer version of Quarnel Studio\n";
  return 0;
}

}  // namespace quarnel::cli
