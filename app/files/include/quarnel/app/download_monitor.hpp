#pragma once
// Making sure a file is on this machine before it is read. Linux file systems have no
// cloud placeholders, so the system provider answers "local" for every file; the monitor
// and the wait work unchanged against any provider (tests script one).

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "quarnel/app/executor.hpp"
#include "quarnel/app/observable.hpp"
#include "quarnel/app/url.hpp"

namespace quarnel::app::files {

struct UbiquityState {
  enum class Kind { local, not_downloaded, failed };
  Kind kind = Kind::local;
  std::string text;  // the download error's message, for `failed`

  static UbiquityState local() { return {}; }
  static UbiquityState not_downloaded() { return {Kind::not_downloaded, {}}; }
  static UbiquityState failed(std::string text) { return {Kind::failed, std::move(text)}; }
  friend bool operator==(const UbiquityState&, const UbiquityState&) = default;
};

class UbiquityStatusProviding {
 public:
  virtual ~UbiquityStatusProviding() = default;
  virtual UbiquityState state(const Url& url) = 0;
  // Asks for the download and returns at once; the refusal's message on failure.
  virtual std::expected<void, std::string> start_downloading(const Url& url) = 0;
};

// Every file is local here; a start is never refused.
class SystemUbiquity final : public UbiquityStatusProviding {
 public:
  static UbiquityState status(const Url& url);
  UbiquityState state(const Url& url) override { return status(url); }
  std::expected<void, std::string> start_downloading(const Url&) override { return {}; }
};

struct DownloadError {
  std::string text;  // the complete message
  // “name” couldn't be downloaded: reason — the file's own name only, no folders.
  static std::string message(const Url& url, std::string_view reason);
  friend bool operator==(const DownloadError&, const DownloadError&) = default;
};

inline constexpr std::string_view kStillDownloadingText =
    "It is still downloading from iCloud. Try again in a moment.";

// The state of one file's download, flagged stalled when it has not changed for a while.
// Used on the main executor.
class DownloadMonitor {
 public:
  static constexpr std::chrono::seconds kStallAfter{60};

  DownloadMonitor(Url url, UbiquityStatusProviding& provider, runtime::Duration stall_after,
                  std::function<runtime::Duration()> now = {});

  // The current state; a state unchanged for `stall_after` or longer marks the download stalled.
  UbiquityState check();

  const Url& url() const { return url_; }
  UbiquityStatusProviding& provider() { return provider_; }
  const runtime::Observable<bool>& is_stalled() const { return is_stalled_; }

 private:
  Url url_;
  UbiquityStatusProviding& provider_;
  runtime::Duration stall_after_;
  std::function<runtime::Duration()> now_;
  std::optional<UbiquityState> last_state_;
  runtime::Duration last_change_;
  runtime::Observable<bool> is_stalled_{false};
};

// One wait for a download. Cancelling it during a sleep ends it at once with false.
class DownloadWait {
 public:
  void cancel();
  bool is_finished() const { return finished_; }

 private:
  friend std::shared_ptr<DownloadWait> ensure_downloaded(
      runtime::Executor&, std::shared_ptr<DownloadMonitor>, runtime::Duration, bool,
      std::function<void()>, std::function<void(std::expected<bool, DownloadError>)>);
  void finish(std::expected<bool, DownloadError> result);
  void loop();

  runtime::Executor* main_ = nullptr;
  std::shared_ptr<DownloadMonitor> monitor_;
  runtime::Duration interval_{};
  bool give_up_when_stalled_ = false;
  std::function<void(std::expected<bool, DownloadError>)> done_;
  runtime::Registration sleep_;
  bool finished_ = false;
};

// Starts the download when the file is not local (calling `downloading` then, once), polls
// every `interval` and hands `done` true once the file is local, the failure's text when the
// download fails or (with `give_up_when_stalled`) stalls, or false when cancelled. `done`
// may run before this returns; hold the answer to cancel.
std::shared_ptr<DownloadWait> ensure_downloaded(
    runtime::Executor& main, std::shared_ptr<DownloadMonitor> monitor, runtime::Duration interval,
    bool give_up_when_stalled, std::function<void()> downloading,
    std::function<void(std::expected<bool, DownloadError>)> done);

}  // namespace quarnel::app::files
