#pragma once
// One process-wide cache of a memoised function: entries keyed by the 128-bit hash of
// the untracked arguments, several entries per key (same arguments, other answers of
// the tracked inputs), each with the recorded calls it is valid under.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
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
  using Recording = RecordList<ReadRecord<T>>;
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
  static bool reads(const CurrentValue& c) { return c.type == tracked_type_id<T>(); }
  static bool asked(const Recording& r, const CurrentValue& c) { return !r.empty() && reads(c); }
  static bool stale(const Recording& r, const CurrentValue& c) {
    return asked(r, c) && !replays_equal<T>(*static_cast<const T*>(c.value), r);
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
  static bool reads(const CurrentValue&) { return false; }
  static bool asked(const Recording&, const CurrentValue&) { return false; }
  static bool stale(const Recording&, const CurrentValue&) { return false; }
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
    // Positions are kept in 32 bits; a cache that full keeps no more results.
    if (keys_.size() >= kMaxKeys) return;
    if ((keys_.size() + 1) * 4 > index_.size() * 3) {
      index_.assign(index_.empty() ? 64 : index_.size() * 2, Place{});
      for (std::size_t i = 0; i < keys_.size(); ++i) place(keys_[i].key, i);
    }
    keys_.push_back(Slot{key, std::move(entry), nullptr});
    place(key, keys_.size() - 1);
  }

  void evict(std::size_t max_age) override {
    // Dropped entries are destroyed after the lock is released: a result's destructor
    // may take long or reach other caches.
    std::vector<EntryPtr> dropped;
    std::unique_lock lock(mutex_);
    remove_entries(
        [&](const EntryPtr& e) {
          return e->age.fetch_add(1, std::memory_order_relaxed) + 1 > max_age;
        },
        dropped);
    lock.unlock();
  }

  std::size_t drop_stale(const CurrentValue& current) override {
    return drop_stale_at(current, std::index_sequence_for<Inputs...>{});
  }

  std::size_t entries() const override {
    std::shared_lock lock(mutex_);
    std::size_t n = 0;
    for (const Slot& slot : keys_) n += 1 + (slot.more ? slot.more->size() : 0);
    return n;
  }

 private:
  Cache() = default;

  // The entries of one key, oldest first. Almost every key has one, which then costs no
  // allocation of its own.
  struct Slot {
    utils::Hash128 key;
    EntryPtr first;  // never empty
    std::unique_ptr<std::vector<EntryPtr>> more;
  };
  // Where a key's slot is, with a part of the key so that most probes of other keys
  // are told apart without reading their slots. `at` 0 marks a free place.
  struct Place {
    std::uint32_t at = 0;  // the slot's position plus one
    std::uint32_t tag = 0;
  };

  static constexpr std::size_t kMaxKeys = std::size_t{1} << 31;

  template <std::size_t... I>
  std::size_t drop_stale_at(const CurrentValue& current, std::index_sequence<I...>) {
    if (!(detail::Input<Inputs>::reads(current) || ...)) return 0;
    const auto asked = [&](const Entry& e) {
      return (detail::Input<Inputs>::asked(std::get<I>(e.recordings), current) || ...);
    };
    // The entries that asked are copied out and validated without the lock, as a lookup's
    // candidates are: the value's answers may come from memoised functions, this cache's too.
    std::vector<EntryPtr> asking;
    {
      std::shared_lock lock(mutex_);
      for (const Slot& slot : keys_) {
        if (asked(*slot.first)) asking.push_back(slot.first);
        if (slot.more) {
          for (const auto& e : *slot.more) {
            if (asked(*e)) asking.push_back(e);
          }
        }
      }
    }
    std::vector<const Entry*> stale;
    for (const auto& e : asking) {
      if ((detail::Input<Inputs>::stale(std::get<I>(e->recordings), current) || ...))
        stale.push_back(e.get());
    }
    if (stale.empty()) return 0;
    std::sort(stale.begin(), stale.end(), std::less<>{});
    std::vector<EntryPtr> dropped;
    std::unique_lock lock(mutex_);
    remove_entries(
        [&](const EntryPtr& e) {
          return std::binary_search(stale.begin(), stale.end(), e.get(), std::less<>{});
        },
        dropped);
    lock.unlock();
    return dropped.size();
  }

  // Moves the entries `drop` picks (it is asked once about every entry) to `dropped`;
  // the entries a key keeps stay in their order. Under the exclusive lock.
  template <class Drop>
  void remove_entries(const Drop& drop, std::vector<EntryPtr>& dropped) {
    const std::size_t before = dropped.size();
    std::size_t kept_keys = 0;
    for (Slot& slot : keys_) {
      const bool first_kept = !drop(slot.first);
      if (!first_kept) dropped.push_back(std::move(slot.first));
      if (slot.more) {
        auto& more = *slot.more;
        auto kept = more.begin();
        for (auto& e : more) {
          if (drop(e)) {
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
      if (slot.first) keys_[kept_keys++] = std::move(slot);
    }
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(kept_keys), keys_.end());
    if (dropped.size() == before) return;
    // The index keeps its size, as the compilations after an eviction fill it again.
    std::fill(index_.begin(), index_.end(), Place{});
    for (std::size_t i = 0; i < keys_.size(); ++i) place(keys_[i].key, i);
  }

  static std::uint32_t tag_of(utils::Hash128 key) {
    return static_cast<std::uint32_t>(key.hi >> 32);
  }

  // The keys sit in insertion order, an open-addressed index of small places beside
  // them (linear probing over a power of two, at most three quarters full): a call that
  // misses reads one place, and its insert appends where the last insert wrote.
  const Slot* find(utils::Hash128 key) const {
    if (index_.empty()) return nullptr;
    const std::size_t mask = index_.size() - 1;
    const std::uint32_t tag = tag_of(key);
    for (std::size_t i = HashKey{}(key)&mask;; i = (i + 1) & mask) {
      const Place p = index_[i];
      if (p.at == 0) return nullptr;
      if (p.tag == tag && keys_[p.at - 1].key == key) return &keys_[p.at - 1];
    }
  }
  Slot* find(utils::Hash128 key) {
    return const_cast<Slot*>(static_cast<const Cache*>(this)->find(key));
  }
  // Records that the slot at `pos` holds `key`, absent from the index.
  void place(utils::Hash128 key, std::size_t pos) {
    const std::size_t mask = index_.size() - 1;
    for (std::size_t i = HashKey{}(key)&mask;; i = (i + 1) & mask) {
      if (index_[i].at == 0) {
        index_[i] = Place{static_cast<std::uint32_t>(pos + 1), tag_of(key)};
        return;
      }
    }
  }

  mutable std::shared_mutex mutex_;
  std::vector<Slot> keys_;
  std::vector<Place> index_;
};

}  // namespace morvane::memo
