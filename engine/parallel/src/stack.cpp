#include "morvane/parallel/stack.hpp"

#include <pthread.h>

#include <atomic>
#include <memory>

// Under AddressSanitizer the fibers are built on ucontext, whose switches Boost
// announces to the sanitizer; the default assembly switches would look like stack
// corruption to it. The build defines both macros together (see CMakeLists.txt).
#include <boost/context/fiber.hpp>
#include <boost/context/fixedsize_stack.hpp>

namespace morvane::parallel {
namespace {

namespace bc = boost::context;

std::atomic<std::size_t> g_live_segments{0};

class CountingStack {
 public:
  explicit CountingStack(bc::stack_context* made) : made_(made) {}
  bc::stack_context allocate() {
    bc::stack_context sc = inner_.allocate();
    g_live_segments.fetch_add(1, std::memory_order_relaxed);
    *made_ = sc;
    return sc;
  }
  void deallocate(bc::stack_context& sc) noexcept {
    inner_.deallocate(sc);
    g_live_segments.fetch_sub(1, std::memory_order_relaxed);
  }

 private:
  bc::fixedsize_stack inner_{kStackSegment};
  bc::stack_context* made_;
};

}  // namespace

namespace detail {

std::uintptr_t read_stack_low() {
  std::uintptr_t low = kUnknownStack;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* addr = nullptr;
    std::size_t size = 0;
    std::size_t guard = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr != nullptr && size > 0) {
      // The reported block of a created thread includes its guard pages at the bottom.
      if (pthread_attr_getguardsize(&attr, &guard) != 0 || guard >= size) guard = 0;
      low = reinterpret_cast<std::uintptr_t>(addr) + guard;
    }
    pthread_attr_destroy(&attr);
  }
  stack_low = low;
  return low;
}

void run_on_segment(void (*fn)(void*) noexcept, void* ctx) {
  const std::uintptr_t saved = stack_low;
  bc::stack_context made{};
  bc::fiber segment(std::allocator_arg, CountingStack(&made),
                    [fn, ctx, &made](bc::fiber&& caller) {
                      stack_low = reinterpret_cast<std::uintptr_t>(made.sp) - made.size;
                      fn(ctx);
                      return std::move(caller);
                    });
  // Returns when the function has ended; the segment is released on the way back.
  std::move(segment).resume();
  stack_low = saved;
}

}  // namespace detail

std::size_t live_stack_segments() { return g_live_segments.load(std::memory_order_relaxed); }

void forget_stack_bounds_for_testing() { detail::stack_low = detail::kUnknownStack; }

}  // namespace morvane::parallel
