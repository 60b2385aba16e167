#pragma once
// Page calls run in a web view: the call's script as the body of an asynchronous function
// in the page's own world, with the JSON text of its arguments bound to "a".

#include "quarnel/app/page_bridge.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GCancellable GCancellable;

namespace quarnel::app::webkit {

class WebViewPageBridge final : public page_bridge::PageBridge {
 public:
  explicit WebViewPageBridge(
      WebKitWebView* view);       // not owned: the bridge lives inside the view's owner
  ~WebViewPageBridge() override;  // replies still on their way are dropped
  WebViewPageBridge(const WebViewPageBridge&) = delete;
  WebViewPageBridge& operator=(const WebViewPageBridge&) = delete;

  void run(const page_bridge::PageCall& call,
           std::function<void(page_bridge::PageResult)> done) override;

 private:
  WebKitWebView* view_;
  GCancellable* cancellable_;
};

}  // namespace quarnel::app::webkit
