#pragma once
// What a reader or a screen reader would miss in a document as the preview shows it:
// shortcodes left as text, removed HTML, undescribed diagrams and images, skipped heading
// levels, broken local links and anchors, links leaving the project.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/folder/path_order.hpp"

namespace quarnel::folder {

enum class Severity : std::uint8_t { Warning, Error };

std::string_view name(Severity severity);  // "warning", "error"

struct Diagnostic {
  std::string message;
  std::string code;
  std::uint64_t line = 0;    // from 1
  std::uint64_t column = 0;  // from 1
  std::uint64_t length = 0;  // 0: the problem concerns no span
  Severity severity = Severity::Warning;
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

struct SharedFolders;

// What one call learns once and reuses: the link root of each folder, and the anchor ids
// of each linked document (rendering a long document once per link to it would make a
// check of many links quadratic).
struct LinkRoots {
  struct Folder {
    std::optional<std::filesystem::path> canonical;
    std::optional<std::filesystem::path> root;
  };
  folder::PathMap<Folder> roots;
  struct Target {
    std::optional<std::filesystem::path> canonical;
    bool exists = false;
    bool read = false;                      // whether the anchor ids below were looked for
    std::optional<std::string> read_error;  // set when the document could not be read
    std::set<std::string, std::less<>> ids;
  };
  folder::PathMap<Target> targets;
  // Where folders' link roots are also looked up and kept, when several caches check the
  // files of one call on their own threads.
  SharedFolders* shared = nullptr;
};

struct SharedFolders {
  std::mutex mutex;
  folder::PathMap<LinkRoots::Folder> folders;
};

// Unknown-shortcode diagnostics kept per document.
inline constexpr std::size_t kMaxShortcodeProblems = 1000;

// The check of one text, with a fresh cache.
std::vector<Diagnostic> check(std::string_view text,
                              const std::optional<std::filesystem::path>& document);

// Sorted by (line, column); equal positions keep the order in which they were found.
std::vector<Diagnostic> check_with_roots(std::string_view text,
                                         const std::optional<std::filesystem::path>& document,
                                         LinkRoots& roots);

// Whether a linked document may be read to look for an anchor.
bool readable_target(const std::filesystem::path& document, std::string_view link_path,
                     const std::filesystem::path& target);

// The ids (values of id="...") of a rendered HTML text.
std::set<std::string, std::less<>> html_ids(std::string_view html);

}  // namespace quarnel::folder

namespace quarnel::folder {

struct FileIssues {
  std::filesystem::path path;
  std::string rel;
  std::vector<folder::Diagnostic> issues;
};

struct Checkable {
  std::filesystem::path path;
  std::string rel;
};

// Each file read (unreadable ones skipped) and checked with one shared cache; files
// without problems are left out; sorted by `rel`, byte order, stably.
std::vector<FileIssues> check_files(const std::vector<Checkable>& files);

}  // namespace quarnel::folder
