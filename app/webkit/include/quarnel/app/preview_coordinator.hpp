#pragma once
// Stands between one preview web view and its document's controller: queues rendered
// content until the page can take it and hands it over with apply, keeps the page told
// whether its window is active, decides the navigations the preview may make, recovers
// from a crashed web process, and hands every page message to the controller.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarnel/app/clock.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/link_policy.hpp"
#include "quarnel/app/page_bridge.hpp"
#include "quarnel/app/page_message.hpp"
#include "quarnel/app/preview_recovery.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace quarnel::app::webkit {

struct UnreadRanges {
  std::vector<core_api::BlockChange> changes;
  double since = 0;  // seconds since 1970
};

// What the page reports of the unread changes, as plain numbers; the controller words it.
struct PageUnreadSummary {
  std::int64_t count = 0;
  double since = 0;
  std::int64_t current = 0;
  std::int64_t commits = 0;
  friend bool operator==(const PageUnreadSummary&, const PageUnreadSummary&) = default;
};

enum class CrashAction { reload, reload_without_diagrams, stop };

// What the coordinator needs of the document's preview controller.
class PreviewControllerPort {
 public:
  virtual ~PreviewControllerPort() = default;
  virtual bool page_loaded() const = 0;
  virtual void set_page_loaded(bool loaded) = 0;
  // Marks the page loaded and sends every setting to it.
  virtual void page_did_load() = 0;
  virtual void did_apply() = 0;
  virtual void set_unread(std::optional<PageUnreadSummary> summary) = 0;
  virtual std::int64_t unread_commits() const = 0;
  virtual std::optional<std::string> document_path() const = 0;
  virtual page_bridge::PreviewRecovery content_arrived(
      const std::optional<std::string>& document_path) = 0;
  virtual CrashAction content_process_ended(runtime::Duration now) = 0;
  // The page-reload action, replacing an earlier one.
  virtual void set_reload_page(std::function<void()> reload) = 0;
  // The page the controller's own calls go to.
  virtual void attach(page_bridge::PageBridge& page) = 0;
  virtual void become_front() = 0;
  // An accepted, decoded page message.
  virtual void receive(const page_bridge::PageMessage& message) = 0;
  virtual std::int64_t remote_image_loads() const = 0;
  virtual std::int64_t remote_image_generation() const = 0;
};

// The web view side the coordinator drives, so its logic runs without WebKit in tests.
class PreviewSurface {
 public:
  virtual ~PreviewSurface() = default;
  virtual page_bridge::PageBridge& page() = 0;
  virtual void load_page() = 0;
  virtual std::optional<std::string> current_url() const = 0;
};

class PreviewCoordinator {
 public:
  PreviewCoordinator(PreviewControllerPort& controller, runtime::Executor& main);
  ~PreviewCoordinator();
  PreviewCoordinator(const PreviewCoordinator&) = delete;
  PreviewCoordinator& operator=(const PreviewCoordinator&) = delete;

  // Asked whether the window is active; nothing when it cannot tell.
  std::function<std::optional<bool>()> active_state = [] { return std::optional<bool>(true); };
  // Hands a web or mail link to the system.
  std::function<void(const std::string& url)> open_externally;

  void attach(PreviewSurface& surface);
  void show(const std::string& html, const std::optional<std::string>& base,
            const std::vector<core_api::BlockChange>& changes,
            const std::optional<UnreadRanges>& unread);
  void set_active(bool active);

  // From the web view.
  void did_finish();
  // The page-loaded steps of a view that was loaded in advance (no answer: inactive).
  void adopted();
  page_bridge::LinkDecision decide_navigation(const std::optional<std::string>& target,
                                              page_bridge::Activation activation);
  // A request for a new window: never gets one; a clicked web link opens outside.
  page_bridge::LinkDecision new_window_requested(const std::optional<std::string>& target,
                                                 page_bridge::Activation activation);
  void content_process_terminated();
  // The JSON text the bridge forwards, from the top frame of a page of the scheme.
  // False when the message is not one the page may send.
  bool receive_message(const std::string& json);

  static nlohmann::json change_json(const core_api::BlockChange& change);

 private:
  struct Pending {
    std::string html;
    std::optional<std::string> base;
    nlohmann::json changes;
    std::optional<UnreadRanges> unread;
  };
  void flush();
  void reshow_last();
  void send_active(bool active);
  void note_document();
  void after_load(bool active);

  PreviewControllerPort& controller_;
  runtime::Executor& main_;
  PreviewSurface* surface_ = nullptr;
  std::optional<Pending> pending_;
  bool unread_sent_ = false;
  std::optional<std::pair<std::string, std::optional<std::string>>> shown_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::webkit
