#pragma once
// The web view a document's preview runs in: made from one configuration, wired to its
// coordinator and controller, fed rendered content; and the warm web view a folder window
// keeps loaded in advance so the next document shows without waiting for the page.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/message_bridge.hpp"
#include "quarnel/app/web_view_page_bridge.hpp"
#include "quarnel/app/preview_coordinator.hpp"
#include "quarnel/app/preview_scheme_handler.hpp"
#include "quarnel/app/preview_web_context.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkEventController GtkEventController;
typedef struct _WebKitWebView WebKitWebView;

namespace quarnel::app::webkit {

// What every preview web view of the app shares.
struct PreviewEnvironment {
  PreviewEnvironment(PreviewWebContext& c, runtime::Executor& m, runtime::BackgroundPool& p)
      : context(c), main(m), pool(p) {}

  PreviewWebContext& context;
  runtime::Executor& main;
  runtime::BackgroundPool& pool;
  files::Url root = files::Url::directory(PreviewHandlerConfig::default_page_root());
  page_bridge::PreviewExtensions extensions;
  std::function<std::vector<files::Url>()> granted_folders = [] {
    return std::vector<files::Url>{};
  };
  // The folder of the document shown, read at each request.
  std::function<std::optional<files::Url>()> document_folder = [] {
    return std::optional<files::Url>{};
  };
  std::shared_ptr<page_bridge::RemoteMirrors> mirrors =
      std::make_shared<page_bridge::NoRemoteMirrors>();
  // Takes forge addresses apart for the images of a document's copy; called on the pool.
  core_api::CoreApi* core = nullptr;
  net::HttpSession remote_session;

  std::shared_ptr<PreviewSchemeHandler> make_handler() const;
};

namespace preview_web_configuration {
// A new web view (the caller owns the returned reference) whose scheme requests go to
// `handler`: no scripted windows, no swipe navigation, the page bridge installed.
WebKitWebView* make(PreviewWebContext& context,
                    const std::shared_ptr<PreviewSchemeHandler>& handler);
// No background of its own behind the page.
void prepare(WebKitWebView* view);
// Starts loading the page.
void load_page(WebKitWebView* view);
}  // namespace preview_web_configuration

// A web view made around a handler; the default is `make` followed by `prepare`.
using MakeWebView = std::function<WebKitWebView*(const std::shared_ptr<PreviewSchemeHandler>&)>;

// A web view whose reference the holder owns.
class WebViewRef {
 public:
  WebViewRef() = default;
  explicit WebViewRef(WebKitWebView* owned) : view_(owned) {}
  ~WebViewRef();
  WebViewRef(WebViewRef&& o) noexcept : view_(std::exchange(o.view_, nullptr)) {}
  WebViewRef& operator=(WebViewRef&& o) noexcept;
  WebKitWebView* get() const { return view_; }
  explicit operator bool() const { return view_ != nullptr; }

 private:
  WebKitWebView* view_ = nullptr;
};

class WarmWebViews {
 public:
  WarmWebViews(PreviewEnvironment& environment, MakeWebView make = {});
  ~WarmWebViews();
  WarmWebViews(const WarmWebViews&) = delete;
  WarmWebViews& operator=(const WarmWebViews&) = delete;

  // Starts loading a warm view unless one exists.
  void prepare();
  // The ready view and its handler; nothing while loading. The next warm view starts
  // loading on a later turn of the main executor.
  std::optional<std::pair<WebViewRef, std::shared_ptr<PreviewSchemeHandler>>> take();
  bool is_ready() const { return ready_; }
  WebKitWebView* view() const { return view_.get(); }

 private:
  void drop();
  static void on_load_changed(WebKitWebView*, int event, void* self);
  static void on_terminated(WebKitWebView*, int reason, void* self);

  PreviewEnvironment& environment_;
  MakeWebView make_;
  WebViewRef view_;
  std::shared_ptr<PreviewSchemeHandler> handler_;
  bool ready_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class PreviewWebView final : public PreviewSurface {
 public:
  // Lets the app finish the view's set-up: (view, coordinator, adopted from the warm views).
  using SetUp = std::function<void(WebKitWebView*, PreviewCoordinator&, bool adopted)>;

  PreviewWebView(PreviewEnvironment& environment, PreviewControllerPort& controller,
                 WarmWebViews* warm = nullptr, MakeWebView make = {}, SetUp set_up = {});
  ~PreviewWebView() override;
  PreviewWebView(const PreviewWebView&) = delete;
  PreviewWebView& operator=(const PreviewWebView&) = delete;

  GtkWidget* widget() const;
  WebKitWebView* web_view() const { return view_.get(); }
  PreviewCoordinator& coordinator() { return coordinator_; }
  PreviewSchemeHandler& handler() { return *handler_; }
  bool adopted() const { return adopted_; }

  // New rendered content; nothing happens without html or for content already shown.
  void update(const std::optional<std::string>& html,
              const std::vector<core_api::BlockChange>& changes,
              const std::optional<UnreadRanges>& unread,
              const std::optional<std::string>& base_url);

  page_bridge::PageBridge& page() override { return *page_; }
  void load_page() override;
  std::optional<std::string> current_url() const override;

 private:
  static int on_decide_policy(WebKitWebView*, void* decision, int type, void* self);
  static GtkWidget* on_create(WebKitWebView*, void* action, void* self);
  static void on_load_changed(WebKitWebView*, int event, void* self);
  static void on_terminated(WebKitWebView*, int reason, void* self);
  // The activation a navigation is judged with: a link click only when the reader's own
  // press or key started it and no earlier navigation has spent that input.
  page_bridge::Activation judged_activation(page_bridge::Activation activation) const;
  void spend_input(const page_bridge::LinkDecision& decision);

  PreviewControllerPort& controller_;
  PreviewCoordinator coordinator_;
  WebViewRef view_;
  std::shared_ptr<PreviewSchemeHandler> handler_;
  std::unique_ptr<WebViewPageBridge> page_;
  std::unique_ptr<MessageBridge> bridge_;
  bool adopted_ = false;
  std::uint64_t loads_ = 0;
  // Set by each button or key press the view receives, cleared when an address opens:
  // one press opens at most one address, whatever the page does with it.
  bool input_unspent_ = false;
  GtkEventController* input_watch_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::webkit
