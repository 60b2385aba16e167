#pragma once
// One process-wide cache of a memoised function: entries keyed by the 128-bit hash of
// the untracked arguments, several entries per key (same arguments, other answers of
// the tracked inputs), each with the recorded calls it is valid under.

#include <array>
#include <atomic>
#include <memory>
#include <shared_mutex>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "morvane/memo/evict.hpp"
#include "morvane/memo/tracked.hpp"

namespace morvane::memo {
namespace detail {

// What a memoised call does with each kind of tracked input.
template <class Handle>
struct Input;

template <class T>
struct Input<Tracked<T>> {
  using Recording = std::vector<ReadRecord<T>>;
  using Recorder = ReadRecorder<T>;

  static bool valid(const Recording& r, const Tracked<T>& h) {
    return replays_equal<T>(h.untracked(), r);
  }
  // The questions behind a result become questions of whoever uses the result, on a
  // hit as on a miss: otherwise an outer cache would not know what an inner call read.
  static void pass_on(const Recording& r, const Tracked<T>& h) {
    if (h.recorder() != nullptr) h.recorder()->record_all(r);
  }
  static void reuse(const Recording& r, const Tracked<T>& h) { pass_on(r, h); }
  static Tracked<T> inner(const Tracked<T>& h, Recorder& rec) {
    return Tracked<T>(h.untracked(), &rec);
  }
};

template <class T>
struct Input<TrackedMut<T>> {
  using Recording = std::vector<CallOf<T>>;
  using Recorder = PushRecorder<T>;

  static bool valid(const Recording&, const TrackedMut<T>&) { return true; }
  static void pass_on(const Recording& r, const TrackedMut<T>& h) {
    if (h.recorder() != nullptr) h.recorder()->record_all(r);
  }
  // On a hit the pushes are made again, in order, on the caller's value.
  static void reuse(const Recording& r, const TrackedMut<T>& h) {
    for (const auto& call : r) Surface<T>::apply(h.untracked(), call);
    pass_on(r, h);
  }
  static TrackedMut<T> inner(const TrackedMut<T>& h, Recorder& rec) {
    return TrackedMut<T>(h.untracked(), &rec);
  }
};

}  // namespace detail

template <class R, class... Inputs>
class Cache final : public CacheBase {
 public:
  struct Entry {
    Entry(R r, typename detail::Input<Inputs>::Recording... recs)
        : result(std::move(r)), recordings(std::move(recs)...) {}
    void touch() const {
      if (age.load(std::memory_order_relaxed) != 0) age.store(0, std::memory_order_relaxed);
    }

    R result;
    std::tuple<typename detail::Input<Inputs>::Recording...> recordings;
    mutable std::atomic<std::size_t> age{0};
  };
  using EntryPtr = std::shared_ptr<const Entry>;

  // The entries of one key, copied out so that they are validated without the lock:
  // validation asks tracked inputs, which may call memoised functions themselves.
  class Candidates {
   public:
    void add(const EntryPtr& e) {
      if (n_ < inline_.size()) {
        inline_[n_] = e;
      } else {
        spill_.push_back(e);
      }
      ++n_;
    }
    std::size_t size() const { return n_; }
    const EntryPtr& operator[](std::size_t i) const {
      return i < inline_.size() ? inline_[i] : spill_[i - inline_.size()];
    }

   private:
    std::array<EntryPtr, 4> inline_;
    std::vector<EntryPtr> spill_;
    std::size_t n_ = 0;
  };

  // Creates a cache and registers its eviction routine. Call it to initialise a
  // function-local static: the static's once-guard makes concurrent first callers
  // wait for one cache. The cache is never destroyed.
  static Cache& make() {
    auto* cache = new Cache;
    register_cache(*cache);
    return *cache;
  }

  Candidates lookup(utils::Hash128 key) const {
    Candidates out;
    std::shared_lock lock(mutex_);
    if (const Slot* slot = find(key)) {
      out.add(slot->first);
      if (slot->more) {
        for (const auto& e : *slot->more) out.add(e);
      }
    }
    return out;
  }

  void insert(utils::Hash128 key, EntryPtr entry) {
    std::unique_lock lock(mutex_);
    if (Slot* slot = find(key)) {
      if (!slot->more) slot->more = std::make_unique<std::vector<EntryPtr>>();
      slot->more->push_back(std::move(entry));
      return;
    }
    if ((used_ + 1) * 4 > slots_.size() * 3) grow();
    Slot& fresh = free_slot(slots_, key);
    fresh.key = key;
    fresh.first = std::move(entry);
    ++used_;
  }

  void evict(std::size_t max_age) override {
    // Dropped entries are destroyed after the lock is released: a result's destructor
    // may take long or reach other caches.
    std::vector<EntryPtr> dropped;
    std::unique_lock lock(mutex_);
    const auto expired = [&](const EntryPtr& e) {
      return e->age.fetch_add(1, std::memory_order_relaxed) + 1 > max_age;
    };
    std::vector<Slot> kept_slots;
    for (Slot& slot : slots_) {
      if (!slot.first) continue;
      const bool first_kept = !expired(slot.first);
      if (!first_kept) dropped.push_back(std::move(slot.first));
      if (slot.more) {
        auto& more = *slot.more;
        auto kept = more.begin();
        for (auto& e : more) {
          if (expired(e)) {
            dropped.push_back(std::move(e));
          } else {
            *kept++ = std::move(e);
          }
        }
        more.erase(kept, more.end());
        if (!first_kept && !more.empty()) {
          // The oldest kept entry moves up, so that candidates keep their order.
          slot.first = std::move(more.front());
          more.erase(more.begin());
        }
        if (more.empty()) slot.more.reset();
      }
      if (slot.first) kept_slots.push_back(std::move(slot));
      slot = Slot();
    }
    // The kept keys are placed again: a removed slot may sit in another key's probe run.
    // The table keeps its size, as the compilations after an eviction fill it again.
    for (Slot& slot : kept_slots) {
      Slot& at = free_slot(slots_, slot.key);
      at = std::move(slot);
    }
    used_ = kept_slots.size();
    lock.unlock();
  }

  std::size_t entries() const override {
    std::shared_lock lock(mutex_);
    std::size_t n = 0;
    for (const Slot& slot : slots_) {
      if (slot.first) n += 1 + (slot.more ? slot.more->size() : 0);
    }
    return n;
  }

 private:
  Cache() = default;

  // The entries of one key, oldest first. Almost every key has one, which then sits in
  // the table itself: a call that misses costs one probe of one array and no node.
  struct Slot {
    utils::Hash128 key;
    EntryPtr first;  // empty marks a free slot
    std::unique_ptr<std::vector<EntryPtr>> more;
  };

  // Open addressing with linear probing over a power-of-two table, at most three
  // quarters full, so every probe run ends at a free slot.
  const Slot* find(utils::Hash128 key) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = HashKey{}(key)&mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (!slot.first) return nullptr;
      if (slot.key == key) return &slot;
    }
  }
  Slot* find(utils::Hash128 key) {
    return const_cast<Slot*>(static_cast<const Cache*>(this)->find(key));
  }
  // The free slot where `key`, absent from `slots`, goes.
  static Slot& free_slot(std::vector<Slot>& slots, utils::Hash128 key) {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = HashKey{}(key)&mask;; i = (i + 1) & mask) {
      if (!slots[i].first) return slots[i];
    }
  }
  void grow() {
    std::vector<Slot> bigger(slots_.empty() ? 64 : slots_.size() * 2);
    for (Slot& slot : slots_) {
      if (slot.first) free_slot(bigger, slot.key) = std::move(slot);
    }
    slots_.swap(bigger);
  }

  mutable std::shared_mutex mutex_;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;  // slots holding a key
};

}  // namespace morvane::memo
