#include "morvane/parallel/stack.hpp"

#include <pthread.h>

#include <atomic>
#include <memory>

#include <boost/context/detail/fcontext.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define MORVANE_STACK_ASAN 1
#endif

namespace morvane::parallel {
namespace {

namespace bc = boost::context;

std::atomic<std::size_t> g_live_segments{0};
std::atomic<std::size_t> g_segments_in_use{0};

// Segments a thread has left, kept for its next switch: a recursion that hovers at the
// threshold would otherwise map and unmap a segment on every call.
class SpareSegments {
 public:
  ~SpareSegments() {
    while (n_ > 0) release(spare_[--n_]);
  }
  bc::stack_context take() {
    if (n_ > 0) return spare_[--n_];
    bc::stack_context sc = allocator().allocate();
    g_live_segments.fetch_add(1, std::memory_order_relaxed);
    return sc;
  }
  void give_back(bc::stack_context sc) {
    if (n_ < kKept) {
      spare_[n_++] = sc;
    } else {
      release(sc);
    }
  }

 private:
  static constexpr int kKept = 2;
  // A guard page below each segment turns an overflow into a fault instead of a
  // silent write into whatever lies below.
  static bc::protected_fixedsize_stack allocator() {
    return bc::protected_fixedsize_stack(kStackSegment);
  }
  static void release(bc::stack_context& sc) {
    allocator().deallocate(sc);
    g_live_segments.fetch_sub(1, std::memory_order_relaxed);
  }

  bc::stack_context spare_[kKept];
  int n_ = 0;
};

thread_local SpareSegments t_spare;

// What the segment's first frame needs, and what the sanitizer is told on each switch:
// it must know which stack is current, or every frame on a segment would look like an
// overflow of the thread's stack.
struct Switch {
  void (*fn)(void*) noexcept = nullptr;
  void* ctx = nullptr;
  std::uintptr_t low = 0;
  void* fake_stack = nullptr;
  const void* caller_bottom = nullptr;
  std::size_t caller_size = 0;
};

[[noreturn]] void segment_entry(bc::detail::transfer_t from) {
  auto* s = static_cast<Switch*>(from.data);
#if MORVANE_STACK_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &s->caller_bottom, &s->caller_size);
#endif
  detail::stack_low = s->low;
  s->fn(s->ctx);
#if MORVANE_STACK_ASAN
  // Null: this segment is left for good.
  __sanitizer_start_switch_fiber(nullptr, s->caller_bottom, s->caller_size);
#endif
  bc::detail::jump_fcontext(from.fctx, nullptr);
  __builtin_unreachable();  // the segment is never resumed
}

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
  bc::stack_context sc = t_spare.take();
  g_segments_in_use.fetch_add(1, std::memory_order_relaxed);
  const auto top = reinterpret_cast<std::uintptr_t>(sc.sp);
  const std::size_t usable = kStackSegment;  // the allocator adds the guard page below
  Switch s;
  s.fn = fn;
  s.ctx = ctx;
  s.low = top - usable;
  bc::detail::fcontext_t segment = bc::detail::make_fcontext(sc.sp, usable, segment_entry);
#if MORVANE_STACK_ASAN
  __sanitizer_start_switch_fiber(&s.fake_stack, reinterpret_cast<const void*>(s.low), usable);
#endif
  // Returns when the function has ended.
  bc::detail::jump_fcontext(segment, &s);
#if MORVANE_STACK_ASAN
  __sanitizer_finish_switch_fiber(s.fake_stack, nullptr, nullptr);
#endif
  g_segments_in_use.fetch_sub(1, std::memory_order_relaxed);
  t_spare.give_back(sc);
  stack_low = saved;
}

}  // namespace detail

std::size_t live_stack_segments() { return g_live_segments.load(std::memory_order_relaxed); }

std::size_t stack_segments_in_use() { return g_segments_in_use.load(std::memory_order_relaxed); }

void forget_stack_bounds_for_testing() { detail::stack_low = detail::kUnknownStack; }

}  // namespace morvane::parallel
