/*
 * Decides once per LaunchState whether the Start window appears, from the saved choice and from
 * the windows open or pending. Two timers of LaunchSchedule can call settle(), and the first to
 * fire decides; windows restored after that can still make the Start window give way.
 * StartWindowPresence keeps a request to show until it has an opener.
 */
#include "quarnel/app/launch_policy.hpp"

#include <algorithm>
#include <string>

#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/start_window_model.hpp"

namespace quarnel::app::shell {

namespace key = settings::defaults::key;

std::string_view at_launch_raw(AtLaunch choice) {
  switch (choice) {
    case AtLaunch::start:
      return "start";
    case AtLaunch::nothing:
      return "nothing";
    case AtLaunch::reopen_else_start:
      break;
  }
  return "reopenElseStart";
}

std::string_view at_launch_title(AtLaunch choice) {
  switch (choice) {
    case AtLaunch::start:
      return "Start window";
    case AtLaunch::nothing:
      return "Reopen windows, else nothing";
    case AtLaunch::reopen_else_start:
      break;
  }
  return "Reopen windows, else Start window";
}

AtLaunch at_launch_saved(const settings::DefaultsStore& defaults) {
  const std::optional<std::string> raw = defaults.string(key::at_launch);
  if (raw == "start") return AtLaunch::start;
  if (raw == "nothing") return AtLaunch::nothing;
  // A missing or unknown value counts as this choice, so the string at_launch_raw() gives for it
  // needs no test here.
  return AtLaunch::reopen_else_start;
}

void at_launch_save(AtLaunch choice, settings::DefaultsStore& defaults) {
  defaults.set_string(key::at_launch, at_launch_raw(choice));
}

std::size_t LaunchState::open_count() const {
  // The larger count, not the sum: settle() and restored_late() only compare it with 0.
  return std::max(s_.window_count ? s_.window_count() : 0,
                  s_.pending_count ? s_.pending_count() : 0);
}

void LaunchState::settle() {
  if (settled_) return;
  settled_ = true;
  const AtLaunch choice = s_.choice ? s_.choice() : AtLaunch::reopen_else_start;
  if (is_first_launch || opened_from_outside || choice == AtLaunch::nothing) return;
  if (open_count() != 0) return;
  if (s_.show_start_window) s_.show_start_window();
}

void LaunchState::restored_late() {
  // Before settle() has run there is nothing to take back: it will count the restored windows
  // itself.
  if (!settled_) return;
  if (open_count() == 0) return;
  if (s_.start_window_gives_way && s_.start_window_gives_way() && s_.dismiss_start_window)
    s_.dismiss_start_window();
}

LaunchSchedule::LaunchSchedule(runtime::Executor& main, LaunchState& state)
    : main_(main), state_(state) {}

void LaunchSchedule::start() {
  at_launch_ = main_.schedule_after(runtime::seconds(kLaunchSeconds), [this] { state_.settle(); });
}

void LaunchSchedule::restoration_finished() {
  state_.restored_late();
  after_restore_ =
      main_.schedule_after(runtime::seconds(kAfterRestoreSeconds), [this] { state_.settle(); });
}

void StartWindowPresence::set_open_window(std::function<void()> open) {
  open_ = std::move(open);
  if (pending_ && open_) {
    // Cleared so that setting an opener again does not open the window a second time.
    pending_ = false;
    open_();
  }
}

void StartWindowPresence::show() {
  if (open_)
    open_();
  else
    pending_ = true;
}

void StartWindowPresence::note_opened_elsewhere() {
  if (model) model->opened_elsewhere = true;
}

}  // namespace quarnel::app::shell
