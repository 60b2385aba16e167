#pragma once
// Large results written once into fresh memory (a list of millions of clusters) pay a
// page fault per 4 KB on their first writes, which can cost several times the work that
// fills them. Asking for huge pages over the whole 2 MB blocks of such a buffer turns
// thousands of faults into a few. A hint only: the kernel may decline, and the blocks
// advised lie wholly inside the caller's buffer.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace morvane::utils {

inline void prefer_huge_pages(const void* data, std::size_t bytes) {
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  if (bytes < 4 * kHuge) return;  // small buffers mostly reuse pages already faulted in
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t from = (start + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t to = (start + bytes) & ~(kHuge - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace morvane::utils
