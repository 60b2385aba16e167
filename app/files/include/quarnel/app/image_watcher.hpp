#pragma once
// Notices when a local image an open document shows changes on disk, so the preview can
// reload just that image. Watchers on the images' folders are the fast way; a poll of
// every image's stamp is the safety net for events that never come. Reports are gathered
// for a moment and stamped again before they go out. Lives on the main executor; every
// callback holds it weakly.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/directory_watching.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/file_stamp.hpp"
#include "quarnel/app/url.hpp"

namespace quarnel::app::files {

struct ImageWatcherOptions {
  runtime::Duration poll_interval = std::chrono::seconds(3);
  // Time the main executor may spend stamping new images in one watch(); the rest wait
  // for the poll, which stamps off the main executor.
  runtime::Duration stamp_budget = std::chrono::milliseconds(100);
  WatcherFactory make_watcher;  // empty: directory watchers with a latency of 0.2 s
  std::function<std::optional<FileStamp>(const std::string&)> stamp;  // empty: FileStamp::of
  std::function<void(runtime::Job)> run_stamps;     // empty: the pool given to create()
  std::function<runtime::Duration()> budget_clock;  // empty: the continuous clock, in real time
};

class ImageWatcher : public std::enable_shared_from_this<ImageWatcher> {
 public:
  using Changed = std::function<void(std::vector<std::string> document_paths)>;
  static constexpr std::size_t kMaxImages = 256;
  static constexpr std::size_t kMaxFolders = 16;
  static constexpr runtime::Duration kDebounce = std::chrono::milliseconds(250);
  static constexpr double kWatcherLatency = 0.2;

  // `main` and `pool` must outlive the watcher.
  static std::shared_ptr<ImageWatcher> create(runtime::Executor& main,
                                              runtime::BackgroundPool& pool, Changed changed,
                                              ImageWatcherOptions options = {});

  // Replaces the watched images with the first kMaxImages of `images`.
  void watch(const std::vector<Url>& images);
  // Ends the folder watchers, the pending delivery and the poll until the next watch().
  void stop();

  std::size_t watched_count() const { return paths_.size(); }
  std::vector<std::string> watched_folders() const;
  std::size_t unstamped_count() const { return unstamped_.size(); }

 private:
  using Stamps = std::vector<std::pair<std::string, std::optional<FileStamp>>>;
  ImageWatcher(runtime::Executor& main, runtime::BackgroundPool& pool, Changed changed,
               ImageWatcherOptions options);

  void receive(const std::vector<std::string>& events);
  void report(const std::vector<std::string>& document_paths);
  void flush(std::uint64_t generation);
  void start_polling();
  void schedule_poll();
  void poll();
  // Stamps `paths` off the main executor and hands the result to `done` on it.
  void stamp_all(std::vector<std::string> paths, std::function<void(Stamps)> done);

  runtime::Executor& main_;
  Changed changed_;
  ImageWatcherOptions options_;

  std::map<std::string, std::string> paths_;  // canonical path -> document path
  std::map<std::string, std::unique_ptr<DirectoryWatching>> watchers_;
  std::set<std::string> pending_;
  runtime::Registration flush_timer_;
  std::uint64_t flush_generation_ = 0;
  bool polling_ = false;
  std::uint64_t poll_generation_ = 0;
  runtime::Registration poll_timer_;
  std::map<std::string, std::optional<FileStamp>> stamps_;
  std::set<std::string> unstamped_;
  std::map<std::string, std::string> folded_;  // folded canonical path -> document path
};

}  // namespace quarnel::app::files
