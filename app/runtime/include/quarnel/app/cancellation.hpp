#pragma once
// Cooperative cancellation: the owner cancels, long work asks and stops early.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quarnel::app::runtime {

class CancellationToken {
 public:
  CancellationToken() = default;  // never cancelled
  bool is_cancelled() const { return state_ && state_->cancelled.load(); }
  // Runs `f` once on cancellation, at once when already cancelled (on the cancelling thread).
  void on_cancel(std::function<void()> f) const;

 private:
  friend class CancellationSource;
  struct State {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::vector<std::function<void()>> callbacks;
  };
  explicit CancellationToken(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

class CancellationSource {
 public:
  CancellationSource() : state_(std::make_shared<CancellationToken::State>()) {}
  CancellationToken token() const { return CancellationToken(state_); }
  void cancel();
  bool is_cancelled() const { return state_->cancelled.load(); }

 private:
  std::shared_ptr<CancellationToken::State> state_;
};

}  // namespace quarnel::app::runtime
