#pragma once
// A process-wide cache keyed by a 128-bit hash: readers share the lock, and a value made
// twice by racing threads is made the same way, so either copy serves.

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "morvane/utils/hash.hpp"

namespace morvane::library::bibliography_detail {

struct Hash128Key {
  std::size_t operator()(utils::Hash128 h) const noexcept { return h.lo ^ (h.hi * 31); }
};

template <class V>
class ProcessMemo {
 public:
  template <class Make>
  V get(utils::Hash128 key, Make&& make) {
    {
      std::shared_lock lock(mutex_);
      if (auto it = map_.find(key); it != map_.end()) return it->second;
    }
    V made = make();
    std::unique_lock lock(mutex_);
    return map_.try_emplace(key, std::move(made)).first->second;
  }

  std::size_t size() const {
    std::shared_lock lock(mutex_);
    return map_.size();
  }

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_map<utils::Hash128, V, Hash128Key> map_;
};

}  // namespace morvane::library::bibliography_detail
