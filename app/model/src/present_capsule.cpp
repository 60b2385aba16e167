#include "quarnel/app/present_capsule.hpp"

namespace quarnel::app::model {

bool MoveThrottle::report(runtime::Duration now) {
  if (last_ && now - *last_ <= kInterval) return false;
  last_ = now;
  ++reports_;
  return true;
}

PresentCapsuleTimer::PresentCapsuleTimer(runtime::Executor& main, std::function<void()> changed)
    : main_(main), changed_(std::move(changed)) {}

void PresentCapsuleTimer::wake() {
  ++wake_;
  run();
}

// Leaving the capsule does not start the wait again: the next wake or the outline's closing
// does.
void PresentCapsuleTimer::set_hovering(bool hovering) { hovering_ = hovering; }

void PresentCapsuleTimer::set_outline_open(bool open) {
  if (open == outline_open_) return;
  outline_open_ = open;
  if (changed_) changed_();
  if (!open) {
    ++restarts_;
    run();
  }
}

void PresentCapsuleTimer::set_shown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  if (changed_) changed_();
}

// Each run replaces the one before, so every wake pushes the fade-out back.
void PresentCapsuleTimer::run() {
  timer_ = runtime::Registration();
  if (wake_ <= 0 && restarts_ <= 0) return;
  set_shown(true);
  timer_ = main_.schedule_after(kHideAfter, [this] {
    if (hovering_ || outline_open_) return;
    set_shown(false);
  });
}

}  // namespace quarnel::app::model
