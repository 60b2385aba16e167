#pragma once
// The recursive directory watcher: an inotify watch per folder of the tree, added as
// folders appear, read as a readable-fd source of the main executor. The first change
// after a quiet period is delivered at once; later ones within the latency are gathered
// into one batch. A lost event queue reports the root so owners rescan. When the system's
// watch limit is reached (or inotify is unavailable, or the watched folder itself goes
// away) the watcher falls back to comparing stamps of the whole tree on a timer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/directory_watching.hpp"
#include "quarnel/app/executor.hpp"

namespace quarnel::app::files {

// The kernel interface, replaceable so tests can reach limits and faults on demand.
class InotifySystem {
 public:
  virtual ~InotifySystem() = default;
  virtual int init() = 0;  // a non-blocking descriptor, or -1 with errno
  virtual int add_watch(int fd, const char* path, std::uint32_t mask) = 0;
  virtual int rm_watch(int fd, int wd) = 0;
  virtual ssize_t read(int fd, void* buffer, std::size_t size) = 0;
  virtual void close(int fd) = 0;
  static InotifySystem& real();
};

struct WatcherOptions {
  InotifySystem* system = nullptr;  // the real kernel interface when null
  runtime::Duration poll_interval = std::chrono::seconds(3);
  // Bounds the memory of the stamp comparison: entries past it are not compared.
  std::size_t poll_entry_limit = 500000;
  // Where polls scan the tree; on the main executor when null. A big tree takes long
  // enough to stall the main loop, so the app passes its utility pool.
  runtime::BackgroundPool* scan_pool = nullptr;
  // Off: only the folder's own entries are watched. One open file needs no more, and a
  // document opened straight from the home folder would otherwise watch the whole home.
  bool recursive = true;
};

class DirectoryWatcher final : public DirectoryWatching {
 public:
  // Nothing when `directory` is not a folder; `main` must outlive the watcher.
  static std::unique_ptr<DirectoryWatcher> create(runtime::Executor& main, std::string directory,
                                                  double latency, WatchHandler handler,
                                                  WatcherOptions options = {});
  ~DirectoryWatcher() override;

  const std::string& directory() const override;
  double latency() const override;
  void set_latency(double seconds) override;

  bool is_polling() const;
  std::size_t watch_count() const;

  struct Impl;

 private:
  explicit DirectoryWatcher(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The factory owners keep: every watcher it makes runs on `main` with `latency`.
WatcherFactory directory_watcher_factory(runtime::Executor& main, double latency,
                                         WatcherOptions options = {});

}  // namespace quarnel::app::files
