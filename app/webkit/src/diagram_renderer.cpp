/*
 * Draws charts by running a script in one hidden WebKit page and keeps the results in a cache
 * folder keyed by hash. A render job goes through its sources in order: a cached chart is taken at
 * once, while a miss waits for the page, calls its script and resumes the job from the answer or
 * from a timeout. Jobs share the page, which is made on the first miss and made anew after a
 * timeout. Callbacks hold a weak token and a call number, so an answer that arrives after the
 * renderer is gone or the chart was given up is ignored.
 */
#include "quarnel/app/diagram_renderer.hpp"

#include "diagram_reply.hpp"

#include <glib.h>
#include <webkit/webkit.h>

#include <optional>
#include <utility>

#include "quarnel/app/preview_scheme_handler.hpp"
#include "quarnel/app/preview_web_context.hpp"
#include "quarnel/app/preview_web_view.hpp"
#include "quarnel/app/registration.hpp"
#include "quarnel/app/scheme_request.hpp"

namespace quarnel::app::webkit {

namespace {

constexpr std::string_view kExportPath = "/export.html";

std::string export_url() {
  return std::string(page_bridge::preview_scheme::scheme) + "://" +
         std::string(page_bridge::preview_scheme::host) + std::string(kExportPath);
}

// WebKit may report the load finished before the page's module has defined its function.
constexpr const char* kReadyScript =
    "for (let i = 0; i < 200 && typeof window.qnvExport === 'undefined'; i++)"
    "  await new Promise((r) => setTimeout(r, 25));"
    "return typeof window.qnvExport !== 'undefined';";

// The names `source` and `kind` are the keys of the dictionary that draw() passes as arguments, so
// both places must change together.
constexpr const char* kRenderScript = "return await qnvExport.render(source, kind);";

// Checks the whole text before decoding, since g_base64_decode skips characters it does not know
// instead of reporting them. "QUI=" passes. "A=BC" fails because its '=' at index 1 is not among
// the last two characters, and "AB=C" fails because a letter follows the padding. Empty text
// passes.
bool is_base64(std::string_view text) {
  if (text.size() % 4 != 0) return false;
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      if (i + 2 < text.size()) return false;
      ++padding;
    } else if (padding || !(g_ascii_isalnum(c) || c == '+' || c == '/')) {
      return false;
    }
  }
  return true;
}

// A property that is missing or is not a number reads as 0, so a chart without a size is still
// accepted.
double number_field(JSCValue* object, const char* name) {
  JSCValue* v = jsc_value_object_get_property(object, name);
  double out = v && jsc_value_is_number(v) ? jsc_value_to_double(v) : 0.0;
  if (v) g_object_unref(v);
  return out;
}

}  // namespace

// Only a missing SVG rejects the reply. A PNG that is absent or not valid Base64 leaves `png`
// unset, and the chart still counts. The caller keeps its reference to `value`; the property
// values fetched here are released here.
std::optional<core_api::RenderedDiagram> diagram_reply(JSCValue* value,
                                                       const core_api::DiagramSource& source) {
  if (!value || !jsc_value_is_object(value)) return std::nullopt;
  JSCValue* svg = jsc_value_object_get_property(value, "svg");
  if (!svg || !jsc_value_is_string(svg)) {
    if (svg) g_object_unref(svg);
    return std::nullopt;
  }
  core_api::RenderedDiagram out;
  // The hash comes from the source and not from the page, so the chart is cached under the same
  // key that next() looks up.
  out.hash = source.hash;
  char* text = jsc_value_to_string(svg);
  out.svg = text ? text : "";
  g_free(text);
  g_object_unref(svg);
  if (JSCValue* png = jsc_value_object_get_property(value, "png")) {
    if (jsc_value_is_string(png)) {
      char* encoded = jsc_value_to_string(png);
      if (encoded && is_base64(encoded)) {
        gsize size = 0;
        guchar* bytes = g_base64_decode(encoded, &size);
        out.png.emplace(reinterpret_cast<const char*>(bytes), size);
        g_free(bytes);
      }
      g_free(encoded);
    }
    g_object_unref(png);
  }
  out.width = number_field(value, "width");
  out.height = number_field(value, "height");
  return out;
}

// The hidden page: made on the first chart the cache does not hold, loaded once.
struct DiagramRenderer::Page {
  WebKitWebView* view = nullptr;
  std::shared_ptr<PreviewSchemeHandler> handler;
  bool loaded = false;
  std::vector<std::function<void()>> waiting;
  // A script call still in progress can keep the view alive past this point. Both signal handlers
  // carry this Page as their data and must go first, and clearing "qnv-renderer" makes a late
  // ready answer find no renderer to call.
  ~Page() {
    if (view) {
      g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
      g_object_set_data(G_OBJECT(view), "qnv-renderer", nullptr);
      webkit_web_view_stop_loading(view);
      g_object_unref(view);
    }
  }
};

// The state of one render() call. The callbacks share it, so it lives until the last of them lets
// go.
struct DiagramRenderer::Job {
  std::vector<core_api::DiagramSource> sources;
  // Index of the chart in hand. Each outcome, whether cached, drawn, failed or timed out, moves it
  // on by exactly one before next() runs again.
  std::size_t at = 0;
  std::vector<core_api::RenderedDiagram> drawn;
  Done done;
  // The chart being drawn: its page call's answer counts only while this is the call.
  std::uint64_t call = 0;
  // The timeout of the current call. Resetting it cancels the timeout, which the answer does
  // before it moves on.
  runtime::Registration bound;
};

DiagramRenderer::DiagramRenderer(Services services, std::string cache_folder)
    : s_(services), cache_folder_(std::move(cache_folder)) {}

DiagramRenderer::~DiagramRenderer() {
  *alive_ = false;
  page_.reset();
}

std::string DiagramRenderer::default_cache_folder() {
  gchar* path = g_build_filename(g_get_user_cache_dir(), "quarnel-studio", "diagrams", nullptr);
  std::string out = path;
  g_free(path);
  return out;
}

// Accepts exactly the export page's address: scheme, host and path must match, and a query or a
// fragment is refused. The parts compared belong to `parsed`, so it is released only after the
// comparison.
bool DiagramRenderer::allows(std::string_view uri) {
  if (uri.empty()) return false;
  GUri* parsed = g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return false;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  const char* path = g_uri_get_path(parsed);
  const bool ok = scheme && host && path && page_bridge::preview_scheme::scheme == scheme &&
                  page_bridge::preview_scheme::host == host && kExportPath == path &&
                  !g_uri_get_query(parsed) && !g_uri_get_fragment(parsed);
  g_uri_unref(parsed);
  return ok;
}

// `done` gets the charts that could be drawn, in the order of the sources. A failed chart leaves
// no gap, so the result may be shorter than the input and is matched by hash, not by index. If all
// charts are cached or the list is empty, `done` runs before this returns.
void DiagramRenderer::render(std::vector<core_api::DiagramSource> sources, Done done) {
  auto job = std::make_shared<Job>();
  job->sources = std::move(sources);
  job->done = std::move(done);
  next(job);
}

void DiagramRenderer::next(const std::shared_ptr<Job>& job) {
  // Cached charts are taken in a loop; only a miss waits for the page.
  while (job->at < job->sources.size()) {
    const auto& source = job->sources[job->at];
    auto cached = s_.core.read_cached_diagram(cache_folder_, source.hash);
    // draw() calls next() again once this chart is settled, so the loop has to stop here.
    if (!cached) {
      draw(job);
      return;
    }
    job->drawn.push_back(std::move(*cached));
    ++job->at;
  }
  job->bound.reset();
  // Taking `done` out of the job first means it can run at most once and that the job no longer
  // holds what it captured.
  if (auto done = std::exchange(job->done, nullptr)) done(std::move(job->drawn));
}

void DiagramRenderer::draw(const std::shared_ptr<Job>& job) {
  std::weak_ptr<bool> alive = alive_;
  // This may run at once or much later, so the weak token is checked before `this` is touched.
  when_loaded([this, alive, job] {
    if (alive.expired()) return;
    auto skip = [this, job] {
      ++job->at;
      next(job);
    };
    // drop_page() also runs the waiters, with the page already gone. Their charts are then left
    // out instead of waiting again.
    if (!page_ || !page_->view) return skip();
    // Each attempt gets its own number. If call 3 times out, the counter goes to 4, and a late
    // answer that carries 3 no longer matches.
    const std::uint64_t call = ++job->call;
    // A chart that never settles is left out, and the page it may have wedged is made anew.
    job->bound = s_.main.schedule_after(bound_, [this, alive, job, call] {
      if (alive.expired() || job->call != call) return;
      // Raised before the page is dropped, so an answer to the abandoned call cannot move the job
      // on a second time.
      ++job->call;
      drop_page();
      ++job->at;
      next(job);
    });
    const auto& source = job->sources[job->at];
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&args, "{sv}", "source", g_variant_new_string(source.source.c_str()));
    g_variant_builder_add(&args, "{sv}", "kind", g_variant_new_string(source.kind.c_str()));
    // Travels through the C callback as a raw pointer. The callback takes it into a unique_ptr on
    // entry, so it is freed on each way out.
    struct Call {
      DiagramRenderer* self;
      std::weak_ptr<bool> alive;
      std::shared_ptr<Job> job;
      std::uint64_t call;
    };
    webkit_web_view_call_async_javascript_function(
        page_->view, kRenderScript, -1, g_variant_builder_end(&args), nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Call> c(static_cast<Call*>(data));
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(view), result, nullptr);
          // `self` may be used only after this check. The value is still ours to release even when
          // the answer is ignored.
          if (c->alive.expired() || c->job->call != c->call) {
            if (value) g_object_unref(value);
            return;
          }
          c->job->bound.reset();
          // A script that threw gives a null value, which diagram_reply turns into no chart.
          // Nothing is cached then, so a later render tries the chart again.
          if (auto drawn = diagram_reply(value, c->job->sources[c->job->at])) {
            // The cache is written before the chart is moved into the job, as the move empties it.
            c->self->s_.core.write_cached_diagram(c->self->cache_folder_, *drawn);
            c->job->drawn.push_back(std::move(*drawn));
          }
          if (value) g_object_unref(value);
          ++c->job->at;
          c->self->next(c->job);
        },
        new Call{this, alive, job, call});
  });
}

// Runs `then` at once when the page is ready. Otherwise it queues it, and the first caller also
// creates the page and starts its load.
void DiagramRenderer::when_loaded(std::function<void()> then) {
  if (page_ && page_->loaded) {
    then();
    return;
  }
  if (!page_) {
    page_ = std::make_unique<Page>();
    PreviewHandlerConfig config;
    config.core = &s_.core;  // no granted folders, no document folder, no remote image
    page_->handler = std::make_shared<PreviewSchemeHandler>(s_.main, s_.pool, std::move(config));
    page_->view = preview_web_configuration::make(s_.context, page_->handler);
    ++views_made_;
    g_signal_connect(
        page_->view, "decide-policy",
        G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer) -> gboolean {
          // Other decisions, such as those on responses, are left to WebKit's default handling.
          if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
              type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
          auto* action = webkit_navigation_policy_decision_get_navigation_action(
              WEBKIT_NAVIGATION_POLICY_DECISION(decision));
          const char* uri =
              webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
          // The page may navigate only to its own address, and a request for a new window is
          // refused whatever its address.
          if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && allows(uri ? uri : ""))
            webkit_policy_decision_use(decision);
          else
            webkit_policy_decision_ignore(decision);
          return TRUE;
        }),
        page_.get());
    struct Loaded {
      static void changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        if (event != WEBKIT_LOAD_FINISHED) return;
        auto* page = static_cast<Page*>(data);
        webkit_web_view_call_async_javascript_function(
            view, kReadyScript, -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer d) {
              // The script's answer is not read. After at most 200 waits of 25 ms, about 5
              // seconds, the page counts as loaded either way, and if the function is still absent
              // the render call fails and its chart is left out.
              if (JSCValue* v = webkit_web_view_call_async_javascript_function_finish(
                      WEBKIT_WEB_VIEW(source), result, nullptr))
                g_object_unref(v);
              // The renderer is looked up on the view and not captured, because ~Page clears this
              // entry. The Page pointer is passed on only to be compared.
              auto* self = static_cast<DiagramRenderer*>(g_object_get_data(source, "qnv-renderer"));
              if (self) self->finish_loading(static_cast<Page*>(d));
            },
            page);
      }
    };
    g_object_set_data(G_OBJECT(page_->view), "qnv-renderer", this);
    g_signal_connect(page_->view, "load-changed", G_CALLBACK(&Loaded::changed), page_.get());
    const std::string url = export_url();
    webkit_web_view_load_uri(page_->view, url.c_str());
  }
  page_->waiting.push_back(std::move(then));
}

void DiagramRenderer::finish_loading(const Page* page) {
  // A page dropped meanwhile has no one waiting on it any more.
  if (!page_ || page_.get() != page || page_->loaded) return;
  page_->loaded = true;
  // The list is taken out before it is run, since a waiter may call back into when_loaded() or
  // have the page dropped.
  auto waiting = std::exchange(page_->waiting, {});
  for (auto& w : waiting) w();
}

// The waiters are taken out before the page that holds them is destroyed, and run after it, when
// they find no page.
void DiagramRenderer::drop_page() {
  if (!page_) return;
  auto waiting = std::exchange(page_->waiting, {});
  page_.reset();
  for (auto& w : waiting) w();
}

}  // namespace quarnel::app::webkit
