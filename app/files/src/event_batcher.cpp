#include "quarnel/app/event_batcher.hpp"

namespace quarnel::app::files {

void EventBatcher::add(std::vector<std::string> paths) {
  if (window_) {
    for (auto& p : paths)
      if (pending_.empty() || pending_.back() != p)
        pending_.push_back(std::move(p));  // runs of one name fold
    return;
  }
  window_ = executor_.schedule_after(latency_, [this] { window_closed(); });
  auto deliver = deliver_;  // a copy: the receiver may destroy us, and the function with us
  deliver(std::move(paths));
}

void EventBatcher::window_closed() {
  // The registration of the timer that is firing now is spent; drop it so a new one can start.
  runtime::Registration spent = std::move(window_);
  if (pending_.empty()) return;
  std::vector<std::string> batch;
  batch.swap(pending_);
  window_ = executor_.schedule_after(latency_, [this] { window_closed(); });
  auto deliver = deliver_;
  deliver(std::move(batch));
}

}  // namespace quarnel::app::files
