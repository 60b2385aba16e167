#pragma once
// The document's preview controller and behaviour as the web view's coordinator asks for
// them, and the web view as the controller asks for it.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/preview_coordinator.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace quarnel::app::gtk {

// The controller's page view over one web view and its page bridge.
class WebPageView final : public page_bridge::PreviewPageView {
 public:
  WebPageView(WebKitWebView* view, page_bridge::PageBridge& page, std::function<void()> load_index);
  ~WebPageView() override;
  WebPageView(const WebPageView&) = delete;
  WebPageView& operator=(const WebPageView&) = delete;

  void run(const page_bridge::PageCall& call,
           std::function<void(page_bridge::PageResult)> done) override {
    page_.run(call, std::move(done));
  }
  void set_page_zoom(double zoom) override;
  [[nodiscard]] runtime::Subscription observe_appearance(std::function<void(bool dark)> f) override;
  void snapshot(std::optional<page_bridge::PageRect> rect,
                std::function<void(std::optional<Snapshot>)> done) override;
  void load_index() override {
    if (load_index_) load_index_();
  }

 private:
  WebKitWebView* view_;
  page_bridge::PageBridge& page_;
  std::function<void()> load_index_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class ControllerPort final : public webkit::PreviewControllerPort {
 public:
  ControllerPort(std::shared_ptr<model::PreviewController> controller,
                 model::PreviewBehaviour& behaviour);

  // Called after each rendering the page has taken.
  std::function<void()> applied;
  // Whether the page shows a diagram enlarged, or the pointer is over something that
  // scrolls sideways: a sideways swipe then belongs to the page.
  bool diagram_zoom_open = false;
  bool pointer_over_sideways = false;
  // How many targets the page has reported under the pointer for its context menu.
  std::uint64_t context_targets = 0;
  // The page's wish to drag a diagram out, with its message's body.
  std::function<void(const page_bridge::PageValue&)> drag_diagram;
  // A picture of part of the page (view points) as PNG, for a diagram dragged out.
  void snapshot(page_bridge::PageRect rect,
                std::function<void(std::optional<page_bridge::PreviewPageView::Snapshot>)> done);
  // The number of remote images the page blocked, whenever it reports one.
  std::function<void(std::int64_t)> remote_images_blocked;

  // Gives the controller its page view once the web view exists.
  void connect(WebKitWebView* view, std::function<void()> load_index);

  bool page_loaded() const override { return controller_->page_loaded(); }
  void set_page_loaded(bool loaded) override { controller_->set_page_loaded(loaded); }
  void page_did_load() override { controller_->page_did_load(); }
  void did_apply() override;
  void set_unread(std::optional<webkit::PageUnreadSummary> summary) override;
  std::int64_t unread_commits() const override;
  std::optional<std::string> document_path() const override { return controller_->document_path(); }
  page_bridge::PreviewRecovery content_arrived(const std::optional<std::string>& path) override {
    return controller_->content_arrived(path);
  }
  webkit::CrashAction content_process_ended(runtime::Duration now) override;
  void set_reload_page(std::function<void()> reload) override {
    controller_->reload_page = std::move(reload);
  }
  void attach(page_bridge::PageBridge& page) override { page_ = &page; }
  void become_front() override { model::PreviewController::mark_front(controller_); }
  void receive(const page_bridge::PageMessage& message) override;
  std::int64_t remote_image_loads() const override { return controller_->remote_image_loads(); }
  std::int64_t remote_image_generation() const override {
    return controller_->remote_image_loads();
  }

 private:
  void platform_message(const page_bridge::page_message::Platform& message);

  std::shared_ptr<model::PreviewController> controller_;
  model::PreviewBehaviour& behaviour_;
  page_bridge::PageBridge* page_ = nullptr;
  std::shared_ptr<WebPageView> view_;
};

}  // namespace quarnel::app::gtk
