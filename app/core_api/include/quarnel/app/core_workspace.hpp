#pragma once
// The core's object for one open folder, as the front end sees it: the sidebar tree, change
// polling and updates, quick open, full-text search, the folder-wide checks and the book
// export, with their records. A handle is shared by reference; the core serialises the
// calls made on one handle, so every call may come from any thread.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/core_model.hpp"

namespace quarnel::app::core_api {

struct CoreError;

enum class TreeItemKind { section, page, link };

// One row of the sidebar tree; `parent` is the index of the parent row in the tree's items.
struct TreeItem {
  std::string id;
  std::optional<std::uint32_t> parent;
  std::uint32_t depth = 0;
  TreeItemKind kind = TreeItemKind::page;
  std::string title;
  std::optional<std::string> path;
  std::optional<std::string> url;
  bool missing = false;
  std::optional<std::string> warning;
  bool downloaded = true;
  friend bool operator==(const TreeItem&, const TreeItem&) = default;
};

// An empty `root` is the core's way of saying it could not update the folder.
struct WorkspaceTree {
  std::optional<std::string> site_name;
  std::string root;
  std::optional<std::string> config;
  std::vector<TreeItem> items;
  std::vector<std::string> warnings;
  bool truncated = false;
  std::optional<std::string> newest;
  friend bool operator==(const WorkspaceTree&, const WorkspaceTree&) = default;
};

struct HitRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  friend bool operator==(const HitRange&, const HitRange&) = default;
};

struct SearchHit {
  std::uint64_t line = 0;
  std::string section;
  std::string excerpt;
  std::vector<HitRange> ranges;
  friend bool operator==(const SearchHit&, const SearchHit&) = default;
};

struct SearchFile {
  std::string path;
  std::string title;
  std::vector<SearchHit> hits;
  friend bool operator==(const SearchFile&, const SearchFile&) = default;
};

struct SearchResults {
  std::vector<SearchFile> files;
  bool truncated = false;
  friend bool operator==(const SearchResults&, const SearchResults&) = default;
};

struct QuickOpenHit {
  std::string path;
  std::optional<std::string> anchor;
  std::string title;
  std::optional<std::string> heading;
  friend bool operator==(const QuickOpenHit&, const QuickOpenHit&) = default;
};

// The issues of one file of the folder; `rel` is its path relative to the folder.
struct FileIssues {
  std::string path;
  std::string rel;
  std::vector<CheckIssue> issues;
  friend bool operator==(const FileIssues&, const FileIssues&) = default;
};

struct SettingOverride {
  std::string key;
  std::string value;
  friend bool operator==(const SettingOverride&, const SettingOverride&) = default;
};

struct DiagramSource {
  std::string kind;
  std::string hash;
  std::string source;
  friend bool operator==(const DiagramSource&, const DiagramSource&) = default;
};

struct RenderedDiagram {
  std::string hash;
  std::string svg;
  std::optional<std::string> png;  // bytes
  double width = 0;
  double height = 0;
  friend bool operator==(const RenderedDiagram&, const RenderedDiagram&) = default;
};

struct WorkspaceOptions {
  bool include_cloud_placeholders = false;
  friend bool operator==(const WorkspaceOptions&, const WorkspaceOptions&) = default;
};

// Where a step through a folder's documents leads.
struct DocumentStep {
  enum class Kind { page, end, not_listed };
  Kind kind = Kind::not_listed;
  std::string path;  // page only
  friend bool operator==(const DocumentStep&, const DocumentStep&) = default;
};

enum class ChangeStatus { added, modified, removed, renamed };

struct ChangedDocument {
  std::string path;  // relative to the folder
  std::optional<std::string> previous_path;
  ChangeStatus status = ChangeStatus::modified;
  std::uint32_t commits = 0;
  std::vector<std::string> authors;
  std::int64_t newest = 0;
  friend bool operator==(const ChangedDocument&, const ChangedDocument&) = default;
};

struct FolderChanges {
  std::string baseline;
  bool since_exact = false;
  std::vector<ChangedDocument> documents;
  std::uint32_t more = 0;
  friend bool operator==(const FolderChanges&, const FolderChanges&) = default;
};

class Workspace {
 public:
  virtual ~Workspace() = default;
  virtual WorkspaceTree tree() = 0;
  // Paths changed since the index was built.
  virtual std::vector<std::string> poll_changes() = 0;
  // Re-reads the given paths; a tree with an empty root when the folder could not be updated.
  virtual WorkspaceTree update(const std::vector<std::string>& paths) = 0;
  virtual std::vector<QuickOpenHit> quick_open(const std::string& query,
                                               const std::optional<std::string>& current,
                                               const std::vector<std::string>& recent) = 0;
  virtual std::expected<SearchResults, CoreError> search(const std::string& query,
                                                         bool case_sensitive, bool whole_word,
                                                         bool regex) = 0;
  virtual std::vector<FileIssues> check_all() = 0;
  virtual std::vector<DiagramSource> book_diagram_sources() = 0;
  virtual std::string book_title() = 0;
  virtual std::expected<std::string, CoreError> export_epub_book(
      const std::optional<std::string>& preset, const std::vector<SettingOverride>& overrides,
      const std::vector<RenderedDiagram>& diagrams) = 0;
};

}  // namespace quarnel::app::core_api
