#pragma once
// Sending a document or folder to the user's other devices: a new copy in the Sent folder
// of the sync folder, or, when a listed copy has the same origin, that copy brought up to
// date; removing a copy after a last refresh that saves its notes. Main executor only; the
// disk and the core are used on the pool.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "quarnel/app/observable.hpp"
#include "quarnel/app/sent_sync.hpp"

namespace quarnel::app::sent {

struct SendOutcome {
  enum class Kind { sent, updated, unavailable, failed };
  Kind kind = Kind::failed;
  std::optional<SentCopyInfo> copy;  // sent, updated
  std::string text;                  // unavailable, failed

  std::string title() const;
  std::string detail() const;
  friend bool operator==(const SendOutcome&, const SendOutcome&) = default;
};

struct SendAvailability {
  bool enabled = false;
  std::string title;
  std::string help;
  friend bool operator==(const SendAvailability&, const SendAvailability&) = default;
};

// The menu item's state.
SendAvailability send_availability(const std::optional<ContainerState>& state, bool has_source,
                                   bool sending);

// The question to ask before removing a copy; none: remove without asking.
std::optional<std::string> removal_question(const RemovalRefresh& refresh);

// Whether two paths name the same file: the same device and inode when both can be read,
// else the same real path without a final "/".
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

class SendToDevices {
 public:
  static constexpr std::string_view kStillChecking =
      "Quarnel Studio is still checking the sync folder. Try again in a moment.";
  static constexpr std::string_view kOriginUnread =
      "The original couldn't be read, so the copy wasn't updated.";
  static constexpr std::string_view kOnlyInSent = "Only copies in the Sent folder can be removed.";

  // `main`, `pool`, `sent` and `sync` must outlive it.
  SendToDevices(runtime::Executor& main, runtime::BackgroundPool& pool, core_api::SentCore& sent,
                SentSync& sync,
                std::function<std::optional<SentOrigin>(const SentCopyInfo&)> resolve,
                BookmarkMaker make_bookmark);
  ~SendToDevices();
  SendToDevices(const SendToDevices&) = delete;
  SendToDevices& operator=(const SendToDevices&) = delete;

  // True from the start of a send until its outcome has been shown.
  const runtime::Observable<bool>& sending() const { return sending_; }
  void set_sending(bool sending) { sending_.set(sending); }

  // Sends `source` or updates its listed copy, without any user interface.
  void send(const std::filesystem::path& source, std::function<void(SendOutcome)> done);
  // Takes the copy off the stop list and refreshes it.
  void resume_syncing(const SentCopyInfo& copy, std::function<void()> done = {});
  // Deletes the copy's folder after a last refresh; `confirm` is asked the question when
  // there is one. True when removed, false when declined; the error's text otherwise.
  using Confirm =
      std::function<void(const std::string& question, std::function<void(bool)> answer)>;
  void remove(const SentCopyInfo& copy, Confirm confirm,
              std::function<void(std::expected<bool, std::string>)> done);

 private:
  void send_new(const std::filesystem::path& source, const std::filesystem::path& sent_folder,
                std::function<void(SendOutcome)> done);
  void update(const SentCopyInfo& copy, std::function<void(SendOutcome)> done);

  runtime::Executor& main_;
  runtime::BackgroundPool& pool_;
  core_api::SentCore& sent_;
  SentSync& sync_;
  std::function<std::optional<SentOrigin>(const SentCopyInfo&)> resolve_;
  BookmarkMaker make_bookmark_;
  runtime::Observable<bool> sending_{false};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::sent
