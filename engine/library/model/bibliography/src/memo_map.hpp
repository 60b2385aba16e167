#pragma once
// A process-wide cache keyed by a 128-bit hash: readers share the lock, and a value made
// twice by racing threads is made the same way, so either copy serves. A cache that may
// be trimmed registers with the engine's eviction; an entry's age restarts on each use.

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "morvane/memo/evict.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::library::bibliography_detail {

struct Hash128Key {
  std::size_t operator()(utils::Hash128 h) const noexcept { return h.lo ^ (h.hi * 31); }
};

template <class V>
class ProcessMemo final : public memo::CacheBase {
 public:
  // `evictable`: registered, so the host's eviction passes age and drop its entries.
  explicit ProcessMemo(bool evictable = false) {
    if (evictable) memo::register_cache(*this);
  }

  template <class Make>
  V get(utils::Hash128 key, Make&& make) {
    {
      std::shared_lock lock(mutex_);
      if (auto it = map_.find(key); it != map_.end()) {
        it->second.age.store(0, std::memory_order_relaxed);
        return it->second.value;
      }
    }
    V made = make();
    std::unique_lock lock(mutex_);
    return map_.try_emplace(key, std::move(made)).first->second.value;
  }

  void evict(std::size_t max_age) override {
    std::unique_lock lock(mutex_);
    for (auto it = map_.begin(); it != map_.end();) {
      const std::size_t age = it->second.age.fetch_add(1, std::memory_order_relaxed) + 1;
      it = age > max_age ? map_.erase(it) : std::next(it);
    }
  }

  std::size_t entries() const override {
    std::shared_lock lock(mutex_);
    return map_.size();
  }

 private:
  struct Slot {
    explicit Slot(V v) : value(std::move(v)) {}
    V value;
    std::atomic<std::size_t> age{0};
  };
  mutable std::shared_mutex mutex_;
  std::unordered_map<utils::Hash128, Slot, Hash128Key> map_;
};

}  // namespace morvane::library::bibliography_detail
