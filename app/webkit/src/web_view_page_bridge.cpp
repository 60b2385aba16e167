/*
 * Runs a page call as an asynchronous JavaScript function in the web view and turns what comes
 * back into a PageResult. The run method packs the arguments and a heap-allocated CallData, which
 * on_finished takes back before it decodes the value and calls done. Both use one cancellable,
 * which the destructor cancels so that a late answer reaches nobody.
 */
#include "quarnel/app/web_view_page_bridge.hpp"

#include <webkit/webkit.h>

#include <memory>

namespace quarnel::app::webkit {
namespace {

struct CallData {
  std::function<void(page_bridge::PageResult)> done;
  GCancellable* cancellable;
};

void on_finished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<CallData> call(static_cast<CallData*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  // Asks the cancellable and not the error, so a call that succeeded just before the bridge was
  // destroyed is dropped too.
  const bool cancelled = g_cancellable_is_cancelled(call->cancellable);
  g_object_unref(call->cancellable);
  if (cancelled) {
    if (error) g_error_free(error);
    if (value) g_object_unref(value);
    return;
  }
  if (!value) {
    std::string message = error && error->message ? error->message : "The page call failed.";
    if (error) g_error_free(error);
    call->done(std::unexpected(page_bridge::PageCallError{std::move(message)}));
    return;
  }
  page_bridge::PageReply reply;
  // An undefined value, or text that does not parse, leaves the reply as constructed and still
  // counts as success.
  if (!jsc_value_is_undefined(value)) {
    if (char* text = jsc_value_to_json(value, 0)) {
      auto parsed = page_bridge::PageValue::parse(text, nullptr, false);
      g_free(text);
      if (!parsed.is_discarded()) reply = std::move(parsed);
    }
  }
  g_object_unref(value);
  call->done(std::move(reply));
}

}  // namespace

WebViewPageBridge::WebViewPageBridge(WebKitWebView* view)
    : view_(view), cancellable_(g_cancellable_new()) {}

WebViewPageBridge::~WebViewPageBridge() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
}

void WebViewPageBridge::run(const page_bridge::PageCall& call,
                            std::function<void(page_bridge::PageResult)> done) {
  const std::string body = call.script();
  GVariant* arguments = nullptr;
  if (!call.names().empty()) {
    const std::string json = call.arguments_json();
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    // The arguments travel as one JSON string under a single name, however many names the call
    // has.
    g_variant_builder_add(&builder, "{sv}",
                          std::string(page_bridge::PageCall::kArgumentsName).c_str(),
                          g_variant_new_string(json.c_str()));
    arguments = g_variant_builder_end(&builder);
  }
  // The extra reference keeps the cancellable valid for on_finished after the destructor has
  // released its own.
  auto* data = new CallData{std::move(done), G_CANCELLABLE(g_object_ref(cancellable_))};
  webkit_web_view_call_async_javascript_function(
      view_, body.c_str(), static_cast<gssize>(body.size()), arguments, nullptr, nullptr,
      cancellable_, &on_finished, data);
}

}  // namespace quarnel::app::webkit
