#pragma once
// One holder per copy at a time, the others served in the order they asked. Within a
// process a FIFO per copy id; across processes (the studio and quarnel-forge share the
// copies) an advisory lock on a hidden file per copy in the base folder, taken once the
// in-process turn has come. Blocking: the copies' operations run off the main loop.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "quarnel/app/url.hpp"

namespace quarnel::app::mirrors {

class MirrorHolds {
 public:
  explicit MirrorHolds(files::Url base) : base_(files::Url::directory(base.path())) {}

  class Hold {
   public:
    Hold(Hold&& o) noexcept;
    Hold& operator=(Hold&&) = delete;
    Hold(const Hold&) = delete;
    ~Hold();

   private:
    friend class MirrorHolds;
    Hold(MirrorHolds* owner, std::string id, int fd) : owner_(owner), id_(std::move(id)), fd_(fd) {}
    MirrorHolds* owner_;
    std::string id_;
    int fd_;
  };

  // Waits for every earlier holder of the id, here and in other processes.
  Hold acquire(const std::string& id);
  bool is_held(const std::string& id) const;
  // Held here, or by another process at this moment.
  bool is_busy(const std::string& id) const;
  // The hidden lock file of a copy; pruning leaves such files alone.
  static bool is_lock_file(std::string_view name);

 private:
  void release(const std::string& id);

  files::Url base_;
  mutable std::mutex mutex_;
  std::condition_variable turn_;
  // Per id: the next ticket to hand out and the ticket now served.
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> queues_;
};

}  // namespace quarnel::app::mirrors
