/*
 * Callbacks registered before cancellation run once on the cancelling thread, later ones at once
 * on the registering thread.
 */
#include "quarnel/app/cancellation.hpp"

namespace quarnel::app::runtime {

void CancellationToken::on_cancel(std::function<void()> f) const {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    // Checked under the mutex cancel() takes, so no callback misses the swap.
    if (!state_->cancelled.load()) {
      state_->callbacks.push_back(std::move(f));
      return;
    }
  }
  f();
}

void CancellationSource::cancel() {
  std::vector<std::function<void()>> callbacks;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled.exchange(true)) return;
    callbacks.swap(state_->callbacks);
  }
  for (auto& f : callbacks) f();
}

}  // namespace quarnel::app::runtime
