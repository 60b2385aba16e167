#pragma once
// A web view for a page that must reach nothing: JavaScript off, an ephemeral session, and a
// content filter that refuses every load but data: URLs. The page is given as HTML and shown
// only once the filter is in place; every navigation away from it is refused, and web links
// are handed to the caller.

#include <functional>
#include <memory>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace quarnel::app::webkit {

class SealedWebView {
 public:
  struct Handlers {
    // An http, https or mailto link the reader followed.
    std::function<void(const std::string& uri)> web_link = nullptr;
    // The filter could not be compiled: no page is shown.
    std::function<void(const std::string& message)> failed = nullptr;
    // The page given has finished loading.
    std::function<void()> loaded = nullptr;
  };

  explicit SealedWebView(Handlers handlers);
  SealedWebView(const SealedWebView&) = delete;
  SealedWebView& operator=(const SealedWebView&) = delete;
  ~SealedWebView();

  GtkWidget* widget() const;
  void show_html(std::string html);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quarnel::app::webkit
