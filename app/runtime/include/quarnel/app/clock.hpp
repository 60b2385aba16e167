#pragma once
// Time as the app's models see it: a clock that keeps counting through suspend, and a
// virtual one that tests move by hand.

#include <atomic>
#include <chrono>

namespace quarnel::app::runtime {

using Duration = std::chrono::nanoseconds;

// Seconds as the models write latencies and debounces (0.05, 0.25); NaN, negative and
// absurdly large values are clamped so a bad setting can never schedule "never" or overflow.
Duration seconds(double value);

class Clock {
 public:
  virtual ~Clock() = default;
  // Time since an arbitrary origin; only differences mean anything.
  virtual Duration now() const = 0;
};

// CLOCK_BOOTTIME: unlike steady_clock it counts the time the machine slept, so a
// "wait 60 s" that spans a suspend is over when the machine wakes.
class ContinuousClock final : public Clock {
 public:
  Duration now() const override;
  static const ContinuousClock& shared();
};

// A clock that stands still until told to move; readable from any thread.
class VirtualClock final : public Clock {
 public:
  Duration now() const override { return Duration(now_.load()); }
  void set(Duration t) { now_.store(t.count()); }

 private:
  std::atomic<Duration::rep> now_{0};
};

}  // namespace quarnel::app::runtime
