#pragma once
// One object per open folder, shared by every window and tab that shows it (keyed by the
// folder's canonical path), so the folder is scanned once, watched once and polled once.
// It owns the core's workspace handle, publishes the sidebar tree with a revision, keeps
// the tree current from a recursive watcher, a watch on a site configuration file outside
// the folder and a fallback poll while a window is active, and runs the workspace's
// queries off the main executor. A folder that stops being a folder while open is "gone"
// until it returns. Lives on the main executor; timers and handlers hold it weakly.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/directory_watching.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/observable.hpp"
#include "quarnel/app/registration.hpp"
#include "quarnel/app/url.hpp"

namespace quarnel::app::docfiles {

class SharedWorkspace;

// Folders by canonical path. Entries are replaced, never removed, so one may hold a
// released instance. Main executor only.
class WorkspaceRegistry {
 public:
  static WorkspaceRegistry& process();
  std::shared_ptr<SharedWorkspace> live(const std::string& key) const;
  void put(const std::string& key, const std::shared_ptr<SharedWorkspace>& workspace);

 private:
  std::map<std::string, std::weak_ptr<SharedWorkspace>> entries_;
};

struct WorkspaceServices {
  WorkspaceServices(runtime::Executor& main, runtime::BackgroundPool& pool,
                    core_api::CoreApi& core);

  runtime::Executor& main;
  runtime::BackgroundPool& pool;
  core_api::CoreApi& core;
  // Where core calls run; the pool by default. Tests hold the jobs to answer late.
  std::function<void(runtime::Priority, runtime::Job)> off_main;
  // The folder's watcher; by default the recursive watcher with a latency of 0.2 s.
  files::WatcherFactory make_watcher;
  // Watches one file and calls `changed` after each change; the handle ends the watch.
  // By default a LiveFile.
  std::function<std::shared_ptr<void>(const files::Url& file, std::function<void()> changed)>
      watch_file;
  runtime::Duration fallback_interval = std::chrono::seconds(5);
  WorkspaceRegistry* registry = &WorkspaceRegistry::process();
};

// The sidebar's forest over a tree's flat items: a level holds the items whose parent is
// that level's section, in list order; pages and links have no children.
struct FileNode {
  // Deeper sections keep their rows but not their children: no folder nests this far,
  // and the nesting must stay shallow enough to walk and free without a deep stack.
  static constexpr std::size_t kMaxDepth = 128;
  core_api::TreeItem item;
  std::vector<FileNode> children;
  static std::vector<FileNode> build(const std::vector<core_api::TreeItem>& items);
  // Shallow, as the sidebar tells rows apart: the same id and the same direct children's
  // ids. A renamed title or a changed flag keeps a row the same row.
  friend bool operator==(const FileNode& a, const FileNode& b) {
    if (a.item.id != b.item.id || a.children.size() != b.children.size()) return false;
    for (std::size_t i = 0; i < a.children.size(); ++i)
      if (a.children[i].item.id != b.children[i].item.id) return false;
    return true;
  }
};

// One quick-open answer's way through the workspace, in monotonic microseconds (the clock of
// g_get_monotonic_time): asked on the main executor, the core call's start and end on a
// worker, and its arrival back on the main executor. `beside_poll` is set when a fallback
// poll pass was running at any time between the ask and the arrival.
struct QueryStamps {
  std::string query;
  std::int64_t asked_at = 0;
  std::int64_t started_at = 0;
  std::int64_t ended_at = 0;
  std::int64_t answered_at = 0;
  bool beside_poll = false;
};

// The EPUB of the whole folder and the book's title.
struct EpubBook {
  std::string bytes;
  std::string title;
  friend bool operator==(const EpubBook&, const EpubBook&) = default;
};

class SharedWorkspace : public std::enable_shared_from_this<SharedWorkspace> {
 public:
  static constexpr double kWatcherLatency = 0.2;
  static constexpr runtime::Duration kSettle = std::chrono::milliseconds(250);

  using UpdateTree =
      std::function<core_api::WorkspaceTree(core_api::Workspace&, const std::vector<std::string>&)>;

  // The live, not gone instance for the folder's canonical path, else a new one that
  // replaces the entry. No scan starts here.
  static std::shared_ptr<SharedWorkspace> open(const files::Url& folder,
                                               const WorkspaceServices& services);
  // The registry's key: links resolved, no trailing "/" (the root stays "/").
  static std::string canonical_path(const files::Url& url);

  ~SharedWorkspace();
  SharedWorkspace(const SharedWorkspace&) = delete;
  SharedWorkspace& operator=(const SharedWorkspace&) = delete;

  // Scans once: later calls join the running scan or return at once after a successful
  // one; after a failed scan the next call scans again. `done` runs on the main executor.
  void reload(std::function<void()> done = {});
  // Registers or withdraws an owner that wants the fallback poll; owners are held weakly.
  void set_active(bool active, const std::shared_ptr<const void>& owner);

  // As the first opener named it.
  const files::Url& folder() const { return folder_; }
  const runtime::Observable<std::optional<core_api::WorkspaceTree>>& tree() const { return tree_; }
  const runtime::Observable<std::optional<std::string>>& error() const { return error_; }
  const runtime::Observable<std::int64_t>& revision() const { return revision_; }
  const runtime::Observable<bool>& is_gone() const { return is_gone_; }
  const std::shared_ptr<core_api::Workspace>& workspace() const { return workspace_; }

  // --- on the current tree ---
  std::optional<core_api::TreeItem> item(const files::Url& url) const;
  bool contains(const files::Url& url) const { return item(url).has_value(); }
  // The first page that is not missing; none when it has no path (later pages are not tried).
  std::optional<files::Url> first_page() const;
  std::optional<files::Url> newest() const;
  // Built at most once per revision.
  const std::vector<FileNode>& file_nodes() const;

  // --- queries; before the first scan each answers empty at once ---
  void quick_open(const std::string& query, const std::optional<files::Url>& current,
                  const std::vector<files::Url>& recent,
                  std::function<void(std::vector<core_api::QuickOpenHit>)> done);
  void search(const std::string& query, bool case_sensitive, bool whole_word, bool regex,
              std::function<void(core_api::CoreResult<core_api::SearchResults>)> done);
  void check_all(std::function<void(std::vector<core_api::FileIssues>)> done);
  void book_diagram_sources(std::function<void(std::vector<core_api::DiagramSource>)> done);
  void export_epub_book(std::optional<std::string> preset,
                        std::vector<core_api::SettingOverride> overrides,
                        std::vector<core_api::RenderedDiagram> diagrams,
                        std::function<void(core_api::CoreResult<EpubBook>)> done);

  // One step of the fallback poll (a check for the folder's return while gone).
  void fallback_pass(std::function<void()> done = {});
  // Changed paths from any source; the update follows kSettle after the last of a burst.
  void collect(const std::vector<std::string>& paths);

  // Replaceable for tests and measurements.
  UpdateTree update_tree;

  bool is_polling() const { return poll_live_; }
  // The last quick-open answer that came back, for the benchmark.
  const QueryStamps& last_quick_open() const { return last_quick_open_; }
  bool has_watcher() const { return watcher_ != nullptr; }
  bool watches_config_file() const { return config_watch_ != nullptr; }

 private:
  SharedWorkspace(files::Url folder, std::string key, const WorkspaceServices& services);

  struct Scanned {
    std::shared_ptr<core_api::Workspace> workspace;
    core_api::WorkspaceTree tree;
  };
  void scanned(core_api::CoreResult<Scanned> result);
  void watch(const core_api::WorkspaceTree& tree);
  void apply_changes();
  void run_update(std::function<void()> done);
  void update_finished();
  void start_polling();
  void poll_after_pass(std::uint64_t loop);
  void prune_owners();
  void enter_gone();
  void come_back();
  void check_root(std::function<void(bool is_folder)> done);
  std::string root_path() const;
  template <class Result, class Call>
  void query(runtime::Priority priority, Call call, std::function<void(Result)> done);

  files::Url folder_;
  std::string key_;
  WorkspaceServices s_;

  runtime::Observable<std::optional<core_api::WorkspaceTree>> tree_;
  runtime::Observable<std::optional<std::string>> error_;
  runtime::Observable<std::int64_t> revision_{0};
  runtime::Observable<bool> is_gone_{false};

  std::shared_ptr<core_api::Workspace> workspace_;
  std::unique_ptr<files::DirectoryWatching> watcher_;
  std::shared_ptr<void> config_watch_;

  std::vector<std::string> changed_;
  std::unordered_set<std::string> changed_set_;
  runtime::Registration pending_;

  enum class Scan { none, running, done };
  Scan scan_ = Scan::none;
  std::vector<std::function<void()>> scan_waiters_;

  bool update_chain_ = false;  // an update task is running; later requests queue behind it
  std::size_t update_requests_ = 0;
  bool update_running_ = false;  // the core call itself is in flight
  bool pass_running_ = false;
  bool checking_root_ = false;

  mutable std::optional<std::pair<std::int64_t, std::vector<FileNode>>> node_cache_;
  std::map<const void*, std::weak_ptr<const void>> active_owners_;
  bool poll_live_ = false;
  std::uint64_t poll_loop_ = 0;
  std::uint64_t poll_passes_ = 0;  // passes started, so a query can tell one ran beside it
  runtime::Registration poll_timer_;
  QueryStamps last_quick_open_;
};

}  // namespace quarnel::app::docfiles
