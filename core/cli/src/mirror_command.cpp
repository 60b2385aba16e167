/*
 * Judges each file below a folder by the mirror rules and prints the verdicts. `mirror_command`
 * parses the arguments and settles which folder is the root, `rules_below` walks it into a sorted
 * list of `FileRules`, and that list then goes out as one JSON object or as tab-separated lines.
 * The rules see paths relative to the root, so the choice of root shapes the verdicts and must
 * come before the walk. A wrong command line gives 2, a path that is no folder gives 1.
 */
#include "mirror_command.hpp"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "quarnel/remote/mirror_provenance.hpp"
#include "quarnel/remote/mirror_rules.hpp"
#include "quarnel/util/fsutil.hpp"
#include "quarnel/util/utf8.hpp"
#include "terminal_text.hpp"

namespace quarnel::cli {
namespace {

namespace fs = std::filesystem;
using ordered = nlohmann::ordered_json;

// A listing stops here, so that a folder of millions of files still answers.
constexpr std::size_t kMaxFiles = 10000;

// The flags are worked out independently, so several can hold for one file. `inherits` can be set
// only for a config file, `sidecar` only for a listed one.
struct FileRules {
  std::string path;  // "/"-separated from the root, as the remote tree would name it
  bool wanted = false;
  bool wanted_with_images = false;
  bool listed = false;
  bool config = false;
  std::optional<std::string> inherits;
  std::optional<std::string> sidecar;
};

// Files below `root` in byte order of their paths; links are listed as what they are
// named, never followed into.
std::vector<FileRules> rules_below(const fs::path& root, bool& cut_short) {
  std::vector<FileRules> files;
  std::error_code ec;
  // If the root cannot be opened, `ec` is set, the loop never starts and the result is an empty
  // list.
  auto it =
      fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Nothing deeper than the rules allow can be wanted.
    // An entry that cannot be inspected is listed by its name; only the walk's own
    // errors end it.
    std::error_code probe;
    // `is_directory` follows links, so the second test is what turns a link to a folder into a
    // listed entry.
    const bool folder = it->is_directory(probe) && !it->is_symlink(probe);
    // Entries directly in the root have depth 0, so a folder at depth d has d + 1 components and
    // its files d + 2. With a limit of 3, `a/b/c` at depth 2 is not entered, since its files would
    // have 4.
    if (folder && it.depth() + 1 >= static_cast<int>(remote::kMaxComponents))
      it.disable_recursion_pending();
    if (folder) continue;
    // Tested before adding, so exactly `kMaxFiles` files are a complete listing and only one more
    // sets the flag.
    if (files.size() == kMaxFiles) {
      cut_short = true;
      break;
    }
    std::vector<std::string> components;
    for (const auto& c : it->path().lexically_relative(root)) components.push_back(c.native());
    FileRules f;
    for (const auto& c : components) f.path += (f.path.empty() ? "" : "/") + c;
    f.wanted = remote::wanted(components, remote::Images::Skip);
    f.wanted_with_images = remote::wanted(components, remote::Images::Want);
    f.listed = remote::is_listed_document(components);
    f.config = remote::is_config(components.back());
    // A config file that cannot be read stays in the list, with `inherits` empty.
    if (f.config) {
      if (auto text = util::fsutil::read_limited(it->path(), util::fsutil::kSmallFileLimit))
        f.inherits = remote::inherited(f.path, *text);
    }
    if (f.listed) f.sidecar = remote::review_sidecar(f.path);
    files.push_back(std::move(f));
  }
  // Paths compare as whole byte strings, so `a-b` (0x2D) comes before `a/c` (0x2F). The sort
  // follows the cut: a shortened list holds the files the walk met first, not the first ones by
  // name.
  std::sort(files.begin(), files.end(),
            [](const FileRules& a, const FileRules& b) { return a.path < b.path; });
  return files;
}

ordered provenance_json(const std::optional<history::Provenance>& p) {
  if (!p) return nullptr;
  // Absent values become null, so every key is present whenever there is provenance. `lossy`
  // matters because the JSON library by default throws on invalid UTF-8 when it writes a string.
  const auto text = [](const std::optional<std::string>& s) {
    return s ? ordered(util::utf8::lossy(*s)) : ordered(nullptr);
  };
  ordered j;
  j["root"] = util::utf8::lossy(p->root.native());
  j["commit"] = p->commit;
  j["short"] = p->short_id;
  j["branch"] = text(p->branch);
  j["remote"] = text(p->remote);
  j["fileTime"] = p->file_time ? ordered(*p->file_time) : ordered(nullptr);
  return j;
}

}  // namespace

int mirror_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                   std::string_view usage) {
  bool json = false;
  std::optional<fs::path> folder;
  for (std::string_view a : args) {
    if (a == "--json")
      json = true;
    else if (!folder && !a.starts_with("--"))
      folder = fs::path(std::string(a));
    else {
      err << "quarnel: unexpected argument \"" << for_terminal(a) << "\"\n" << usage;
      return 2;
    }
  }
  if (!folder) {
    err << usage;
    return 2;
  }
  std::error_code ec;
  if (!fs::is_directory(*folder, ec)) {
    err << "quarnel: " << for_terminal(*folder) << " is not a folder\n";
    return 1;
  }
  // Given the mirror folder itself, the rules apply to its tree.
  fs::path root = *folder;
  // Both the tree folder and the metadata must be there; an ordinary folder that merely has a
  // subfolder of that name remains the root itself.
  if (fs::is_directory(root / std::string(remote::kTreeName), ec) &&
      fs::exists(root / std::string(remote::kMetadataName), ec)) {
    root /= std::string(remote::kTreeName);
  }
  bool cut_short = false;
  const std::vector<FileRules> files = rules_below(root, cut_short);
  const auto provenance = remote::folder_provenance(root);

  if (json) {
    ordered j;
    j["root"] = util::utf8::lossy(root.native());
    j["provenance"] = provenance_json(provenance);
    ordered list = ordered::array();
    for (const auto& f : files) {
      list.push_back(
          {{"path", util::utf8::lossy(f.path)},
           {"wanted", f.wanted},
           {"wantedWithImages", f.wanted_with_images},
           {"listed", f.listed},
           {"config", f.config},
           {"inherits", f.inherits ? ordered(util::utf8::lossy(*f.inherits)) : ordered(nullptr)},
           {"sidecar", f.sidecar ? ordered(*f.sidecar) : ordered(nullptr)}});
    }
    j["files"] = std::move(list);
    j["cutShort"] = cut_short;
    out << json_for_terminal(j) << "\n";
    return 0;
  }
  if (provenance) {
    out << "mirror of " << for_terminal(provenance->remote.value_or("(no remote)")) << " at "
        << provenance->short_id;
    if (provenance->branch) out << " (" << for_terminal(*provenance->branch) << ")";
    out << "\n";
  } else {
    out << "no mirror provenance\n";
  }
  for (const auto& f : files) {
    std::string flags;
    // The first match wins, so a listed file that is also wanted shows as "document". "image" is
    // left for files wanted only under `Images::Want`. The JSON form keeps the separate flags.
    if (f.listed)
      flags = "document";
    else if (f.config)
      flags = "config";
    else if (f.wanted)
      flags = "wanted";
    else if (f.wanted_with_images)
      flags = "image";
    else
      flags = "skipped";
    out << flags << "\t" << for_terminal(f.path);
    if (f.inherits) out << "\tinherits " << for_terminal(*f.inherits);
    out << "\n";
  }
  if (cut_short) out << "(more than " << kMaxFiles << " files; the rest are not shown)\n";
  return 0;
}

}  // namespace quarnel::cli
