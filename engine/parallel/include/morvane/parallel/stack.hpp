#pragma once
// Growing the machine stack for deep recursion: a guarded call runs directly while
// enough of the current stack remains, and otherwise on a fresh segment, on the same
// thread (thread-locals such as the timing id stay what they were).

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace morvane::parallel {

// A call needs at least this much of its stack left to run directly.
inline constexpr std::size_t kStackRedZone = 32 * 1024;
// The size of each new segment.
inline constexpr std::size_t kStackSegment = 2 * 1024 * 1024;

namespace detail {

// The lowest usable address of the stack the thread runs on; 0 until first read, and
// kUnknownStack when it could not be read.
inline constexpr std::uintptr_t kUnknownStack = ~std::uintptr_t{0};
inline constinit thread_local std::uintptr_t stack_low = 0;

std::uintptr_t read_stack_low();

inline std::size_t remaining_stack() {
  std::uintptr_t low = stack_low;
  if (low == 0) low = read_stack_low();
  const auto sp = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  return sp > low ? sp - low : 0;
}

// Runs fn(ctx) on a new segment and returns when it has ended. fn must not throw.
void run_on_segment(void (*fn)(void*) noexcept, void* ctx);

}  // namespace detail

// How much of the current stack remains below the caller; 0 when that is not known.
inline std::size_t remaining_stack() { return detail::remaining_stack(); }

// Runs f() directly when at least `red_zone` bytes of stack remain, otherwise on a new
// segment of kStackSegment bytes. A remaining size that cannot be determined counts as
// too little. An exception of f is carried across the segment and rethrown here. Callers
// whose levels call into libraries with deep stacks of their own ask for a larger zone.
template <class F>
decltype(auto) grow(F&& f, std::size_t red_zone = kStackRedZone) {
  if (detail::remaining_stack() >= red_zone) return std::invoke(std::forward<F>(f));
  using R = std::invoke_result_t<F&>;
  struct State {
    std::remove_reference_t<F>* f;
    std::conditional_t<
        std::is_void_v<R>, bool,
        std::optional<std::conditional_t<std::is_reference_v<R>,
                                         std::reference_wrapper<std::remove_reference_t<R>>, R>>>
        result{};
    std::exception_ptr error{};
  } state{&f, {}, {}};
  detail::run_on_segment(
      [](void* p) noexcept {
        auto* s = static_cast<State*>(p);
        try {
          if constexpr (std::is_void_v<R>) {
            std::invoke(*s->f);
          } else {
            s->result.emplace(std::invoke(*s->f));
          }
        } catch (...) {
          s->error = std::current_exception();
        }
      },
      &state);
  if (state.error) std::rethrow_exception(state.error);
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_reference_v<R>) {
    return static_cast<R>(state.result->get());
  } else {
    return R(std::move(*state.result));
  }
}

// Segments currently allocated, on all threads: in use, or kept by a thread for its next
// switch (at most two per thread, released when the thread ends).
std::size_t live_stack_segments();
// Segments that calls are running on now, on all threads.
std::size_t stack_segments_in_use();

// Test seam: makes the current thread's stack size unknown, as if it could not be read.
void forget_stack_bounds_for_testing();

}  // namespace morvane::parallel
