#pragma once
// Watching a folder tree for changes. Owners never name the watcher class: they keep a
// factory and hold what it returns for as long as they want events; releasing it stops
// them. Handlers get batches of paths of files and folders that may have been created,
// changed, moved or removed, possibly with repeats, possibly empty, on the main executor.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarnel::app::files {

using WatchHandler = std::function<void(std::vector<std::string> paths)>;

class DirectoryWatching {
 public:
  virtual ~DirectoryWatching() = default;
  virtual const std::string& directory() const = 0;
  virtual double latency() const = 0;
  virtual void set_latency(double seconds) = 0;
};

// (directory path, handler) -> a watcher, or nothing when none can be made.
using WatcherFactory =
    std::function<std::unique_ptr<DirectoryWatching>(const std::string& directory, WatchHandler)>;

}  // namespace quarnel::app::files
