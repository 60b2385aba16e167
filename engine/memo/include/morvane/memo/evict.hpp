#pragma once
// Every memoisation cache registers itself here when it is created, so that one call
// can age and trim all of them. Nothing in the engine calls `evict`: caches grow for
// the life of the process unless the host decides otherwise.

#include <cstddef>

namespace morvane::memo {

class CacheBase {
 public:
  virtual ~CacheBase() = default;
  // Ages every entry by one pass and drops those whose age is now above `max_age`.
  virtual void evict(std::size_t max_age) = 0;
  virtual std::size_t entries() const = 0;
};

// Called by each cache's creation; the cache must live until the process ends.
void register_cache(CacheBase& cache);

// Runs the eviction routine of every registered cache.
void evict(std::size_t max_age);

std::size_t registered_caches();

// Entries held by every registered cache together.
std::size_t cached_entries();

}  // namespace morvane::memo
