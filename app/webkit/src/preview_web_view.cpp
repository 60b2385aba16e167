/*
 * Builds the preview's web views and ties them to a scheme handler, a controller and a
 * coordinator. WarmWebViews loads one view ahead of need; PreviewWebView adopts it through take()
 * if its page is ready, and otherwise makes a view and loads the page itself. Page messages,
 * navigations, finished loads and process ends go to the coordinator, while the handler asks the
 * controller for the document's folder and image allowance through closures. Callbacks that can
 * run late hold a weak alive_ token, which expires with its owner, and check it before they touch
 * the object.
 */
#include "quarnel/app/preview_web_view.hpp"

#include <webkit/webkit.h>

#include <memory>

#include "quarnel/app/log.hpp"
#include "quarnel/app/scheme_request.hpp"

namespace quarnel::app::webkit {

std::shared_ptr<PreviewSchemeHandler> PreviewEnvironment::make_handler() const {
  // remote_loads and remote_generation are not set here; PreviewWebView fills them in, as it has
  // the controller to ask.
  PreviewHandlerConfig config;
  config.root = root;
  config.granted_folders = granted_folders;
  config.document_folder = document_folder;
  config.extensions = extensions;
  config.mirrors = mirrors;
  config.core = core;
  config.remote_session = remote_session;
  return std::make_shared<PreviewSchemeHandler>(main, pool, std::move(config));
}

WebViewRef::~WebViewRef() {
  if (view_) g_object_unref(view_);
}

WebViewRef& WebViewRef::operator=(WebViewRef&& o) noexcept {
  // Without this check, assigning a reference to itself would unreference the view and then store
  // the same pointer back.
  if (this != &o) {
    if (view_) g_object_unref(view_);
    view_ = std::exchange(o.view_, nullptr);
  }
  return *this;
}

namespace preview_web_configuration {

WebKitWebView* make(PreviewWebContext& context,
                    const std::shared_ptr<PreviewSchemeHandler>& handler) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  install_message_bridge(content);
  // The web context and the content manager can be given at construction only, so the message
  // bridge is installed before the view exists.
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.context(),
                                   "settings", settings, "user-content-manager", content, nullptr));
  // A new widget's reference is floating; sinking it turns it into one that the caller owns and
  // must release.
  g_object_ref_sink(view);
  // The view holds its own references to the settings and the content manager.
  g_object_unref(settings);
  g_object_unref(content);
  // Bound before any load, so that the first scheme request already finds its handler.
  context.bind(view, handler);
  return view;
}

void prepare(WebKitWebView* view) {
  // Alpha 0 lets whatever lies behind the view show through.
  const GdkRGBA clear = {0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
}

void load_page(WebKitWebView* view) {
  const std::string index(page_bridge::preview_scheme::index_url);
  webkit_web_view_load_uri(view, index.c_str());
}

}  // namespace preview_web_configuration

namespace {

WebViewRef make_view(PreviewEnvironment& env, const MakeWebView& make,
                     const std::shared_ptr<PreviewSchemeHandler>& handler) {
  // An injected maker gets neither bind nor prepare from here, so it must do whatever it needs of
  // them itself.
  if (make) return WebViewRef(make(handler));
  WebKitWebView* view = preview_web_configuration::make(env.context, handler);
  preview_web_configuration::prepare(view);
  return WebViewRef(view);
}

}  // namespace

namespace {

// WebKit may report the load finished before the page's module script has defined its
// functions; the page counts as loaded once they exist (or after five seconds, so a broken
// page still gets its settings and content, and its failures are logged).
constexpr const char* ready_script =
    "for (let i = 0; i < 200 && typeof window.quarnelView === 'undefined'; i++)"
    "  await new Promise((r) => setTimeout(r, 25));"
    "return typeof window.quarnelView !== 'undefined';";

// Calls `then` also when the script fails or gives up after its 200 waits of 25 ms, because the
// result is freed unread. The answer may come after the caller has ended, so `then` must check for
// that itself.
void when_page_ready(WebKitWebView* view, std::function<void()> then) {
  // The length -1 marks a zero-terminated script. The null world name runs it in the page's own
  // world, where window.quarnelView can be seen.
  webkit_web_view_call_async_javascript_function(
      view, ready_script, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the function allocated at the call, so it is freed when this callback ends.
        std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
        if (JSCValue* v = webkit_web_view_call_async_javascript_function_finish(
                WEBKIT_WEB_VIEW(source), result, nullptr))
          g_object_unref(v);
        (*done)();
      },
      new std::function<void()>(std::move(then)));
}

}  // namespace

// --- warm web views ---

WarmWebViews::WarmWebViews(PreviewEnvironment& environment, MakeWebView make)
    : environment_(environment), make_(std::move(make)) {}

WarmWebViews::~WarmWebViews() {
  *alive_ = false;
  drop();
}

void WarmWebViews::drop() {
  // The signal handlers carry `this` as a plain pointer, and the view may outlive this object if
  // something else holds it, so they are cut before the reference goes.
  if (view_) g_signal_handlers_disconnect_by_data(view_.get(), this);
  view_ = WebViewRef();
  handler_.reset();
  ready_ = false;
}

void WarmWebViews::prepare() {
  // A held view blocks a new one whether or not it has loaded, so two calls in a row make one
  // view.
  if (view_) return;
  handler_ = environment_.make_handler();
  view_ = make_view(environment_, make_, handler_);
  ready_ = false;
  // Connected before the load starts, so that its end is not missed.
  g_signal_connect(view_.get(), "load-changed", G_CALLBACK(&WarmWebViews::on_load_changed), this);
  g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(&WarmWebViews::on_terminated),
                   this);
  preview_web_configuration::load_page(view_.get());
}

void WarmWebViews::on_load_changed(WebKitWebView* view, int event, void* self) {
  auto* warm = static_cast<WarmWebViews*>(self);
  if (event != WEBKIT_LOAD_FINISHED || view != warm->view_.get()) return;
  std::weak_ptr<bool> alive = warm->alive_;
  when_page_ready(view, [warm, alive, view] {
    // Compared again because the view may have been taken or replaced during the wait, and a late
    // answer must not mark its successor ready.
    if (!alive.expired() && view == warm->view_.get()) warm->ready_ = true;
  });
}

void WarmWebViews::on_terminated(WebKitWebView* view, int, void* self) {
  auto* warm = static_cast<WarmWebViews*>(self);
  if (view != warm->view_.get()) return;
  // Dropped first, since prepare() returns at once while a view is held.
  warm->drop();
  warm->prepare();
}

std::optional<std::pair<WebViewRef, std::shared_ptr<PreviewSchemeHandler>>> WarmWebViews::take() {
  // A view that is still loading stays in place; the caller gets nothing and makes its own instead
  // of waiting.
  if (!ready_ || !view_ || !handler_) return std::nullopt;
  // The view lives on with its new owner, so its callbacks into this object must end now.
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  std::pair<WebViewRef, std::shared_ptr<PreviewSchemeHandler>> out{std::move(view_),
                                                                   std::move(handler_)};
  view_ = WebViewRef();
  handler_.reset();
  ready_ = false;
  std::weak_ptr<bool> alive = alive_;
  // The replacement is made when the main executor gets to it, so the caller need not wait for it.
  // A second take() before then finds no view and returns nothing.
  environment_.main.post([this, alive] {
    if (!alive.expired()) prepare();
  });
  return out;
}

// --- preview web view ---

PreviewWebView::PreviewWebView(PreviewEnvironment& environment, PreviewControllerPort& controller,
                               WarmWebViews* warm, MakeWebView make, SetUp set_up)
    : controller_(controller), coordinator_(controller, environment.main) {
  if (warm) {
    if (auto taken = warm->take()) {
      view_ = std::move(taken->first);
      handler_ = std::move(taken->second);
      adopted_ = true;
    }
  }
  // Reached without a warm store, or when its view was not ready.
  if (!view_) {
    handler_ = environment.make_handler();
    view_ = make_view(environment, make, handler_);
  }
  // The handler reads the controller through this view's life only.
  std::weak_ptr<bool> alive = alive_;
  // The closures below use this plain pointer while the view lives, so the controller must outlive
  // the view.
  PreviewControllerPort* c = &controller_;
  auto& config = handler_->config();
  // The root and the remote session stay as the warm view's environment set them. A handler made
  // just above already has the environment's values.
  if (adopted_) {
    // The warm view was made before its document was known: the files its page may load are
    // this document's.
    config.granted_folders = environment.granted_folders;
    config.extensions = environment.extensions;
    config.mirrors = environment.mirrors;
    config.core = environment.core;
  }
  // After the view's end both counts read 0 and the folder is absent, so a handler that outlives
  // the view no longer reaches the controller.
  config.remote_loads = [alive, c] {
    return alive.expired() ? std::int64_t{0} : c->remote_image_loads();
  };
  config.remote_generation = [alive, c] {
    return alive.expired() ? std::int64_t{0} : c->remote_image_generation();
  };
  config.document_folder = [alive, c]() -> std::optional<files::Url> {
    if (alive.expired()) return std::nullopt;
    auto path = c->document_path();
    if (!path) return std::nullopt;
    return files::Url::file(*path).deleting_last_component();
  };

  page_ = std::make_unique<WebViewPageBridge>(view_.get());
  bridge_ = std::make_unique<MessageBridge>(webkit_web_view_get_user_content_manager(view_.get()),
                                            [this, alive](const std::string& json) {
                                              if (!alive.expired())
                                                coordinator_.receive_message(json);
                                            });
  g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(&PreviewWebView::on_decide_policy),
                   this);
  // Watched before the page sees them, and passed on untouched.
  input_watch_ = gtk_event_controller_legacy_new();
  // The press must be noted before the navigation it causes is judged, or a real click would count
  // as Activation::other.
  gtk_event_controller_set_propagation_phase(input_watch_, GTK_PHASE_CAPTURE);
  g_signal_connect(input_watch_, "event",
                   G_CALLBACK(+[](GtkEventController*, GdkEvent* event, gpointer self) -> gboolean {
                     const GdkEventType type = gdk_event_get_event_type(event);
                     if (type == GDK_BUTTON_PRESS || type == GDK_KEY_PRESS)
                       static_cast<PreviewWebView*>(self)->input_unspent_ = true;
                     return FALSE;
                   }),
                   this);
  // The widget takes over the controller, which is why the destructor removes it and does not
  // unreference it.
  gtk_widget_add_controller(GTK_WIDGET(view_.get()), input_watch_);
  g_signal_connect(view_.get(), "create", G_CALLBACK(&PreviewWebView::on_create), this);
  g_signal_connect(view_.get(), "load-changed", G_CALLBACK(&PreviewWebView::on_load_changed), this);
  g_signal_connect(view_.get(), "web-process-terminated",
                   G_CALLBACK(&PreviewWebView::on_terminated), this);

  // The controller gets its page and the coordinator its view before set_up or a load can lead to
  // calls on them.
  controller_.attach(*page_);
  coordinator_.attach(*this);
  if (set_up) set_up(view_.get(), coordinator_, adopted_);
  // An adopted page finished loading before the signals above were connected, so on_load_changed
  // will not report that load and the coordinator is told directly.
  if (adopted_)
    coordinator_.adopted();
  else
    load_page();
}

PreviewWebView::~PreviewWebView() {
  *alive_ = false;
  // This reaches the handlers on the view alone. The input watch has its signal on the event
  // controller, which also carries `this`, so it is removed separately.
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  if (input_watch_) gtk_widget_remove_controller(GTK_WIDGET(view_.get()), input_watch_);
  // The bridge and the page were made from the view, so they end while view_ still holds it.
  bridge_.reset();
  page_.reset();
}

GtkWidget* PreviewWebView::widget() const { return GTK_WIDGET(view_.get()); }

void PreviewWebView::update(const std::optional<std::string>& html,
                            const std::vector<core_api::BlockChange>& changes,
                            const std::optional<UnreadRanges>& unread,
                            const std::optional<std::string>& base_url) {
  // Without html nothing is sent on, and the changes, unread ranges and base URL are dropped with
  // it.
  if (!html) return;
  coordinator_.show(*html, base_url, changes, unread);
}

void PreviewWebView::load_page() { preview_web_configuration::load_page(view_.get()); }

std::optional<std::string> PreviewWebView::current_url() const {
  const char* uri = webkit_web_view_get_uri(view_.get());
  if (!uri) return std::nullopt;
  return std::string(uri);
}

namespace {

std::optional<std::string> request_uri(WebKitNavigationAction* action) {
  // A gap anywhere in the chain gives no address; the callers still ask the coordinator, which
  // gets an empty optional.
  if (!action) return std::nullopt;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return std::nullopt;
  return std::string(uri);
}

// A link click is one the reader made: the anchor's own activation, inside a user gesture.
// A script's click() on an anchor is a link activation too, but never a user gesture.
page_bridge::Activation activation_of(WebKitNavigationAction* action) {
  return action &&
                 webkit_navigation_action_get_navigation_type(action) ==
                     WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                 webkit_navigation_action_is_user_gesture(action)
             ? page_bridge::Activation::link_click
             : page_bridge::Activation::other;
}

}  // namespace

int PreviewWebView::on_decide_policy(WebKitWebView*, void* decision_ptr, int type, void* self) {
  auto* view = static_cast<PreviewWebView*>(self);
  auto* decision = static_cast<WebKitPolicyDecision*>(decision_ptr);
  // FALSE leaves responses to WebKit's default handling. The cast below holds for the navigation
  // and new-window types, not for this one.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // Judged before the coordinator is asked and spent after, because its decision tells whether the
  // input was used up.
  const page_bridge::Activation activation = view->judged_activation(activation_of(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    view->spend_input(view->coordinator_.new_window_requested(request_uri(action), activation));
    // Ignored whatever the coordinator decides, so no second web view opens for the address.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  const page_bridge::LinkDecision d =
      view->coordinator_.decide_navigation(request_uri(action), activation);
  view->spend_input(d);
  if (d.kind == page_bridge::LinkDecision::Kind::allow)
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* PreviewWebView::on_create(WebKitWebView*, void* action, void* self) {
  auto* view = static_cast<PreviewWebView*>(self);
  auto* nav = static_cast<WebKitNavigationAction*>(action);
  view->spend_input(view->coordinator_.new_window_requested(
      request_uri(nav), view->judged_activation(activation_of(nav))));
  // Null tells WebKit that no new view was made.
  return nullptr;
}

page_bridge::Activation PreviewWebView::judged_activation(
    page_bridge::Activation activation) const {
  // Say one press sets the flag and its click opens a link externally: spend_input clears the
  // flag, and a second link activation without a new press is judged as `other`. The next press
  // sets it again.
  return input_unspent_ ? activation : page_bridge::Activation::other;
}

void PreviewWebView::spend_input(const page_bridge::LinkDecision& decision) {
  // Decisions of other kinds leave the input unspent, so it can still back a later external link.
  if (decision.kind == page_bridge::LinkDecision::Kind::open_externally) input_unspent_ = false;
}

void PreviewWebView::on_load_changed(WebKitWebView* web_view, int event, void* self) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* view = static_cast<PreviewWebView*>(self);
  // If one load finishes as number 1 and another as number 2 during the wait, the answer for 1
  // finds loads_ at 2 and is dropped, and the answer for 2 calls did_finish.
  const std::uint64_t load = ++view->loads_;
  std::weak_ptr<bool> alive = view->alive_;
  when_page_ready(web_view, [view, alive, load] {
    // A later load, or the view's end, makes this answer moot.
    if (!alive.expired() && load == view->loads_) view->coordinator_.did_finish();
  });
}

void PreviewWebView::on_terminated(WebKitWebView*, int reason, void* self) {
  // The log says why, so that a reload the user saw can be told from a crash.
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                    : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                         : "was ended";
  runtime::log::preview.error("the preview's content process {}", why);
  // Unlike the warm store, which drops its view and makes another, this keeps the view and leaves
  // the next step to the coordinator.
  static_cast<PreviewWebView*>(self)->coordinator_.content_process_terminated();
}

}  // namespace quarnel::app::webkit
