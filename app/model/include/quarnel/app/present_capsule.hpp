#pragma once
// When the capsule over a presented document shows: pointer movement wakes it, it fades out a
// while after the last wake, and it stays while the pointer rests on it or its outline is open.
// Movement reaches it through a throttle, so a pointer that never stops wakes it a few times a
// second rather than on every event.

#include <cstdint>
#include <functional>
#include <optional>

#include "quarnel/app/executor.hpp"

namespace quarnel::app::model {

// Passes one movement per interval: a movement exactly one interval after the last passed one
// is dropped.
class MoveThrottle {
 public:
  static constexpr runtime::Duration kInterval = std::chrono::milliseconds(250);
  bool report(runtime::Duration now);
  std::int64_t reports() const { return reports_; }

 private:
  std::optional<runtime::Duration> last_;
  std::int64_t reports_ = 0;
};

class PresentCapsuleTimer {
 public:
  static constexpr runtime::Duration kHideAfter = std::chrono::seconds(2);
  // `changed` runs whenever `visible()` may have changed.
  PresentCapsuleTimer(runtime::Executor& main, std::function<void()> changed);

  void wake();
  void set_hovering(bool hovering);
  void set_outline_open(bool open);

  bool shown() const { return shown_; }
  bool visible() const { return shown_ || outline_open_; }
  bool hovering() const { return hovering_; }
  bool outline_open() const { return outline_open_; }
  std::int64_t wakes() const { return wake_; }

 private:
  void run();
  void set_shown(bool shown);

  runtime::Executor& main_;
  std::function<void()> changed_;
  std::int64_t wake_ = 0;
  std::int64_t restarts_ = 0;
  bool shown_ = false;
  bool hovering_ = false;
  bool outline_open_ = false;
  runtime::Registration timer_;
};

}  // namespace quarnel::app::model
