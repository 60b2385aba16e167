#pragma once
// A process-wide cache of conversion results keyed by a 128-bit hash, shared by all
// exports and bounded in entries: the least recently used entry goes first, so a
// long-running process stays bounded while the results stay what they would be uncached.

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "morvane/memo/evict.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::pdf {

struct HashKey {
  std::size_t operator()(const utils::Hash128& h) const {
    return static_cast<std::size_t>(h.lo ^ (h.hi * 0x9e3779b97f4a7c15ULL));
  }
};

template <class V>
class LruCache final : public memo::CacheBase {
 public:
  explicit LruCache(std::size_t capacity) : capacity_(capacity) { memo::register_cache(*this); }

  // The cached value, or the one `make` gives (cached on the way out). `make` runs
  // outside the lock; two threads missing together both build, and the first stays.
  template <class Make>
  V get_or(const utils::Hash128& key, Make&& make) {
    {
      std::lock_guard lock(mutex_);
      if (auto it = index_.find(key); it != index_.end()) {
        order_.splice(order_.begin(), order_, it->second);
        return it->second->second;
      }
    }
    V value = make();
    std::lock_guard lock(mutex_);
    if (auto it = index_.find(key); it != index_.end()) return it->second->second;
    order_.emplace_front(key, value);
    index_.emplace(key, order_.begin());
    while (order_.size() > capacity_) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
    return value;
  }

  // Age plays no part here; an eviction pass by the host empties the cache.
  void evict(std::size_t max_age) override {
    if (max_age != 0) return;
    std::lock_guard lock(mutex_);
    index_.clear();
    order_.clear();
  }
  std::size_t entries() const override {
    std::lock_guard lock(mutex_);
    return order_.size();
  }

 private:
  using Entry = std::pair<utils::Hash128, V>;
  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::list<Entry> order_;
  std::unordered_map<utils::Hash128, typename std::list<Entry>::iterator, HashKey> index_;
};

// The same, bounded in bytes instead of entries: each value is kept with its size, the
// least recently used going first once the sizes pass `cap`, and a value larger than
// `largest` is not kept at all.
template <class V>
class ByteLruCache final : public memo::CacheBase {
 public:
  ByteLruCache(std::size_t cap, std::size_t largest) : cap_(cap), largest_(largest) {
    memo::register_cache(*this);
  }

  std::shared_ptr<const V> find(const utils::Hash128& key) {
    std::lock_guard lock(mutex_);
    const auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->value;
  }

  // Keeps `value` unless it is too large or the key is kept already.
  void keep(const utils::Hash128& key, std::shared_ptr<const V> value, std::size_t size) {
    std::lock_guard lock(mutex_);
    insert_locked(key, std::move(value), size);
    trim_locked();
  }

  // Whether each key is kept (as `find` would say, and making it as recent), under one
  // hold of the lock.
  std::vector<bool> contains_each(const std::vector<utils::Hash128>& keys) {
    std::vector<bool> out(keys.size());
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto it = index_.find(keys[i]);
      if (it == index_.end()) continue;
      order_.splice(order_.begin(), order_, it->second);
      out[i] = true;
    }
    return out;
  }

  // `find` for each key, under one hold of the lock.
  std::vector<std::shared_ptr<const V>> find_each(std::span<const utils::Hash128> keys) {
    std::vector<std::shared_ptr<const V>> out(keys.size());
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto it = index_.find(keys[i]);
      if (it == index_.end()) continue;
      order_.splice(order_.begin(), order_, it->second);
      out[i] = it->second->value;
    }
    return out;
  }

  // `keep` for each entry, under one hold of the lock: a thread keeping many values
  // does not take turns on it with the threads looking them up.
  void keep_each(std::vector<std::pair<utils::Hash128, std::shared_ptr<const V>>>& values,
                 const std::vector<std::size_t>& sizes) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < values.size(); ++i)
      insert_locked(values[i].first, std::move(values[i].second), sizes[i]);
    trim_locked();
  }

  // Age plays no part here; an eviction pass by the host empties the cache.
  void evict(std::size_t max_age) override {
    if (max_age != 0) return;
    std::lock_guard lock(mutex_);
    index_.clear();
    order_.clear();
    bytes_ = 0;
  }
  std::size_t entries() const override {
    std::lock_guard lock(mutex_);
    return order_.size();
  }

 private:
  struct Entry {
    utils::Hash128 key;
    std::shared_ptr<const V> value;
    std::size_t size;
  };

  // Keeps `value` unless it is too large or the key is kept already; the lock is held.
  void insert_locked(const utils::Hash128& key, std::shared_ptr<const V> value, std::size_t size) {
    if (!value || size > largest_ || index_.contains(key)) return;
    bytes_ += size;
    order_.push_front(Entry{key, std::move(value), size});
    index_.emplace(key, order_.begin());
  }

  // Lets the least recently used go until the sizes are within the cap; the lock is held.
  void trim_locked() {
    while (bytes_ > cap_ && !order_.empty()) {
      bytes_ -= order_.back().size;
      index_.erase(order_.back().key);
      order_.pop_back();
    }
  }
  std::size_t cap_;
  std::size_t largest_;
  mutable std::mutex mutex_;
  std::list<Entry> order_;
  std::unordered_map<utils::Hash128, typename std::list<Entry>::iterator, HashKey> index_;
  std::size_t bytes_ = 0;
};

}  // namespace morvane::pdf
