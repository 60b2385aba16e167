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

}  // namespace

void register_cache(CacheBase& cache) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.caches.push_back(&cache);
}

void evict(std::size_t max_age) {
  Registry& r = registry();
  std::vector<CacheBase*> caches;
  {
    std::lock_guard lock(r.mutex);
    caches = r.caches;
  }
  // Outside the registry lock: a cache's own lock is taken in its routine.
  for (CacheBase* c : caches) c->evict(max_age);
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
