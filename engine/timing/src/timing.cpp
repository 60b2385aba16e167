/*
 * Stamps the start and end of a scope with the wall clock and the thread's identifier, and appends
 * both to one list guarded by a mutex.
 */
#include "morvane/timing/timing.hpp"

#include <chrono>

namespace morvane::timing {
namespace {

constinit std::atomic<std::uint64_t> g_next_thread_id{1};
constinit thread_local std::uint64_t t_thread_id = 0;

Event now(const char* name, std::uint64_t span, std::uint64_t tid, EventKind kind) {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // Rounding down keeps the remainder between 0 and 999,999,999 even before the epoch: -0.25 s
  // becomes -1 s plus 750,000,000 ns, where truncation would leave a negative fraction for the
  // unsigned field.
  const auto secs = std::chrono::floor<std::chrono::seconds>(since);
  Event e;
  e.seconds = secs.count();
  e.nanoseconds = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count());
  e.name = name;
  e.span = span;
  e.thread_id = tid;
  e.kind = kind;
  return e;
}

}  // namespace

constinit EventList EVENTS;

void EventList::push(const Event& e) {
  std::lock_guard lock(mutex_);
  events_.push_back(e);
}

std::vector<Event> EventList::snapshot() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<Event> EventList::take() {
  std::lock_guard lock(mutex_);
  std::vector<Event> out;
  out.swap(events_);
  return out;
}

std::uint64_t thread_id() {
  // 0 means not assigned yet. Relaxed order is enough, as the atomic increment alone makes the
  // numbers distinct.
  if (t_thread_id == 0) t_thread_id = g_next_thread_id.fetch_add(1, std::memory_order_relaxed);
  return t_thread_id;
}

void TimingScope::start(StaticName name, std::uint64_t raw_span) {
  name_ = name.c_str();
  span_ = raw_span;
  thread_id_ = thread_id();
  EVENTS.push(now(name_, span_, thread_id_, EventKind::Start));
}

void TimingScope::end() { EVENTS.push(now(name_, span_, thread_id_, EventKind::End)); }

}  // namespace morvane::timing
