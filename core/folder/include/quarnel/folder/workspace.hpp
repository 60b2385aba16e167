#pragma once
// The core's object for one open folder: its document index, the stamps that notice
// changes, its site configuration and the reading order of its pages.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/folder/index.hpp"
#include "quarnel/folder/path_order.hpp"
#include "quarnel/folder/search.hpp"
#include "quarnel/structure/dialect.hpp"
#include "quarnel/util/io_error.hpp"
#include "quarnel/site/site.hpp"
#include "quarnel/site/stamps.hpp"

namespace quarnel::folder {

namespace tree {
struct Tree;
}
namespace listing {
struct ListRequest;
struct Listing;
}  // namespace listing
struct BookChapter;
struct Updated;
struct Checkable;  // check.hpp

struct WorkspaceError {
  enum class Kind : std::uint8_t { NotAFolder };
  Kind kind = Kind::NotAFolder;
  std::filesystem::path path;  // the path that was tested
  // "<path> is not a folder"
  std::string message() const;
};

// Shown to the user as an I/O failure.
inline util::failure::Failure classify(const WorkspaceError&) { return util::failure::Failure::Io; }

// How deep a walk goes: the whole tree, or only the documents directly in the folder.
enum class Walk : bool { Deep, Shallow };

inline constexpr std::uint64_t kMaxDocuments = 5000;
inline constexpr std::uint64_t kMaxEntries = 100000;

// Not safe for concurrent use by itself: the core interface holds one mutex per workspace.
struct Workspace {
  std::filesystem::path root;                // canonical where possible
  std::filesystem::path scan_root;           // where walks start; DocEntry::rel is relative to it
  std::vector<std::filesystem::path> order;  // pages in reading order
  std::optional<site::Site> site;
  std::optional<std::string> site_error;  // a configuration found but not loaded
  std::uint64_t max_documents = kMaxDocuments;
  std::uint64_t max_entries = kMaxEntries;
  PathMap<DocEntry> docs;
  PathMap<site::FileStamp> stamps;
  PathMap<std::optional<site::FileStamp>> config_stamps;
  bool include_placeholders = false;
  bool shallow = false;
  bool truncated = false;  // the last walk stopped before it had seen everything

  static std::expected<Workspace, WorkspaceError> open(const std::filesystem::path& folder);
  static std::expected<Workspace, WorkspaceError> open_with_options(
      const std::filesystem::path& folder, Placeholders placeholders);
  static std::expected<Workspace, WorkspaceError> open_with(const std::filesystem::path& folder,
                                                            std::uint64_t max_documents,
                                                            std::uint64_t max_entries,
                                                            Placeholders placeholders, Walk walk);

  // Empties the index and walks the scan root again.
  void rescan();

  // The dialect documents are indexed with: the site's when the scan root lies inside its
  // docs folder, else the plain one.
  structure::dialect::Dialect index_dialect() const;

  Placeholders placeholders() const {
    return include_placeholders ? Placeholders::Include : Placeholders::Skip;
  }

  // The sidebar side (defined with the tree and the book sequences).
  tree::Tree tree() const;
  void refresh_order();
  std::vector<BookChapter> book_sources() const;
  // The documents a check of the folder reads, in path order (defined with the checks).
  std::vector<Checkable> checkable() const;

  // Polling (see listing.hpp): the copies one listing needs, and the paths that changed
  // since the index was built (removed, changed, new, then configuration files).
  listing::ListRequest list_request() const;
  std::vector<std::filesystem::path> changes_since(const listing::Listing& listing) const;

  // Re-reads the given paths, reloading the site when a configuration file is among them.
  Updated update(std::span<const std::string> paths);
  // The indexed document modified last; ties go to the greater path.
  std::optional<std::filesystem::path> newest() const;

  std::expected<search::SearchResult, search::SearchError> search(std::string_view query,
                                                                  bool case_sensitive,
                                                                  bool whole_word,
                                                                  bool regex) const;
  std::vector<search::QuickHit> quick_open(std::string_view query,
                                           const std::optional<std::filesystem::path>& current,
                                           std::span<const std::filesystem::path> recent) const;
};

}  // namespace quarnel::folder
