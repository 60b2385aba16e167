// Operator new replaced to remember its largest request while a test watches; in a file of
// its own, so that no caller sees the replacement inlined. The sanitizers bring their own
// allocator: under them nothing is replaced and watching reports false.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "watched_new.hpp"

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)

bool watch_allocations(bool) { return false; }
std::size_t largest_allocation() { return 0; }

#else

namespace {
std::atomic<bool> g_watching{false};
std::atomic<std::size_t> g_largest{0};
}  // namespace

bool watch_allocations(bool on) {
  if (on) g_largest.store(0);
  g_watching.store(on);
  return true;
}

std::size_t largest_allocation() { return g_largest.load(); }

void* operator new(std::size_t n) {
  if (g_watching.load(std::memory_order_relaxed)) {
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    while (n > seen && !g_largest.compare_exchange_weak(seen, n)) {
    }
  }
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

#endif
