#pragma once
// Every memoisation cache registers itself here when it is created, so that one call
// can age and trim all of them. Nothing in the engine calls `evict`: caches grow for
// the life of the process unless the host decides otherwise.

#include <cstddef>

namespace morvane::memo {

// Names a tracked type without run-time type information: one address per type.
template <class T>
const void* tracked_type_id() {
  static constexpr char id = 0;
  return &id;
}

// A value of a tracked type, named by the type (as `Tracked<T>` names it, not by the
// value's dynamic type): what `drop_stale` asks the recorded questions of.
struct CurrentValue {
  const void* type;
  const void* value;
};

class CacheBase {
 public:
  virtual ~CacheBase() = default;
  // Ages every entry by one pass and drops those whose age is now above `max_age`.
  virtual void evict(std::size_t max_age) = 0;
  // Drops the entries that recorded questions to the value's type and get another answer
  // to one of them from the value; returns how many. A cache without tracked inputs
  // keeps everything.
  virtual std::size_t drop_stale(const CurrentValue&) { return 0; }
  virtual std::size_t entries() const = 0;
};

// Called by each cache's creation; the cache must live until the process ends.
void register_cache(CacheBase& cache);

// Runs the eviction routine of every registered cache.
void evict(std::size_t max_age);

// Drops, from every registered cache, the entries that `value` answers differently from
// what they recorded: for a host whose every later call gets exactly this value as that
// input, they can never be reused. Returns how many were dropped.
std::size_t drop_stale(const CurrentValue& value);
template <class T>
std::size_t drop_stale(const T& value) {
  return drop_stale(CurrentValue{tracked_type_id<T>(), &value});
}

std::size_t registered_caches();

// Entries held by every registered cache together.
std::size_t cached_entries();

}  // namespace morvane::memo
