/*
 * Finds the dialect for a document by locating the configuration above it and loading that through
 * a cache shared by the whole process. An entry is reused while the file's time and size are
 * unchanged. The mutex guards the entries; the load counter is atomic and can be read without it.
 */
#include "quarnel/site/dialect_for.hpp"

#include <sys/stat.h>

#include <atomic>
#include <map>
#include <mutex>
#include <system_error>

#include "quarnel/util/paths.hpp"
#include "quarnel/site/site.hpp"

namespace quarnel::site {
namespace fs = std::filesystem;
using structure::dialect::Dialect;
namespace {

struct Cache {
  std::mutex mutex;
  std::map<fs::path, Cached, util::paths::Less> entries;  // doubled or trailing separators: one key
  std::atomic<std::uint64_t> loads{0};
};

Cache& the_cache() {
  static Cache cache;
  return cache;
}

}  // namespace

Dialect dialect_for(const fs::path& document) {
  const fs::path path = util::paths::canonical_or_parent(document);
  if (!path.has_parent_path()) return Dialect{};
  auto config = site::find_config(path.parent_path());
  if (!config) return Dialect{};

  std::optional<FileTime> modified;
  std::uint64_t size = 0;
  struct stat st {};
  // Stamped before the load: if the file changes in between, the stored stamp is the older one and
  // the next call loads again.
  if (::stat(config->c_str(), &st) == 0) {
    modified = FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                        static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
    size = static_cast<std::uint64_t>(st.st_size);
  }

  Cache& cache = the_cache();
  Cached entry;
  {
    // Held through the load, so one configuration is loaded once however many ask.
    std::lock_guard lock(cache.mutex);
    auto it = cache.entries.find(*config);
    if (it != cache.entries.end() && it->second.modified == modified && it->second.size == size) {
      entry = it->second;
    } else {
      cache.loads.fetch_add(1, std::memory_order_relaxed);
      // A failed load is stored too, with docs_dir absent, so a broken configuration is not read
      // again until its stamp changes.
      entry = Cached{};
      try {
        if (auto site = site::load(*config)) {
          entry.docs_dir = site->docs_dir;
          entry.dialect = site->dialect;
        }
      } catch (const std::exception&) {
        // Out of memory while reading: kept as a configuration that failed to load.
      }
      entry.modified = modified;
      entry.size = size;
      if (cache.entries.size() >= cache::kMaxEntries) {
        cache.entries.clear();
      }
      cache.entries.insert_or_assign(*config, entry);
    }
  }
  // The cache is per configuration, so whether this document lies in the docs folder is checked on
  // each call.
  if (entry.docs_dir && util::paths::starts_with(path, *entry.docs_dir)) return entry.dialect;
  return Dialect{};
}

namespace cache {
std::uint64_t loads() { return the_cache().loads.load(std::memory_order_relaxed); }
std::size_t size() {
  std::lock_guard lock(the_cache().mutex);
  return the_cache().entries.size();
}
}  // namespace cache

}  // namespace quarnel::site
