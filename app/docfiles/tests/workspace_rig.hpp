#pragma once
// A shared workspace on virtual time: core calls wait in a queue until the test lets them
// run, watchers are fakes the test fires, and the registry is the test's own.

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quarnel/app/fake_workspace.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/shared_workspace.hpp"
#include "quarnel/app/stub_core.hpp"

namespace quarnel::app::testing {

struct FakeFolderWatcher final : DirectoryWatching {
  std::string dir;
  const std::string& directory() const override { return dir; }
  double latency() const override { return SharedWorkspace::kWatcherLatency; }
  void set_latency(double) override {}
};

inline TreeItem page_item(std::string path, bool missing = false) {
  TreeItem item;
  item.kind = TreeItemKind::page;
  item.title = std::filesystem::path(path).stem().string();
  item.path = std::move(path);
  item.missing = missing;
  return item;
}

inline TreeItem section_item(std::string title) {
  TreeItem item;
  item.kind = TreeItemKind::section;
  item.title = std::move(title);
  return item;
}

inline WorkspaceTree tree_of(const std::string& root, std::vector<TreeItem> items,
                             std::optional<std::string> newest = std::nullopt) {
  WorkspaceTree tree;
  tree.root = root;
  tree.items = std::move(items);
  tree.newest = std::move(newest);
  return tree;
}

struct WorkspaceRig {
  ManualExecutor main;
  BackgroundPool pool{1};
  FakeCore core;
  WorkspaceRegistry registry;
  WorkspaceServices services{main, pool, core};
  std::shared_ptr<FakeWorkspace> fake = std::make_shared<FakeWorkspace>();
  std::deque<Job> jobs;
  bool hold_jobs = false;
  std::map<std::string, WatchHandler> watchers;  // by folder
  std::map<std::string, std::function<void()>> watched_files;
  bool fail_scan = false;

  WorkspaceRig() {
    services.registry = &registry;
    services.off_main = [this](Priority, Job job) { jobs.push_back(std::move(job)); };
    services.make_watcher = [this](const std::string& dir,
                                   WatchHandler handler) -> std::unique_ptr<DirectoryWatching> {
      watchers[dir] = std::move(handler);
      auto w = std::make_unique<FakeFolderWatcher>();
      w->dir = dir;
      return w;
    };
    services.watch_file = [this](const Url& file,
                                 std::function<void()> changed) -> std::shared_ptr<void> {
      watched_files[file.path()] = std::move(changed);
      return std::make_shared<int>(0);
    };
    core.on_open_workspace =
        [this](const std::string& folder) -> CoreResult<std::shared_ptr<Workspace>> {
      if (fail_scan)
        return std::unexpected(CoreError{CoreErrorKind::io, folder + " is not a folder"});
      return std::shared_ptr<Workspace>(fake);
    };
  }

  // Runs the queued core calls and what they post back, until nothing is left.
  void settle() {
    for (;;) {
      main.run_until_idle();
      if (jobs.empty() || hold_jobs) return;
      while (!jobs.empty()) {
        Job job = std::move(jobs.front());
        jobs.pop_front();
        job();
      }
    }
  }
  // Runs only the first queued call.
  void run_one() {
    Job job = std::move(jobs.front());
    jobs.pop_front();
    job();
    main.run_until_idle();
  }
  void advance(Duration d) {
    main.advance(d);
    settle();
  }
  void fire(const std::string& dir, std::vector<std::string> paths) {
    watchers.at(dir)(std::move(paths));
    settle();
  }
};

}  // namespace quarnel::app::testing
