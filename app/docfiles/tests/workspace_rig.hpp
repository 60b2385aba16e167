/*
 * Wires the workspace services to in-memory doubles and supplies the pump that drives them. Work
 * sent off the main executor lands in a queue, and settle alternates between that queue and the
 * executor until both are quiet. Advancing time or firing a watcher settles afterwards, so a test
 * can check results right after either call.
 */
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

namespace quarnel::app::docfiles::testing {

struct FakeFolderWatcher final : files::DirectoryWatching {
  std::string dir;
  const std::string& directory() const override { return dir; }
  double latency() const override { return SharedWorkspace::kWatcherLatency; }
  void set_latency(double) override {}
};

inline core_api::TreeItem page_item(std::string path, bool missing = false) {
  core_api::TreeItem item;
  item.kind = core_api::TreeItemKind::page;
  // Has to come before path is moved from on the next line.
  item.title = std::filesystem::path(path).stem().string();
  item.path = std::move(path);
  item.missing = missing;
  return item;
}

inline core_api::TreeItem section_item(std::string title) {
  core_api::TreeItem item;
  item.kind = core_api::TreeItemKind::section;
  item.title = std::move(title);
  return item;
}

inline core_api::WorkspaceTree tree_of(const std::string& root,
                                       std::vector<core_api::TreeItem> items,
                                       std::optional<std::string> newest = std::nullopt) {
  core_api::WorkspaceTree tree;
  tree.root = root;
  tree.items = std::move(items);
  tree.newest = std::move(newest);
  return tree;
}

// The services are built from main, pool and core, so those are declared first. The callbacks
// capture this, so a rig must not be copied or moved.
struct WorkspaceRig {
  runtime::ManualExecutor main;
  runtime::BackgroundPool pool{1};
  core_api::FakeCore core;
  WorkspaceRegistry registry;
  WorkspaceServices services{main, pool, core};
  std::shared_ptr<core_api::FakeWorkspace> fake = std::make_shared<core_api::FakeWorkspace>();
  std::deque<runtime::Job> jobs;
  // While set, settle runs the main executor but leaves the queue alone; run_one ignores it.
  bool hold_jobs = false;
  // A handler stays here after its watcher is destroyed, and a second watcher on the same folder
  // replaces it.
  std::map<std::string, files::WatchHandler> watchers;  // by folder
  std::map<std::string, std::function<void()>> watched_files;
  bool fail_scan = false;

  WorkspaceRig() {
    services.registry = &registry;
    // The priority is dropped: jobs run in the order they were handed over.
    services.off_main = [this](runtime::Priority, runtime::Job job) {
      jobs.push_back(std::move(job));
    };
    services.make_watcher =
        [this](const std::string& dir,
               files::WatchHandler handler) -> std::unique_ptr<files::DirectoryWatching> {
      watchers[dir] = std::move(handler);
      auto w = std::make_unique<FakeFolderWatcher>();
      w->dir = dir;
      return w;
    };
    services.watch_file = [this](const files::Url& file,
                                 std::function<void()> changed) -> std::shared_ptr<void> {
      watched_files[file.path()] = std::move(changed);
      // A non-null token to hold; releasing it does not remove the callback from watched_files.
      return std::make_shared<int>(0);
    };
    core.on_open_workspace = [this](const std::string& folder)
        -> core_api::CoreResult<std::shared_ptr<core_api::Workspace>> {
      // Read at each open, so a test can make one scan fail and the next succeed. Successful opens
      // share the one fake, whatever the folder.
      if (fail_scan)
        return std::unexpected(
            core_api::CoreError{core_api::CoreErrorKind::io, folder + " is not a folder"});
      return std::shared_ptr<core_api::Workspace>(fake);
    };
  }

  // Runs the queued core calls and what they post back, until nothing is left.
  void settle() {
    // Main goes first because its callbacks may queue jobs, and jobs may post back to main, hence
    // another round after each batch.
    for (;;) {
      main.run_until_idle();
      if (jobs.empty() || hold_jobs) return;
      while (!jobs.empty()) {
        // Taken off the queue before it runs, since the job may itself add to the queue.
        runtime::Job job = std::move(jobs.front());
        jobs.pop_front();
        job();
      }
    }
  }
  // Runs only the first queued call.
  void run_one() {
    // Needs at least one queued job. Jobs that its results queue in turn stay waiting.
    runtime::Job job = std::move(jobs.front());
    jobs.pop_front();
    job();
    main.run_until_idle();
  }
  void advance(runtime::Duration d) {
    main.advance(d);
    settle();
  }
  void fire(const std::string& dir, std::vector<std::string> paths) {
    // Throws std::out_of_range when no watcher was ever made for the folder.
    watchers.at(dir)(std::move(paths));
    settle();
  }
};

}  // namespace quarnel::app::docfiles::testing
