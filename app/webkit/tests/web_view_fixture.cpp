#include "web_view_fixture.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>

#include "quarnel/app/log.hpp"

namespace quarnel::app::webkit::testing {

Harness& Harness::get() {
  // Built on first use and not deleted, so the web context is not torn down among the static
  // destructors at exit.
  static Harness* harness = [] {
    gtk_init();
    runtime::log::set_sink([](const runtime::log::Record& r) {
      std::fprintf(stderr, "[%.*s] %.*s\n", int(r.category.size()), r.category.data(),
                   int(r.message.size()), r.message.data());
    });
    auto* h = new Harness;
    // The first web process of the context starts slowly on a busy machine: start it
    // once here, with room to spare, so each test's own waits measure only its work.
    PreviewEnvironment env(h->context, h->main, h->pool);
    env.root = files::Url::directory(stand_in_root());
    FakeController warm_up;
    PreviewWebView view(env, warm_up);
    h->main.run_until([&] { return warm_up.did_load > 0; }, quarnel::app::runtime::seconds(240));
    return h;
  }();
  return *harness;
}

bool run_until(const std::function<bool()>& done, double seconds) {
  return Harness::get().main.run_until(done, quarnel::app::runtime::seconds(seconds));
}

std::optional<page_bridge::PageValue> eval(WebKitWebView* view, const std::string& body,
                                           double seconds) {
  struct Result {
    bool finished = false;
    std::optional<page_bridge::PageValue> value;
  };
  auto result = std::make_shared<Result>();
  // The callback owns a second shared_ptr on the heap. If the wait times out, this function
  // returns while the script may still run, and a late callback then writes to a live Result.
  auto* keep = new std::shared_ptr<Result>(result);
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<std::shared_ptr<Result>> r(static_cast<std::shared_ptr<Result>*>(data));
        GError* error = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            res, &error);
        (*r)->finished = true;
        if (error) {
          ADD_FAILURE() << "script failed: " << error->message;
          g_error_free(error);
        }
        if (!v) return;
        // A script that returns undefined yields a JSON null, while a failed or timed-out script
        // leaves the optional empty.
        if (jsc_value_is_undefined(v)) {
          (*r)->value = page_bridge::PageValue(nullptr);
        } else if (char* text = jsc_value_to_json(v, 0)) {
          (*r)->value = page_bridge::PageValue::parse(text, nullptr, false);
          g_free(text);
        }
        g_object_unref(v);
      },
      keep);
  run_until([&] { return result->finished; }, seconds);
  return result->value;
}

std::string stand_in_root() {
  return std::string(QUARNEL_SOURCE_DIR) + "/app/webkit/tests/stand_in/";
}
std::string real_page_root() { return std::string(QUARNEL_BINARY_DIR) + "/page-dist/"; }

page_bridge::PageValue stand_in_calls(WebKitWebView* view) {
  auto v = eval(view, "return window.qnvStandIn ? window.qnvStandIn.calls : null;");
  return v ? *v : page_bridge::PageValue(nullptr);
}

// A page without `qnvStandIn` answers null and gives an empty list; a call without a name keeps
// its place as an empty string.
std::vector<std::string> stand_in_call_names(WebKitWebView* view) {
  std::vector<std::string> out;
  const page_bridge::PageValue calls = stand_in_calls(view);
  if (!calls.is_array()) return out;
  for (const auto& c : calls) out.push_back(c.value("name", ""));
  return out;
}

PreviewEnvironment environment(const std::string& root) {
  Harness& h = Harness::get();
  PreviewEnvironment env{h.context, h.main, h.pool};
  env.root = files::Url::directory(root);
  env.extensions.data = {"csv", "tsv", "json"};
  env.extensions.image = {"png",  "jpg",  "jpeg", "gif", "webp", "svg", "avif",
                          "heic", "heif", "bmp",  "ico", "tif",  "tiff"};
  return env;
}

}  // namespace quarnel::app::webkit::testing
