#pragma once
// The interface object behind one open folder: the core workspace inside a mutex, its
// results turned into the interface's records. Methods declared without errors never
// fail: a caught exception prints one line to standard error and gives an empty answer.

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ffi_records.hpp"
#include "quarnel/folder/workspace.hpp"

namespace quarnel::ffi::workspace {

class Workspace {
 public:
  static std::expected<std::unique_ptr<Workspace>, QuarnelStudioError> create(std::string folder);
  static std::expected<std::unique_ptr<Workspace>, QuarnelStudioError> with_options(
      std::string folder, WorkspaceOptions options);

  std::string book_title();
  WorkspaceTree tree();
  std::expected<SearchResults, QuarnelStudioError> search(std::string query, bool case_sensitive,
                                                          bool whole_word, bool regex);
  std::vector<QuickOpenHit> quick_open(std::string query, std::optional<std::string> current,
                                       std::vector<std::string> recent);
  // Lists the folder without the lock, between taking it for the request and for the
  // comparison, so that a slow disk does not hold up the other calls.
  std::vector<std::string> poll_changes();
  WorkspaceTree update(std::vector<std::string> paths);
  // Takes the lock only to list the documents; the checks run without it.
  std::vector<FileIssues> check_all();
  std::vector<DiagramSource> book_diagram_sources();
  std::expected<Bytes, QuarnelStudioError> export_epub_book(std::optional<std::string> preset,
                                                            std::vector<SettingOverride> overrides,
                                                            std::vector<RenderedDiagram> diagrams);

  // For tests only: run by poll_changes while it lists the folder, unlocked.
  static void set_listing_hook(std::function<void()> hook);

  // For tests only: run at the start of every method that falls back, with its name, so
  // that a test can make one fail.
  static void set_fault_hook(std::function<void(std::string_view method)> hook);

  explicit Workspace(::quarnel::folder::Workspace core) : core_(std::move(core)) {}

 private:
  std::mutex mutex_;
  ::quarnel::folder::Workspace core_;
};

// The interface's flat form of a core tree.
WorkspaceTree flatten(const ::quarnel::folder::tree::Tree& tree,
                      const std::optional<std::filesystem::path>& newest);

// The tree a method answers with when it failed.
WorkspaceTree empty_tree();

}  // namespace quarnel::ffi::workspace
