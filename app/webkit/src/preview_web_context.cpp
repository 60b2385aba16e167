/*
 * Registers the preview's scheme on a WebKit context and passes its requests to the handler bound
 * to the view that sent them. Each context has one Router, which holds the map from view to
 * handler; wrapping the same context again reuses it. A view must be bound before its page loads,
 * or its requests get a 404. The maps have no lock, so construction and binding belong on the
 * thread that runs WebKit's callbacks.
 */
#include "quarnel/app/preview_web_context.hpp"

#include <webkit/webkit.h>

#include <map>
#include <mutex>
#include <unordered_map>

#include "quarnel/app/preview_scheme_handler.hpp"
#include "quarnel/app/scheme_request.hpp"
#include "scheme_response.hpp"

namespace quarnel::app::webkit {

struct PreviewWebContext::Router {
  // Weak, so the map keeps no handler alive: the view's owner must hold the handler, or requests
  // turn into 404s.
  std::unordered_map<WebKitWebView*, std::weak_ptr<PreviewSchemeHandler>> handlers;

  static void on_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* router = static_cast<Router*>(data);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    auto it = router->handlers.find(view);
    std::shared_ptr<PreviewSchemeHandler> handler;
    if (it != router->handlers.end()) handler = it->second.lock();
    if (!handler) {
      scheme_response::status(request, PreviewHandlerConfig::default_content_security_policy(),
                              404);
      return;
    }
    handler->start(request);
  }

  static void on_view_gone(gpointer data, GObject* view) {
    static_cast<Router*>(data)->handlers.erase(reinterpret_cast<WebKitWebView*>(view));
  }
};

namespace {

// One registration per context for the life of the process: WebKit offers no way to
// take a scheme back.
std::map<WebKitWebContext*, PreviewWebContext::Router*>& routers() {
  static std::map<WebKitWebContext*, PreviewWebContext::Router*> all;
  return all;
}

}  // namespace

PreviewWebContext::PreviewWebContext(WebKitWebContext* context)
    : context_(context ? WEBKIT_WEB_CONTEXT(g_object_ref(context)) : webkit_web_context_new()) {
  auto& all = routers();
  if (auto it = all.find(context_); it != all.end()) {
    router_ = it->second;
    return;
  }
  router_ = new Router;
  all[context_] = router_;
  // A context passed in with 1 reference has 2 after the initializer and 3 here, and falls back to
  // 2 when this object ends.
  g_object_ref(context_);  // kept for the process, so its address is never reused
  const std::string scheme(page_bridge::preview_scheme::scheme);
  webkit_web_context_register_uri_scheme(context_, scheme.c_str(), &Router::on_request, router_,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

PreviewWebContext::~PreviewWebContext() {
  // The router stays with the context, which may outlive this object in its views.
  g_object_unref(context_);
}

void PreviewWebContext::bind(WebKitWebView* view,
                             const std::shared_ptr<PreviewSchemeHandler>& handler) {
  // Binding a view again replaces its handler without asking for a second notice of the view's
  // end.
  if (!router_->handlers.contains(view))
    g_object_weak_ref(G_OBJECT(view), &Router::on_view_gone, router_);
  router_->handlers[view] = handler;
}

}  // namespace quarnel::app::webkit
