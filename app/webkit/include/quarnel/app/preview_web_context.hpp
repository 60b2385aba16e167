#pragma once
// The web context the preview web views share, with the preview scheme registered once:
// secure (the page may use what secure origins may) and CORS-enabled (the page may fetch
// its own "/fs" data files). A context has one scheme callback for all its views, so a
// router hands each request to the handler bound to the request's web view.

#include <memory>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace quarnel::app::webkit {

class PreviewSchemeHandler;

class PreviewWebContext {
 public:
  // `context` nullptr: a new context of this object's own.
  explicit PreviewWebContext(WebKitWebContext* context = nullptr);
  ~PreviewWebContext();
  PreviewWebContext(const PreviewWebContext&) = delete;
  PreviewWebContext& operator=(const PreviewWebContext&) = delete;

  WebKitWebContext* context() const { return context_; }

  // Requests of `view` go to `handler` until the handler or the view goes away.
  void bind(WebKitWebView* view, const std::shared_ptr<PreviewSchemeHandler>& handler);

  struct Router;

 private:
  WebKitWebContext* context_;
  Router* router_;  // owned by the context's scheme registration
};

}  // namespace quarnel::app::webkit
