#pragma once
// What a launch shows: the reader's choice of what comes up at launch, the one decision per
// process whether the Start window opens, and its timing (1.5 s after launch began, or 0.3 s
// after the windows of the last run were brought back, whichever comes first).

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "quarnel/app/clock.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/registration.hpp"

namespace quarnel::app::settings {
class DefaultsStore;
}  // namespace quarnel::app::settings

namespace quarnel::app::shell {

enum class AtLaunch { reopen_else_start, start, nothing };

std::string_view at_launch_raw(AtLaunch choice);
std::string_view at_launch_title(AtLaunch choice);
// "atLaunch"; missing, or any other text, reads as reopen_else_start.
AtLaunch at_launch_saved(const settings::DefaultsStore& defaults);
void at_launch_save(AtLaunch choice, settings::DefaultsStore& defaults);

class LaunchState {
 public:
  struct Services {
    std::function<AtLaunch()> choice;
    // Document and folder windows that are visible or minimised.
    std::function<std::size_t()> window_count;
    // Documents and folders opened or on their way that have no window yet.
    std::function<std::size_t()> pending_count;
    // Brings up the Start window as the launch's own showing.
    std::function<void()> show_start_window;
    // Whether a Start window on screen gives way to windows that came after it.
    std::function<bool()> start_window_gives_way;
    std::function<void()> dismiss_start_window;
  };
  explicit LaunchState(Services services) : s_(std::move(services)) {}

  bool is_first_launch = false;
  bool opened_from_outside = false;
  bool settled() const { return settled_; }

  // The Start-window decision; acts the first time only.
  void settle();
  // The windows of the last run are back.
  void restored_late();

 private:
  std::size_t open_count() const;
  Services s_;
  bool settled_ = false;
};

// Times the decision on the main executor.
class LaunchSchedule {
 public:
  static constexpr double kLaunchSeconds = 1.5;
  static constexpr double kAfterRestoreSeconds = 0.3;
  LaunchSchedule(runtime::Executor& main, LaunchState& state);
  // At the start of launching.
  void start();
  // When restoring windows has finished.
  void restoration_finished();

 private:
  runtime::Executor& main_;
  LaunchState& state_;
  runtime::Registration at_launch_;
  runtime::Registration after_restore_;
};

// The process's meeting point for opening and closing the Start window: the hook that opens
// it (a request made before it exists waits for it), the launch's showing time, and the hook
// that closes it.
class StartWindowPresence {
 public:
  void set_open_window(std::function<void()> open);
  void show();
  // Something was opened from outside while the window may be up.
  void note_opened_elsewhere();

  std::optional<runtime::Duration> shown_at_launch;
  std::function<void()> dismiss;
  // The model on screen; none while the window is not.
  class StartWindowModel* model = nullptr;
  bool pending() const { return pending_; }

 private:
  std::function<void()> open_;
  bool pending_ = false;
};

}  // namespace quarnel::app::shell
