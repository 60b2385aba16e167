/*
 * Waits for a file to become local by polling a status provider on an executor. ensure_downloaded
 * checks once, starts the download if needed and hands over to DownloadWait::loop, which checks
 * again after each interval. DownloadMonitor remembers the last state and when it changed, which
 * is how it notices a stall. Success, failure, giving up and cancelling all end in finish, so done
 * is called at most once.
 */
#include "quarnel/app/download_monitor.hpp"

namespace quarnel::app::files {

UbiquityState SystemUbiquity::status(const Url&) { return UbiquityState::local(); }

std::string DownloadError::message(const Url& url, std::string_view reason) {
  std::string out = "\u201C";
  out += url.last_component();
  out += "\u201D couldn't be downloaded: ";
  out += reason;
  return out;
}

DownloadMonitor::DownloadMonitor(Url url, UbiquityStatusProviding& provider,
                                 runtime::Duration stall_after,
                                 std::function<runtime::Duration()> now)
    : url_(std::move(url)), provider_(provider), stall_after_(stall_after), now_(std::move(now)) {
  if (!now_) now_ = [] { return runtime::ContinuousClock::shared().now(); };
  last_change_ = now_();
}

UbiquityState DownloadMonitor::check() {
  UbiquityState state = provider_.state(url_);
  const runtime::Duration now = now_();
  // Time alone does not raise the flag; a check has to run. With stall_after at 30 s and the last
  // change at 10 s, a check at 39 s leaves it alone and one at 40 s sets it.
  if (last_state_ && *last_state_ == state) {
    if (now - last_change_ >= stall_after_) is_stalled_.set(true);
  } else {
    last_state_ = state;
    last_change_ = now;
    is_stalled_.set(false);
  }
  return state;
}

std::shared_ptr<DownloadWait> ensure_downloaded(
    runtime::Executor& main, std::shared_ptr<DownloadMonitor> monitor, runtime::Duration interval,
    bool give_up_when_stalled, std::function<void()> downloading,
    std::function<void(std::expected<bool, DownloadError>)> done) {
  auto wait = std::shared_ptr<DownloadWait>(new DownloadWait());
  wait->main_ = &main;
  wait->monitor_ = std::move(monitor);
  wait->interval_ = interval;
  wait->give_up_when_stalled_ = give_up_when_stalled;
  wait->done_ = std::move(done);

  // A local file, a failed state or a refused start calls done before this function returns, so
  // the callback cannot count on the caller holding the wait yet.
  const UbiquityState state = wait->monitor_->check();
  switch (state.kind) {
    case UbiquityState::Kind::local:
      wait->finish(true);
      return wait;
    case UbiquityState::Kind::failed:
      wait->finish(std::unexpected(DownloadError{state.text}));
      return wait;
    case UbiquityState::Kind::not_downloaded:
      break;
  }
  if (auto started = wait->monitor_->provider().start_downloading(wait->monitor_->url());
      !started) {
    wait->finish(std::unexpected(DownloadError{started.error()}));
    return wait;
  }
  if (downloading) downloading();
  wait->loop();
  return wait;
}

void DownloadWait::loop() {
  if (finished_) return;
  // loop runs right after a check, so the wait gives up at the check that found the stall, not one
  // interval later.
  if (give_up_when_stalled_ && monitor_->is_stalled().peek()) {
    finish(std::unexpected(DownloadError{std::string(kStillDownloadingText)}));
    return;
  }
  sleep_ = main_->schedule_after(interval_, [this] {
    const UbiquityState state = monitor_->check();
    switch (state.kind) {
      case UbiquityState::Kind::local:
        finish(true);
        return;
      case UbiquityState::Kind::failed:
        finish(std::unexpected(DownloadError{state.text}));
        return;
      case UbiquityState::Kind::not_downloaded:
        loop();
        return;
    }
  });
}

void DownloadWait::cancel() {
  if (finished_) return;
  sleep_.reset();
  // Cancelling is reported as the value false, not as an error; true means the file is local.
  finish(false);
}

void DownloadWait::finish(std::expected<bool, DownloadError> result) {
  if (finished_) return;
  // Set before done runs, so a callback that calls cancel() returns at once.
  finished_ = true;
  sleep_.reset();
  if (auto done = std::exchange(done_, {})) done(std::move(result));
}

}  // namespace quarnel::app::files
