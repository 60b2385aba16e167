#pragma once
// Timing scopes: named spans of engine work, written as start and end events to one
// process-wide list while timing is switched on. It is off unless something turns it
// on, and then a scope costs one relaxed load.

#include <atomic>
#include <concepts>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace morvane::timing {

// A scope's name: a string that lives as long as the program, which a compile-time
// constant guarantees.
class StaticName {
 public:
  consteval StaticName(const char* text) : text_(text) {}  // NOLINT: implicit by design
  std::string_view view() const { return text_; }
  const char* c_str() const { return text_; }

 private:
  const char* text_;
};

enum class EventKind : std::uint8_t { Start, End };

struct Event {
  std::int64_t seconds = 0;  // wall clock
  std::uint32_t nanoseconds = 0;
  const char* name = "";
  std::uint64_t span = 0;  // the raw span; 0 when there is none
  std::uint64_t thread_id = 0;
  EventKind kind = EventKind::Start;
};

// The switch: off at start.
inline constinit std::atomic<bool> ENABLED{false};

// All events of the process, in the order they were appended.
class EventList {
 public:
  void push(const Event& e);
  std::vector<Event> snapshot() const;
  std::vector<Event> take();

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

extern EventList EVENTS;

// The calling thread's timing identifier, taken on first use from a process-wide
// counter starting at 1.
std::uint64_t thread_id();

class TimingScope {
 public:
  explicit TimingScope(StaticName name) : TimingScope(name, std::uint64_t{0}) {}
  TimingScope(StaticName name, std::uint64_t raw_span) {
    if (ENABLED.load(std::memory_order_relaxed)) start(name, raw_span);
  }
  // Any span type of the engine (its raw word is recorded).
  template <class S>
  requires requires(const S& s) {
    { s.into_raw() } -> std::convertible_to<std::uint64_t>;
  }
  TimingScope(StaticName name, const S& span) : TimingScope(name, std::uint64_t{span.into_raw()}) {}
  template <class S>
  TimingScope(StaticName name, const std::optional<S>& span)
      : TimingScope(name, span ? std::uint64_t{span->into_raw()} : std::uint64_t{0}) {}

  TimingScope(const TimingScope&) = delete;
  TimingScope& operator=(const TimingScope&) = delete;
  ~TimingScope() {
    if (name_ != nullptr) end();
  }

  bool is_empty() const { return name_ == nullptr; }

 private:
  void start(StaticName name, std::uint64_t raw_span);
  void end();

  const char* name_ = nullptr;  // null: timing was off when the scope was made
  std::uint64_t span_ = 0;
  std::uint64_t thread_id_ = 0;
};

}  // namespace morvane::timing
