#pragma once
// Leading-edge batching: the first paths after a quiet period go out at once, then a window
// of `latency` opens; whatever arrives in it goes out as one batch when it closes, and a new
// window opens only if that batch was not empty.

#include <functional>
#include <string>
#include <vector>

#include "quarnel/app/executor.hpp"

namespace quarnel::app::files {

class EventBatcher {
 public:
  using Deliver = std::function<void(std::vector<std::string>)>;
  EventBatcher(runtime::Executor& executor, runtime::Duration latency, Deliver deliver)
      : executor_(executor), latency_(latency), deliver_(std::move(deliver)) {}

  // Delivery is the last thing either call does: the receiver may destroy the batcher.
  void add(std::vector<std::string> paths);
  void set_latency(runtime::Duration latency) { latency_ = latency; }
  runtime::Duration latency() const { return latency_; }

 private:
  void window_closed();

  runtime::Executor& executor_;
  runtime::Duration latency_;
  Deliver deliver_;
  std::vector<std::string> pending_;
  runtime::Registration window_;
};

}  // namespace quarnel::app::files
