/*
 * Lets the users of one folder share a single scanned tree and keeps that tree current. open looks
 * for a live instance under the canonical path, and reload scans off the main executor, then sets
 * up the watchers. Reported paths gather in changed_ until a settle time has passed, and updates
 * then run one at a time against the core's workspace. Background jobs post their results back to
 * the main executor, where the tree is published first and the revision raised after it.
 */
#include "quarnel/app/shared_workspace.hpp"

#include <sys/stat.h>

#include <utility>

#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/directory_watcher.hpp"
#include "quarnel/app/live_file.hpp"

namespace quarnel::app::docfiles {

WorkspaceRegistry& WorkspaceRegistry::process() {
  static WorkspaceRegistry registry;
  return registry;
}

// The registry does not keep workspaces alive: an entry whose workspace has been released gives
// null, just like an unknown key, and put later overwrites it.
std::shared_ptr<SharedWorkspace> WorkspaceRegistry::live(const std::string& key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : it->second.lock();
}

void WorkspaceRegistry::put(const std::string& key,
                            const std::shared_ptr<SharedWorkspace>& workspace) {
  entries_[key] = workspace;
}

WorkspaceServices::WorkspaceServices(runtime::Executor& m, runtime::BackgroundPool& p,
                                     core_api::CoreApi& c)
    : main(m), pool(p), core(c) {
  off_main = [&pool = p](runtime::Priority priority, runtime::Job job) {
    pool.post(priority, std::move(job));
  };
  files::WatcherOptions options;
  options.scan_pool = &p;
  make_watcher = files::directory_watcher_factory(m, SharedWorkspace::kWatcherLatency, options);
  // The returned handle is the watch itself, and releasing the last reference stops it. on_change
  // is set before start so that no change is found while nobody listens.
  watch_file = [&main = m, &pool = p](const files::Url& file,
                                      std::function<void()> changed) -> std::shared_ptr<void> {
    auto live = LiveFile::create(main, pool, file, std::string());
    live->on_change = std::move(changed);
    live->start();
    return live;
  };
}

std::string SharedWorkspace::canonical_path(const files::Url& url) {
  std::string path =
      files::CanonicalPath::of(url.is_file() ? files::Url::directory(url.path()) : url);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Without trailing slashes "/work/docs/" and "/work/docs" share one key; the root stays "/".
  return path;
}

std::shared_ptr<SharedWorkspace> SharedWorkspace::open(const files::Url& folder,
                                                       const WorkspaceServices& services) {
  std::string key = canonical_path(folder);
  // A workspace whose folder has gone is not reused even while others still hold it. A new one
  // takes over its registry entry.
  if (auto existing = services.registry->live(key); existing && !existing->is_gone_.peek())
    return existing;
  std::shared_ptr<SharedWorkspace> made(new SharedWorkspace(folder, key, services));
  services.registry->put(key, made);
  return made;
}

SharedWorkspace::SharedWorkspace(files::Url folder, std::string key,
                                 const WorkspaceServices& services)
    : folder_(std::move(folder)), key_(std::move(key)), s_(services) {
  update_tree = [](core_api::Workspace& workspace, const std::vector<std::string>& paths) {
    return workspace.update(paths);
  };
}

SharedWorkspace::~SharedWorkspace() = default;

// The path as the caller gave it, without trailing slashes. key_ is the canonical form and may
// differ, so collect compares reports with both.
std::string SharedWorkspace::root_path() const {
  std::string path = folder_.path();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// --- scanning ---

void SharedWorkspace::reload(std::function<void()> done) {
  // A finished scan answers at once, a running one takes the caller in as a waiter, and otherwise
  // a new scan starts. Three calls during one scan therefore cause one scan and three callbacks.
  if (scan_ == Scan::done) {
    if (done) done();
    return;
  }
  if (done) scan_waiters_.push_back(std::move(done));
  if (scan_ == Scan::running) return;
  scan_ = Scan::running;
  error_.set(std::nullopt);
  // The scan alone keeps the instance alive until it ends; the instance is moved into
  // the reply so its last reference is never dropped off the main executor.
  s_.off_main(runtime::Priority::user_initiated, [self = shared_from_this(), path = root_path(),
                                                  &core = s_.core, &main = s_.main]() mutable {
    // This answer stands if the core reports success but hands back no workspace.
    core_api::CoreResult<Scanned> result =
        std::unexpected(core_api::CoreError{core_api::CoreErrorKind::internal, "No workspace."});
    if (auto opened = core.open_workspace(path); !opened)
      result = std::unexpected(std::move(opened.error()));
    else if (*opened)
      result = Scanned{*opened, (*opened)->tree()};
    main.post([self = std::move(self), result = std::move(result)]() mutable {
      self->scanned(std::move(result));
    });
  });
}

void SharedWorkspace::scanned(core_api::CoreResult<Scanned> result) {
  if (!result) {
    error_.set(result.error().message);
    // Back to none, so that a later reload tries again after a failure.
    scan_ = Scan::none;
  } else {
    // Done before anyone hears of the tree, so a reload from an observer returns at once.
    workspace_ = std::move(result->workspace);
    scan_ = Scan::done;
    watch(result->tree);
    tree_.set(std::move(result->tree));
    revision_.set(revision_.peek() + 1);
  }
  // The list is emptied before any waiter runs, so a waiter that calls reload cannot disturb the
  // loop. Waiters are called after a failed scan too.
  for (auto& done : std::exchange(scan_waiters_, {})) done();
}

void SharedWorkspace::watch(const core_api::WorkspaceTree& tree) {
  std::weak_ptr<SharedWorkspace> weak = weak_from_this();
  watcher_.reset();
  if (s_.make_watcher) {
    watcher_ = s_.make_watcher(root_path(), [weak](std::vector<std::string> paths) {
      if (auto self = weak.lock()) self->collect(paths);
    });
  }
  config_watch_.reset();
  if (!tree.config) return;
  // The closing slash keeps "/work/docs2/x" from passing as inside "/work/docs". The root already
  // ends in one, and "//" would match nothing.
  const std::string prefix = key_ == "/" ? key_ : key_ + "/";
  if (tree.config->starts_with(prefix)) return;  // the folder's own watcher sees it
  if (!s_.watch_file) return;
  config_watch_ = s_.watch_file(files::Url::file(*tree.config), [weak, path = *tree.config] {
    if (auto self = weak.lock()) self->collect({path});
  });
}

// --- updating ---

void SharedWorkspace::collect(const std::vector<std::string>& paths) {
  if (is_gone_.peek()) return;
  const std::string root = root_path();
  bool root_reported = false;
  for (const auto& path : paths) {
    if (path == root || path == key_) root_reported = true;
    // The set drops repeats while the vector keeps the order of arrival.
    if (changed_set_.insert(path).second) changed_.push_back(path);
  }
  if (root_reported) {
    // The watcher names the root when it lost events and when the folder itself went
    // away; only the second one ends the workspace.
    check_root([weak = weak_from_this()](bool is_folder) {
      if (auto self = weak.lock(); self && !is_folder) self->enter_gone();
    });
  }
  if (changed_.empty()) return;
  // Paths reported within the settle time are applied together, because run_update takes all of
  // changed_ at once.
  pending_ = s_.main.schedule_after(kSettle, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->apply_changes();
  });
}

void SharedWorkspace::apply_changes() {
  // Updates run one after another in the order they were asked for.
  if (update_chain_) {
    ++update_requests_;
    return;
  }
  update_chain_ = true;
  run_update([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->update_finished();
  });
}

void SharedWorkspace::update_finished() {
  if (update_requests_ > 0) {
    --update_requests_;
    run_update([weak = weak_from_this()] {
      if (auto self = weak.lock()) self->update_finished();
    });
    return;
  }
  update_chain_ = false;
}

void SharedWorkspace::run_update(std::function<void()> done) {
  // done has to be called here as well, or update_chain_ would stay set and no later update would
  // start.
  if (!workspace_ || changed_.empty() || is_gone_.peek()) return done();
  // Taken over before the job is posted; paths that arrive while it runs form the next batch.
  std::vector<std::string> paths = std::exchange(changed_, {});
  changed_set_.clear();
  update_running_ = true;
  // Unlike the scan, this job holds the instance weakly and only the core's workspace strongly. If
  // the instance goes away meanwhile, the new tree and done are both dropped.
  s_.off_main(runtime::Priority::user_initiated,
              [workspace = workspace_, update = update_tree, paths = std::move(paths),
               weak = weak_from_this(), done = std::move(done), &main = s_.main]() mutable {
                core_api::WorkspaceTree tree = update(*workspace, paths);
                main.post([weak, tree = std::move(tree), done = std::move(done)]() mutable {
                  auto self = weak.lock();
                  if (!self) return;
                  self->update_running_ = false;
                  // An empty root is the core's failed update; an answer for a folder that has
                  // gone meanwhile describes nothing that still exists.
                  if (!self->is_gone_.peek() && !tree.root.empty()) {
                    self->tree_.set(std::move(tree));
                    self->revision_.set(self->revision_.peek() + 1);
                  }
                  done();
                });
              });
}

// --- tree queries ---

std::optional<core_api::TreeItem> SharedWorkspace::item(const files::Url& url) const {
  const auto& tree = tree_.get();
  if (!tree) return std::nullopt;
  // The url is made canonical before comparing, so another spelling of the same file still finds
  // its item. Items without a path never match.
  const std::string path = files::CanonicalPath::of(url);
  for (const auto& item : tree->items) {
    if (item.path && *item.path == path) return item;
  }
  return std::nullopt;
}

std::optional<files::Url> SharedWorkspace::first_page() const {
  const auto& tree = tree_.get();
  if (!tree) return std::nullopt;
  for (const auto& item : tree->items) {
    if (item.kind != core_api::TreeItemKind::page || item.missing) continue;
    // The first page that is not missing decides: if it has no path the answer is empty, and later
    // pages are not tried.
    if (!item.path) return std::nullopt;
    return files::Url::file(*item.path);
  }
  return std::nullopt;
}

std::optional<files::Url> SharedWorkspace::newest() const {
  const auto& tree = tree_.get();
  if (!tree || !tree->newest) return std::nullopt;
  return files::Url::file(*tree->newest);
}

const std::vector<FileNode>& SharedWorkspace::file_nodes() const {
  const auto revision = revision_.get();
  const auto& tree = tree_.get();
  // The tree is rebuilt only when the revision has moved. Callers get a reference into the cache,
  // so it must not be kept across a later call that may rebuild it.
  if (!node_cache_ || node_cache_->first != revision)
    node_cache_.emplace(revision, tree ? FileNode::build(tree->items) : std::vector<FileNode>{});
  return node_cache_->second;
}

// Turns the flat list into nested nodes, keeping list order on each level. With items 0 to 3,
// where 0 and 1 are sections and the parents are none, 0, 0 and 1, top is {0}, kids[0] is {1, 2}
// and kids[1] is {3}.
std::vector<FileNode> FileNode::build(const std::vector<core_api::TreeItem>& items) {
  // Children by parent index; an item whose parent is out of range or not a section
  // belongs to no level.
  std::vector<std::vector<std::size_t>> kids(items.size());
  std::vector<std::size_t> top;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& parent = items[i].parent;
    if (!parent)
      top.push_back(i);
    else if (*parent < items.size() && *parent != i &&
             items[*parent].kind == core_api::TreeItemKind::section)
      kids[*parent].push_back(i);
  }
  // Each item has one parent, so what hangs below a top-level item is a forest; it is
  // built with an explicit stack.
  struct Frame {
    std::size_t index;
    std::size_t depth;
    FileNode node;
    // Position in this item's child list at which the walk resumes once a child is finished.
    std::size_t next = 0;
  };
  std::vector<FileNode> forest;
  forest.reserve(top.size());
  // The walk starts only from items without a parent, so items whose parents form a circle are
  // never reached and cannot make it endless.
  for (std::size_t root : top) {
    std::vector<Frame> stack;
    stack.push_back(Frame{root, 0, FileNode{items[root], {}}});
    while (!stack.empty()) {
      // This reference points into the stack and dies when a push reallocates it, so the loop
      // starts over right after pushing a child.
      Frame& f = stack.back();
      // With a kMaxDepth of 3, levels 0, 1 and 2 are built; a section on level 2 is kept but gets
      // no children.
      const bool descend =
          items[f.index].kind == core_api::TreeItemKind::section && f.depth + 1 < kMaxDepth;
      if (descend && f.next < kids[f.index].size()) {
        const std::size_t child = kids[f.index][f.next++];
        stack.push_back(Frame{child, f.depth + 1, FileNode{items[child], {}}});
        continue;
      }
      // All children are attached by now. The node is moved out before the pop destroys its frame,
      // then joins its parent, or the forest if the stack is empty.
      FileNode done = std::move(f.node);
      stack.pop_back();
      if (stack.empty())
        forest.push_back(std::move(done));
      else
        stack.back().node.children.push_back(std::move(done));
    }
  }
  return forest;
}

void SharedWorkspace::check_root(std::function<void(bool is_folder)> done) {
  s_.off_main(runtime::Priority::utility, [path = root_path(), weak = weak_from_this(),
                                           done = std::move(done), &main = s_.main]() mutable {
    struct stat st {};
    // Any failure of stat, not only a missing path, counts as not being a folder.
    const bool is_folder = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    main.post([weak, done = std::move(done), is_folder] {
      // The callback runs on the main executor, and only while the workspace is still alive.
      if (weak.lock()) done(is_folder);
    });
  });
}

}  // namespace quarnel::app::docfiles
