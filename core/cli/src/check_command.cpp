/*
 * Runs the document checks and either shows or stores what they find. The check command takes a
 * file or a folder, prints its diagnostics as lines or as one JSON value, and returns 1 when one
 * of them is an error. The other entry point checks a single document and hands the findings to
 * the review store as notes, reporting only a count.
 */
#include <nlohmann/json.hpp>
#include <ostream>

#include "quarnel/folder/check.hpp"
#include "quarnel/folder/workspace.hpp"
#include "quarnel/review/issues.hpp"
#include "quarnel/review/store.hpp"
#include "quarnel/util/fsutil.hpp"
#include "review_commands.hpp"
#include "terminal_text.hpp"

namespace quarnel::cli {

namespace {

namespace fs = std::filesystem;
using ordered = nlohmann::ordered_json;

// Starting from an explicit array makes a document without issues give [] and not null. The
// ordered JSON type keeps the keys in the order written here.
ordered issues_json(const std::vector<folder::Diagnostic>& issues) {
  ordered a = ordered::array();
  for (const auto& d : issues)
    a.push_back({{"severity", folder::name(d.severity)},
                 {"code", d.code},
                 {"message", d.message},
                 {"line", d.line},
                 {"column", d.column},
                 {"length", d.length}});
  return a;
}

// Decides the exit code: diagnostics of a lower severity are printed but still leave it at 0.
bool any_error(const std::vector<folder::Diagnostic>& issues) {
  for (const auto& d : issues)
    if (d.severity == folder::Severity::Error) return true;
  return false;
}

void print(std::ostream& out, std::string_view shown,
           const std::vector<folder::Diagnostic>& issues) {
  for (const auto& d : issues)
    out << for_terminal(shown) << ":" << d.line << ":" << d.column << ": "
        << folder::name(d.severity) << ": " << for_terminal(d.message) << " [" << d.code << "]\n";
}

std::string dump(const ordered& j) { return json_for_terminal(j); }

}  // namespace

int check_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                  std::string_view usage) {
  bool json = false;
  std::optional<std::string_view> target;
  // --json may stand before or after the target. A second target or another option ends the
  // command with 2.
  for (std::string_view a : args) {
    if (a == "--json")
      json = true;
    else if (!target && !a.starts_with("--"))
      target = a;
    else {
      err << "quarnel: unexpected argument \"" << for_terminal(a) << "\"\n" << usage;
      return 2;
    }
  }
  if (!target) {
    err << usage;
    return 2;
  }
  const fs::path path(*target);
  std::error_code ec;
  // The error code overload does not throw. A path that does not exist counts as no folder and
  // falls through to the read below, which reports it.
  if (fs::is_directory(path, ec)) {
    auto ws = folder::Workspace::open(path);
    if (!ws) {
      err << "quarnel: " << for_terminal(ws.error().message()) << "\n";
      return 1;
    }
    const auto files = folder::check_files(ws->checkable());
    bool error = false;
    ordered j = ordered::array();
    for (const auto& f : files) {
      // Once an error is found the scan is skipped for later files, but their issues are still
      // listed.
      error = error || any_error(f.issues);
      if (json) {
        j.push_back({{"path", f.path.string()}, {"rel", f.rel}, {"issues", issues_json(f.issues)}});
      } else {
        print(out, f.rel, f.issues);
      }
    }
    if (json) out << dump(j) << "\n";
    return error ? 1 : 0;
  }
  auto text = util::fsutil::read_document(path);
  if (!text) {
    err << "quarnel: " << for_terminal(*target) << ": " << for_terminal(text.error().message)
        << "\n";
    return 1;
  }
  const auto issues = folder::check(*text, path);
  if (json) {
    // One file gives a single object, while a folder gives an array of objects that also carry
    // "rel".
    out << dump({{"path", path.string()}, {"issues", issues_json(issues)}}) << "\n";
  } else {
    print(out, *target, issues);
  }
  return any_error(issues) ? 1 : 0;
}

int add_issue_notes(const fs::path& document, std::ostream& out, std::ostream& err) {
  auto text = util::fsutil::read_document(document);
  if (!text) {
    err << "quarnel: " << for_terminal(document.string()) << ": "
        << for_terminal(text.error().message) << "\n";
    return 1;
  }
  std::vector<review::issues::IssueAt> issues;
  for (auto& d : folder::check(*text, document))
    issues.push_back({std::move(d.message), d.line, d.column, d.length});
  std::size_t added = 0;
  // The count is taken inside the callback and printed only after the change was saved.
  auto saved = review::store::change_review(
      document, [&](review::Review& r) -> std::expected<void, review::ReviewError> {
        added = review::issues::add_issue_notes(r, *text, document, issues).size();
        r.prune_removed();
        return {};
      });
  if (!saved) {
    err << "quarnel: " << for_terminal(document.string()) << ": "
        << for_terminal(saved.error().message()) << "\n";
    return 1;
  }
  // On the error stream, so that a JSON listing after it stays one document.
  (void)out;
  err << "quarnel: added " << added << " issue note" << (added == 1 ? "" : "s") << "\n";
  return 0;
}

}  // namespace quarnel::cli
