#pragma once
// The evaluator's stack guard: deep recursion through calls and nested files goes on
// on a fresh thread where the current stack ends. The thread carries the step budget and
// the entry depth over, so it stops and reports exactly as the thread it continues.

#include <pthread.h>

#include <exception>
#include <optional>

#include "vm.hpp"

namespace morvane::eval {

StepBudget* current_budget();
void set_current_budget(StepBudget* b);
// How many entries (files, texts, closures) are running on this thread.
int entry_depth();
void set_entry_depth(int depth);

namespace stack_guard {

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's red zones make each frame several times larger, and one level of
// evaluation between two checks no longer fits in the usual margin.
inline constexpr std::size_t kMinStack = 256 * 1024;
#else
inline constexpr std::size_t kMinStack = 32 * 1024;
#endif
inline constexpr std::size_t kSegmentStack = 2 * 1024 * 1024;

// The lowest usable address of this thread's stack, found once per thread; null when it
// cannot be told.
inline const char* stack_floor() {
  thread_local const char* floor = [] {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return static_cast<const char*>(nullptr);
    void* addr = nullptr;
    std::size_t size = 0;
    const bool ok = pthread_attr_getstack(&attr, &addr, &size) == 0;
    pthread_attr_destroy(&attr);
    return ok ? static_cast<const char*>(addr) : nullptr;
  }();
  return floor;
}

inline bool enough_stack() {
  const char* floor = stack_floor();
  if (floor == nullptr) return false;
  const char here = 0;
  const char* at = &here;
  return at > floor && static_cast<std::size_t>(at - floor) >= kMinStack;
}

// Runs `body` on a fresh thread with a 2 MiB stack and waits for it: the call goes on
// where the current stack ends. What the body throws is thrown here.
template <class T, class Body>
SourceResult<T> on_new_segment(Body& body, Span span) {
  struct Job {
    Body* body;
    StepBudget* budget;
    int entries;
    std::optional<SourceResult<T>> result;
    std::exception_ptr failure;
  } job{&body, current_budget(), entry_depth(), std::nullopt, nullptr};
  auto run = [](void* p) -> void* {
    auto* j = static_cast<Job*>(p);
    set_current_budget(j->budget);
    set_entry_depth(j->entries);
    try {
      j->result.emplace((*j->body)());
    } catch (...) {
      j->failure = std::current_exception();
    }
    return nullptr;
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kSegmentStack);
  pthread_t thread;
  const int made = pthread_create(&thread, &attr, run, &job);
  pthread_attr_destroy(&attr);
  if (made != 0) return std::unexpected(error_at(span, "cannot grow the stack for this call"));
  pthread_join(thread, nullptr);
  if (job.failure) std::rethrow_exception(job.failure);
  return std::move(*job.result);
}

}  // namespace stack_guard

// `body()` here when enough stack remains, otherwise on a new segment.
template <class Body>
auto with_enough_stack(Body& body, Span span) -> decltype(body()) {
  using T = typename decltype(body())::value_type;
  if (stack_guard::enough_stack()) return body();
  return stack_guard::on_new_segment<T>(body, span);
}

}  // namespace morvane::eval
