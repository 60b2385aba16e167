#include <mutex>
#include <vector>

#include "morvane/memo/evict.hpp"

namespace morvane::memo {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<CacheBase*> caches;
};

// Never destroyed: caches are reached from static destructors of other libraries.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

// A copy, so that each pass runs outside the registry lock: a cache's own lock is taken
// in its routine, and validating an entry may make (and register) a cache.
std::vector<CacheBase*> caches() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.caches;
}

}  // namespace

void register_cache(CacheBase& cache) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.caches.push_back(&cache);
}

void evict(std::size_t max_age) {
  for (CacheBase* c : caches()) c->evict(max_age);
}

std::size_t drop_stale(const CurrentValue& value) {
  std::size_t dropped = 0;
  for (CacheBase* c : caches()) dropped += c->drop_stale(value);
  return dropped;
}

std::size_t registered_caches() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.caches.size();
}

std::size_t cached_entries() {
  Registry& r = registry();
  std::vector<CacheBase*> caches;
  {
    std::lock_guard lock(r.mutex);
    caches = r.caches;
  }
  std::size_t n = 0;
  for (const CacheBase* c : caches) n += c->entries();
  return n;
}

}  // namespace morvane::memo
