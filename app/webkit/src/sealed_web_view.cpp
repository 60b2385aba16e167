// The sealed web view: one compiled content filter per process, shared by every view, and a
// policy that lets the view show its own page and nothing else.

#include "quarnel/app/sealed_web_view.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel::app::webkit {

namespace {

constexpr const char* kFilterId = "quarnel-data-only";
// The order matters: the first rule blocks every address, and the second lifts the rules before it
// for addresses that start with data:. An embedded picture therefore loads while one on a web
// server is blocked. Any change to this text also changes the name made by filter_id().
constexpr const char* kRules =
    R"([{"trigger":{"url-filter":".*"},"action":{"type":"block"}},)"
    R"({"trigger":{"url-filter":"^data:"},"action":{"type":"ignore-previous-rules"}}])";

// The compiled filter, or why there is none, and who waits for it.
struct Filter {
  // True once the outcome is known, good or bad; callers are then run at once instead of being
  // queued.
  bool done = false;
  WebKitUserContentFilter* filter = nullptr;  // held for the process's life
  std::string error;
  std::vector<std::function<void()>> waiting;
};

Filter& filter() {
  static Filter f;
  return f;
}

// Both ways to a filter, loading and compiling, end here. It takes over the error and frees it
// once the text is copied; the filter is never released.
void filter_done(WebKitUserContentFilter* compiled, GError* error) {
  Filter& f = filter();
  f.filter = compiled;
  if (!f.filter) f.error = error ? error->message : "the content filter could not be compiled";
  if (error) g_error_free(error);
  f.done = true;
  // The flag is set and the list moved out before any callback runs, so a callback that creates
  // another view gets the outcome at once and cannot change the vector being walked.
  auto waiting = std::move(f.waiting);
  for (auto& w : waiting) w();
}

// The store keeps compiled filters under a name; a name of its own for each set of rules
// means a filter found there was compiled from these rules, and a start of the program
// only loads it.
std::string filter_id() {
  char* sum = g_compute_checksum_for_string(G_CHECKSUM_SHA256, kRules, -1);
  std::string id = std::string(kFilterId) + "-" + std::string(sum).substr(0, 16);
  g_free(sum);
  return id;
}

// Compiles the rules into the store, replacing what it held under the name.
void compile_filter(WebKitUserContentFilterStore* store) {
  // The bytes refer to kRules without a copy, which works because the literal lasts as long as the
  // program. The size leaves out the terminating null.
  GBytes* rules = g_bytes_new_static(kRules, std::string_view(kRules).size());
  webkit_user_content_filter_store_save(
      store, filter_id().c_str(), rules, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        WebKitUserContentFilter* compiled = webkit_user_content_filter_store_save_finish(
            WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
        filter_done(compiled, error);
        // Drops the reference made when the store was created, handed on by the load callback.
        g_object_unref(source);
      },
      nullptr);
  g_bytes_unref(rules);
}

// May run the callback before returning or long after, so callers must be ready for both. The
// caller that finds the list empty starts the load; later ones just join the list, which keeps it
// to one load per process.
void when_filter_ready(std::function<void()> then) {
  Filter& f = filter();
  if (f.done) {
    then();
    return;
  }
  const bool first = f.waiting.empty();
  f.waiting.push_back(std::move(then));
  if (!first) return;
  char* folder =
      g_build_filename(g_get_user_cache_dir(), "quarnel-studio", "content-filters", nullptr);
  WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder);
  g_free(folder);
  webkit_user_content_filter_store_load(
      store, filter_id().c_str(), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        auto* opened = WEBKIT_USER_CONTENT_FILTER_STORE(source);
        // The load error is not asked for: whatever the reason, having no stored filter leads to
        // compiling the rules.
        WebKitUserContentFilter* stored =
            webkit_user_content_filter_store_load_finish(opened, result, nullptr);
        if (stored) {
          filter_done(stored, nullptr);
          g_object_unref(opened);
          return;
        }
        compile_filter(opened);  // takes the store's reference
      },
      nullptr);
}

bool is_web_link(std::string_view uri) {
  return uri.starts_with("http://") || uri.starts_with("https://") || uri.starts_with("mailto:");
}

}  // namespace

// Held by shared_ptr so that the filter callback can keep a weak reference; the signal handlers
// get a plain pointer, which the destructor disconnects.
struct SealedWebView::State {
  Handlers handlers;
  WebKitWebView* view = nullptr;  // a reference of ours
  std::optional<std::string> pending;
  bool filtered = false;
  bool failed = false;
  bool loading_own = false;  // the next navigation is the page given

  // Called when a page arrives and when the filter does, and goes on only with both, so no page is
  // loaded unfiltered. Of several pages given before the filter is ready, the last is loaded.
  void load() {
    if (!pending || !filtered) return;
    // Set before the load so that on_decide_policy knows the navigation as ours; with a null base
    // address it is about:blank.
    loading_own = true;
    webkit_web_view_load_html(view, pending->c_str(), nullptr);
    pending.reset();
  }
};

namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* state = static_cast<SealedWebView::State*>(data);
  // Responses are settled first because their decision is not a navigation decision, which the
  // cast below requires.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view uri = raw ? raw : "";
  // The flag is good for one navigation: once it is cleared, a later plain about:blank is refused.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && state->loading_own &&
      uri == "about:blank") {
    state->loading_own = false;
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Within the page: footnotes and headings.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri.starts_with("about:blank#")) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Everything else is refused, new windows included. A clicked web link then goes to the handler;
  // the same link without a user gesture goes nowhere.
  webkit_policy_decision_ignore(decision);
  if (is_web_link(uri) && webkit_navigation_action_is_user_gesture(action) &&
      state->handlers.web_link)
    state->handlers.web_link(std::string(uri));
  return TRUE;
}

}  // namespace

SealedWebView::SealedWebView(Handlers handlers) : state_(std::make_shared<State>()) {
  state_->handlers = std::move(handlers);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, FALSE);
  webkit_settings_set_enable_javascript_markup(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_html5_local_storage(settings, FALSE);
  webkit_settings_set_enable_html5_database(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  webkit_settings_set_enable_dns_prefetching(settings, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // A new widget's reference is floating; sinking it makes it ours, so the view lasts until the
  // destructor even if it leaves its container.
  state_->view = WEBKIT_WEB_VIEW(g_object_ref_sink(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "settings", settings,
                   "user-content-manager", content, "editable", FALSE, nullptr)));
  g_object_unref(settings);
  g_object_unref(session);
  g_object_unref(content);
  g_signal_connect(state_->view, "decide-policy", G_CALLBACK(on_decide_policy), state_.get());
  g_signal_connect(state_->view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* state = static_cast<State*>(data);
                     if (event == WEBKIT_LOAD_FINISHED && state->handlers.loaded)
                       state->handlers.loaded();
                   }),
                   state_.get());

  // The filter may come after this object is gone, hence the weak pointer. It may also be there
  // already, and then the callback, with handlers.failed, runs inside this constructor, so the
  // view and handlers have to be set before this point.
  std::weak_ptr<State> weak = state_;
  when_filter_ready([weak] {
    auto state = weak.lock();
    if (!state) return;
    const Filter& f = filter();
    if (!f.filter) {
      // Without a filter the view stays empty for good: show_html returns early from now on.
      state->failed = true;
      state->pending.reset();
      if (state->handlers.failed) state->handlers.failed(f.error);
      return;
    }
    webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(state->view),
                                           f.filter);
    state->filtered = true;
    state->load();
  });
}

SealedWebView::~SealedWebView() {
  // Done before the release, since a container may keep the widget alive after the state is gone.
  g_signal_handlers_disconnect_by_data(state_->view, state_.get());
  g_object_unref(state_->view);
}

GtkWidget* SealedWebView::widget() const { return GTK_WIDGET(state_->view); }

void SealedWebView::show_html(std::string html) {
  if (state_->failed) return;
  state_->pending = std::move(html);
  state_->load();
}

}  // namespace quarnel::app::webkit
