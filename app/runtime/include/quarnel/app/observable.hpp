#pragma once
// Observed properties of main-executor models. An equal write is silent, so "an unchanged
// value wakes no observer" holds by construction; reads can be tracked to learn what a view
// or a rule depends on.

#include <functional>
#include <utility>

#include "quarnel/app/signal.hpp"

namespace quarnel::app::runtime {

// Anything whose reads can be recorded by track_reads.
class Trackable {
 public:
  Trackable() = default;
  Trackable(const Trackable&) = delete;
  Trackable& operator=(const Trackable&) = delete;

  [[nodiscard]] Subscription on_change(std::function<void()> f) const {
    return changed_.connect(std::move(f));
  }

 protected:
  ~Trackable() = default;
  void record_read() const;
  void notify() const { changed_.emit(); }

 private:
  mutable Signal<> changed_;
};

// Runs `read` on this thread, recording every Trackable it reads; the first later change
// of any of them calls `on_first_change` once, on the changing thread. Nothing is kept
// when `read` reads nothing.
void track_reads(const std::function<void()>& read, std::function<void()> on_first_change);

enum class Notify { when_changed, always };

// `Notify::always` is for values without a useful equality (functions, weak references).
template <class T, Notify N = Notify::when_changed>
class Observable final : public Trackable {
 public:
  Observable() = default;
  explicit Observable(T value) : value_(std::move(value)) {}

  const T& get() const {
    record_read();
    return value_;
  }
  // The value without recording the read.
  const T& peek() const { return value_; }

  void set(T value) {
    if constexpr (N == Notify::when_changed) {
      if (value_ == value) return;
    }
    value_ = std::move(value);
    notify();
  }

  [[nodiscard]] Subscription subscribe(std::function<void()> f) const {
    return on_change(std::move(f));
  }

 private:
  T value_{};
};

}  // namespace quarnel::app::runtime
