/*
 * Compares two versions of a document and lists the changed blocks, as text lines or as JSON with
 * the old version's HTML. The old side is a file or, with a revision, the same file as Git had it;
 * the new side is read from disk in both cases. Once both texts are in memory the two ways share
 * all the remaining steps, and a difference found does not change the exit code.
 */
#include "compare_command.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "quarnel/history/compare.hpp"
#include "quarnel/history/git_versions.hpp"
#include "quarnel/util/fsutil.hpp"
#include "terminal_text.hpp"

namespace quarnel::cli {
namespace {

using ordered = nlohmann::ordered_json;

// These names appear in both the text and the JSON output, so changing one changes both.
std::string_view kind_name(render::BlockChangeKind k) {
  switch (k) {
    case render::BlockChangeKind::Added:
      return "added";
    case render::BlockChangeKind::Modified:
      return "modified";
    case render::BlockChangeKind::Removed:
      return "removed";
  }
  return "modified";
}

std::string_view version_error(history::VersionError e) {
  switch (e) {
    case history::VersionError::NotInRepository:
      return "not in a Git repository";
    case history::VersionError::NotInVersion:
      return "not in that version";
    case history::VersionError::NotText:
      return "not text in that version";
    case history::VersionError::TooLarge:
      return "larger than 20 MB in that version";
    case history::VersionError::Unreadable:
      return "that version cannot be read";
  }
  return "that version cannot be read";
}

// Keeps the key in the JSON with a null value when there is no old line, as for an added block.
template <class T>
ordered optional(const std::optional<T>& v) {
  return v ? ordered(*v) : ordered(nullptr);
}

std::optional<std::string> read(std::string_view path, std::ostream& err) {
  auto text = util::fsutil::read_document(std::filesystem::path(path));
  if (!text) {
    err << "quarnel: " << for_terminal(path) << ": " << for_terminal(text.error().message) << "\n";
    return std::nullopt;
  }
  return std::move(*text);
}

}  // namespace

int compare_command(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                    std::string_view usage) {
  bool json = false;
  std::optional<std::string_view> rev;
  std::vector<std::string_view> files;
  // The argument after --rev is taken as the revision even if it starts with dashes. A repeated
  // --rev, or one without a value, is an unexpected argument.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--json") {
      json = true;
    } else if (args[i] == "--rev" && i + 1 < args.size() && !rev) {
      rev = args[++i];
    } else if (!args[i].starts_with("--")) {
      files.push_back(args[i]);
    } else {
      err << "quarnel: unexpected argument \"" << for_terminal(args[i]) << "\"\n" << usage;
      return 2;
    }
  }
  // With a revision one file is both sides; without one there must be two. This also guarantees
  // that `files` is not empty below.
  if (files.size() != (rev ? 1u : 2u)) {
    err << usage;
    return 2;
  }

  std::string old_text;
  // The last file is the new side: the second of two, or the only one beside a revision.
  std::string_view document = files.back();
  if (rev) {
    auto at = history::file_at(std::filesystem::path(files[0]), *rev);
    if (!at) {
      err << "quarnel: " << for_terminal(files[0]) << " at " << for_terminal(*rev) << ": "
          << for_terminal(version_error(at.error())) << "\n";
      return 1;
    }
    old_text = std::move(*at);
  } else {
    auto text = read(files[0], err);
    if (!text) return 1;
    old_text = std::move(*text);
  }
  auto new_text = read(document, err);
  if (!new_text) return 1;

  // Just one path is passed, that of the new side, even when the old text came from a file with
  // another name.
  const history::Comparison c =
      history::compare_versions(old_text, *new_text, std::filesystem::path(document));
  if (json) {
    ordered changes = ordered::array();
    for (const auto& ch : c.changes)
      changes.push_back({{"kind", kind_name(ch.kind)},
                         {"startLine", ch.start_line},
                         {"endLine", ch.end_line},
                         {"oldStartLine", optional(ch.old_start_line)},
                         {"oldEndLine", optional(ch.old_end_line)}});
    ordered j;
    j["oldHtml"] = c.old_html;
    j["changes"] = std::move(changes);
    out << json_for_terminal(j) << "\n";
    return 0;
  }
  for (const auto& ch : c.changes) {
    out << kind_name(ch.kind) << " " << ch.start_line << "-" << ch.end_line;
    // The old range is left out unless both ends are known, so an added block prints just "added
    // 4-6".
    if (ch.old_start_line && ch.old_end_line)
      out << " (was " << *ch.old_start_line << "-" << *ch.old_end_line << ")";
    out << "\n";
  }
  return 0;
}

}  // namespace quarnel::cli
