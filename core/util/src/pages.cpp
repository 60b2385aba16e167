#include "quarnel/util/pages.hpp"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quarnel::util::pages {

void populate(void* data, std::size_t size) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  if (size == 0) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // Every page the stretch touches: the next stretch, starting in the last one, then does
  // not leave it to a fault.
  const std::uintptr_t first = begin & ~(page - 1);
  const std::uintptr_t last = (begin + size + page - 1) & ~(page - 1);
  // An older kernel refuses the advice; the pages are then faulted in as they are written.
  if (first < last)
    (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

void MappedAhead::before(std::string& s, std::size_t adding) {
  const std::size_t end = s.size() + adding;
  if (end <= mapped_ || s.size() >= s.capacity()) return;
  const std::size_t from = std::max(mapped_, s.size());
  mapped_ = std::min(s.capacity(), end + kStretch);
  if (from < mapped_) populate(s.data() + from, mapped_ - from);
}

}  // namespace quarnel::util::pages
