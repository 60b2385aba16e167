// The mockup viewers share one web context, whose "qnmock" scheme answers each viewer's
// token from that viewer's folder, and one store of compiled content rules in the cache
// folder: the list that blocks every web load is kept across launches, the lists a viewer
// compiles for the hosts it allowed are removed from the store as soon as they are in use.

#include "quarnel/app/mockup_viewer.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string_view>
#include <utility>

#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/mockup_content.hpp"
#include "quarnel/app/url.hpp"
#include "quarnel/util/fsutil.hpp"
#include "scheme_response.hpp"

namespace quarnel::app::webkit {

namespace mockup = page_bridge::mockup;

namespace {

// The kept list is found by this name alone, without a look at its rules. If the rules for no
// allowed hosts change, the name has to change too, or the old list stays in use.
constexpr const char* kBlockAll = "qnmock-block-all";
// A file larger than this is answered as missing rather than read into memory whole.
constexpr std::uint64_t kMaxFileBytes = 256ull * 1024 * 1024;

// What the scheme answers for one token: the folder, and the hosts allowed when a request
// starts (a request keeps the policy it started with).
struct Served {
  std::string folder;
  std::set<std::string> allowed;
};

// Maps each living viewer's token to what it serves. The constructor adds the entry and the
// destructor erases it. It has no lock, so it must be used on the main thread only.
std::map<std::string, Served>& served() {
  static std::map<std::string, Served> tokens;
  return tokens;
}

std::string token_of(std::string_view uri) {
  const std::string prefix = std::string(mockup::kScheme) + "://";
  if (!uri.starts_with(prefix)) return {};
  uri.remove_prefix(prefix.size());
  return std::string(uri.substr(0, uri.find_first_of("/?#")));
}

// One request on its way. It holds its own copy of the viewer's entry, so the worker thread does
// not read the shared map and the viewer may go away meanwhile.
struct Read {
  WebKitURISchemeRequest* request;
  std::string uri;
  Served served;
  std::string policy;
  std::optional<std::string> file;
  std::string bytes;
};

// `file` decides the answer: unset means 404, while an empty file is still a success with no
// bytes. The policy is sent in both cases.
void answer(Read& read) {
  if (!read.file) {
    scheme_response::status(read.request, read.policy, 404);
    return;
  }
  // The content type follows the name of the resolved file, not the spelling in the address.
  const std::string name = std::filesystem::path(*read.file).filename().string();
  scheme_response::ok(read.request, read.policy, std::string(mockup::content_type(name)),
                      std::move(read.bytes));
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
  const char* raw = webkit_uri_scheme_request_get_uri(request);
  auto* read = new Read{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                        raw ? raw : "qnmock://x",
                        {},
                        {},
                        std::nullopt,
                        {}};
  const auto found = served().find(token_of(read->uri));
  if (found != served().end()) read->served = found->second;
  read->policy = mockup::content_security_policy(read->served.allowed);
  // An unknown token, such as that of a closed viewer, is answered here without a thread. No task
  // owns `read` on this path, so it is released by hand.
  if (found == served().end()) {
    answer(*read);
    g_object_unref(read->request);
    delete read;
    return;
  }
  // Resolving the links and reading the file block: off the main thread.
  GTask* task = g_task_new(
      nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer) {
        // Runs back on the main thread, where WebKit must be called. The task still owns `r` and
        // frees it through the function given to g_task_set_task_data, so it must not be deleted
        // here.
        auto* r = static_cast<Read*>(g_task_get_task_data(G_TASK(result)));
        answer(*r);
      },
      nullptr);
  g_task_set_task_data(
      task, read, +[](gpointer data) {
        auto* r = static_cast<Read*>(data);
        g_object_unref(r->request);
        delete r;
      });
  g_task_run_in_thread(
      task, +[](GTask* t, gpointer, gpointer data, GCancellable*) {
        // The worker fills in `file` and `bytes` and leaves the WebKit request alone. The main
        // thread reads them only after the task has returned.
        auto* r = static_cast<Read*>(data);
        const std::string token = token_of(r->uri);
        r->file = mockup::resolve(r->uri, r->served.folder, token);
        if (r->file) {
          if (auto bytes = util::fsutil::read_limited(*r->file, kMaxFileBytes))
            r->bytes = std::move(*bytes);
          else
            r->file.reset();
        }
        // The boolean only ends the task; the real outcome is in `file`.
        g_task_return_boolean(t, TRUE);
      });
  // The running task keeps its own reference, so ours can go at once.
  g_object_unref(task);
}

// Made on first use and kept for the life of the process. The scheme is registered once per
// context, which is why on_request needs the token to tell the viewers apart.
WebKitWebContext* mockup_context() {
  static WebKitWebContext* context = [] {
    WebKitWebContext* made = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(made, std::string(mockup::kScheme).c_str(), on_request,
                                           nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(made);
    webkit_security_manager_register_uri_scheme_as_secure(security,
                                                          std::string(mockup::kScheme).c_str());
    return made;
  }();
  return context;
}

WebKitUserContentFilterStore* filter_store() {
  static WebKitUserContentFilterStore* store = [] {
    char* folder =
        g_build_filename(g_get_user_cache_dir(), "quarnel-studio", "mockup-filters", nullptr);
    WebKitUserContentFilterStore* made = webkit_user_content_filter_store_new(folder);
    g_free(folder);
    return made;
  }();
  return store;
}

// Lists of earlier viewers left in the store by a crash go, once per process.
void purge_stale_lists() {
  static bool purged = false;
  if (purged) return;
  // Set before the names are fetched, so a second viewer loading meanwhile does not start another
  // purge.
  purged = true;
  webkit_user_content_filter_store_fetch_identifiers(
      filter_store(), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        gchar** ids = webkit_user_content_filter_store_fetch_identifiers_finish(
            WEBKIT_USER_CONTENT_FILTER_STORE(source), result);
        for (gchar** id = ids; id && *id; ++id) {
          const std::string_view name = *id;
          // The kept list shares the "qnmock-" prefix with the temporary ones, so it has to be
          // excepted by its full name.
          if (!name.starts_with("qnmock-") || name == kBlockAll) continue;
          webkit_user_content_filter_store_remove(
              WEBKIT_USER_CONTENT_FILTER_STORE(source), *id, nullptr,
              +[](GObject* s, GAsyncResult* r, gpointer) {
                webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(s),
                                                               r, nullptr);
              },
              nullptr);
        }
        g_strfreev(ids);
      },
      nullptr);
}

// The unsigned char parameter matters: std::tolower is undefined for the negative values that a
// plain char may hold.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

// Shared between the viewer and its pending callbacks. Callbacks that finish later hold it weakly
// and test both that it still exists and that `viewer` is set before they use either pointer.
struct MockupViewer::State {
  MockupViewer* viewer = nullptr;  // none once the viewer is gone
  WebKitWebView* view = nullptr;   // a reference of ours
  // Monotonic time in microseconds of the first finished load, or 0 before it.
  std::int64_t loaded_at = 0;
};

namespace {

using State = MockupViewer::State;

// Compiles `json` under `id` and hands over the list, or none.
void compile(const std::string& id, const std::string& json,
             std::function<void(WebKitUserContentFilter*)> done) {
  // g_bytes_new copies the text, so `json` need not outlive this call although the compile ends
  // later.
  GBytes* rules = g_bytes_new(json.data(), json.size());
  webkit_user_content_filter_store_save(
      filter_store(), id.c_str(), rules, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(WebKitUserContentFilter*)>> then(
            static_cast<std::function<void(WebKitUserContentFilter*)>*>(data));
        // The list is null on failure. Otherwise its reference passes to the callback, which must
        // release it.
        WebKitUserContentFilter* list = webkit_user_content_filter_store_save_finish(
            WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr);
        (*then)(list);
      },
      new std::function<void(WebKitUserContentFilter*)>(std::move(done)));
  g_bytes_unref(rules);
}

// Leaves `list` as the one filter in force. The old filters are removed only when the new one is
// in hand, so a failed compile leaves the earlier rules working. The manager takes its own
// reference, and the caller still releases its own.
void install(WebKitWebView* view, WebKitUserContentFilter* list) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_remove_all_filters(content);
  webkit_user_content_manager_add_filter(content, list);
}

// Decides where the view may go. Returning TRUE on each path tells WebKit that the decision was
// made here and that its default must not run.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* state = static_cast<State*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Without an address or a living viewer there is nothing to compare with, so the request is
  // refused.
  if (!raw || !state->viewer) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  const std::string_view uri = raw;
  const auto colon = uri.find(':');
  // An address without a colon gives an empty scheme, which matches none of the cases below and is
  // refused.
  const std::string scheme =
      colon == std::string_view::npos ? std::string() : std::string(uri.substr(0, colon));
  // Another page of the mockup opens in place; a frame of its own may be blank.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && scheme == mockup::kScheme &&
      token_of(uri) == state->viewer->token()) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && scheme == "about") {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  // Only a link the reader clicked asks; a script's navigation is refused without a word.
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
    return TRUE;
  // A clicked web link is refused in the view and handed to the viewer, which tells its owner.
  // Links of other schemes, such as mailto, are dropped.
  if (scheme == "http" || scheme == "https") state->viewer->link_clicked(std::string(uri));
  return TRUE;
}

}  // namespace

MockupViewer::MockupViewer(std::string folder, std::string page, Changed changed)
    : folder_(std::move(folder)),
      page_(std::move(page)),
      changed_(std::move(changed)),
      state_(std::make_shared<State>()) {
  state_->viewer = this;
  made_at_ = g_get_monotonic_time();
  char* uuid = g_uuid_string_random();
  // The token takes the host's place in the mockup's addresses and is compared byte for byte, so
  // it is kept in one case.
  token_ = lower(uuid);
  g_free(uuid);
  // Entered before anything is loaded, as on_request answers an unknown token with 404. No host is
  // allowed at first.
  served()[token_] = Served{folder_, {}};

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_webrtc(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  // An ephemeral session keeps cookies and site storage in memory, so a mockup leaves none on
  // disk.
  WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Runs in all frames and before the page's own scripts. It uses the default script world, and
  // the handler below is registered in the same one, without which the script could not reach it.
  // The page can post there too, so host_reported() checks the text.
  WebKitUserScript* report = webkit_user_script_new(
      std::string(mockup::host_report_script()).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, report);
  webkit_user_script_unref(report);
  const std::string handler = std::string(mockup::kHostsHandler);
  webkit_user_content_manager_register_script_message_handler(content, handler.c_str(), nullptr);
  g_signal_connect(content, ("script-message-received::" + handler).c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, gpointer data) {
                     auto* state = static_cast<State*>(data);
                     if (!state->viewer || !jsc_value_is_string(value)) return;
                     char* text = jsc_value_to_string(value);
                     const std::string posted = text ? text : "";
                     g_free(text);
                     state->viewer->host_reported(posted);
                   }),
                   state_.get());
  // A new widget starts with a floating reference. Sinking it makes this one ours, so the view
  // outlives removal from its container and lasts until the destructor.
  state_->view = WEBKIT_WEB_VIEW(g_object_ref_sink(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", mockup_context(), "network-session",
                   session, "settings", settings, "user-content-manager", content, nullptr)));
  // The view holds its own references to these three by now.
  g_object_unref(settings);
  g_object_unref(session);
  g_object_unref(content);
  g_signal_connect(state_->view, "decide-policy", G_CALLBACK(on_decide_policy), state_.get());
  g_signal_connect(state_->view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* state = static_cast<State*>(data);
                     // Only the first finish is recorded, so a later reload or another page does
                     // not change the time.
                     if (event == WEBKIT_LOAD_FINISHED && !state->loaded_at)
                       state->loaded_at = g_get_monotonic_time();
                   }),
                   state_.get());
  // The page opens no windows: a link aimed at one is decided as a navigation above.
  g_signal_connect(state_->view, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);
  g_signal_connect(state_->view, "permission-request",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
                     // Each permission request is refused, and TRUE keeps WebKit's default handler
                     // from running.
                     webkit_permission_request_deny(request);
                     return TRUE;
                   }),
                   nullptr);
}

// `viewer` is cleared first, so a callback that still reaches the state sees that the viewer is
// gone. The handlers hold a raw pointer to the state and must be disconnected before it is freed.
// The content manager is fetched through the view, so the view's reference goes last.
MockupViewer::~MockupViewer() {
  state_->viewer = nullptr;
  served().erase(token_);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(state_->view);
  g_signal_handlers_disconnect_by_data(content, state_.get());
  g_signal_handlers_disconnect_by_data(state_->view, state_.get());
  webkit_web_view_stop_loading(state_->view);
  g_object_unref(state_->view);
}

// The pointer is lent: the viewer releases its reference when destroyed, so a caller that needs
// the widget longer must take its own.
GtkWidget* MockupViewer::widget() const { return GTK_WIDGET(state_->view); }
WebKitWebView* MockupViewer::web_view() const { return state_->view; }
std::int64_t MockupViewer::loaded_at() const { return state_->loaded_at; }

// Builds the page's address from its path relative to the folder, or gives none if a path cannot
// be resolved or the page has no path relative to the folder.
std::optional<std::string> MockupViewer::page_url() const {
  const auto p = files::CanonicalPath::strict(files::Url::file(page_));
  const auto f = files::CanonicalPath::strict(files::Url::directory(folder_));
  if (!p || !f) return std::nullopt;
  std::string folder = *f;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const auto relative = files::CanonicalPath::relative(*p, folder);
  if (!relative) return std::nullopt;
  // Slashes stay and the rest is escaped, also letters outside ASCII: "a b/é.html" becomes
  // "a%20b/%C3%A9.html".
  char* escaped = g_uri_escape_string(relative->c_str(), "/", FALSE);
  std::string out = std::string(mockup::kScheme) + "://" + token_ + "/" + escaped;
  g_free(escaped);
  return out;
}

// Works once; later calls do nothing. The page is loaded only after the rules are in force, since
// it could otherwise reach the web first. If the rules fail, nothing is loaded and the owner is
// told through `failed_`.
void MockupViewer::load() {
  if (loaded_) return;
  loaded_ = true;
  purge_stale_lists();
  // The rules arrive later, perhaps after the viewer is destroyed, so the callback holds the state
  // weakly and not `this`.
  std::weak_ptr<State> weak = state_;
  install_rules([weak](bool ok) {
    auto state = weak.lock();
    if (!state || !state->viewer) return;
    MockupViewer& self = *state->viewer;
    if (!ok) {
      self.failed_ = true;
      self.notify();
      return;
    }
    if (auto url = self.page_url()) webkit_web_view_load_uri(state->view, url->c_str());
  });
}

// Puts the rules for the current `allowed_` in force and then calls `done` with whether it worked.
// With no host allowed, the kept list is loaded from the store; otherwise a list is compiled for
// this viewer. `done` is not called once the viewer is gone.
void MockupViewer::install_rules(std::function<void(bool)> done) {
  std::weak_ptr<State> weak = state_;
  if (allowed_.empty()) {
    struct Pending {
      std::weak_ptr<State> weak;
      std::function<void(bool)> done;
    };
    webkit_user_content_filter_store_load(
        filter_store(), kBlockAll, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Pending> p(static_cast<Pending*>(data));
          WebKitUserContentFilter* stored = webkit_user_content_filter_store_load_finish(
              WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr);
          // Shared by both ways of getting the list. Our reference is released even if the viewer
          // has gone, as the manager took its own when the list was installed.
          auto finish = [weak = p->weak, done = std::move(p->done)](WebKitUserContentFilter* list) {
            auto state = weak.lock();
            if (state && state->viewer && list) install(state->view, list);
            if (list) webkit_user_content_filter_unref(list);
            if (state && state->viewer) done(list != nullptr);
          };
          // A list missing or unreadable is compiled again.
          if (stored)
            finish(stored);
          else
            compile(kBlockAll, mockup::rules_json({}), std::move(finish));
        },
        new Pending{weak, std::move(done)});
    return;
  }
  // Each compile gets a name of its own, ending in "-1", then "-2", so removing one list from the
  // store cannot hit a later one.
  ++generation_;
  const std::string id = "qnmock-" + token_ + "-" + std::to_string(generation_);
  compile(id, mockup::rules_json(allowed_),
          [weak, id, done = std::move(done)](WebKitUserContentFilter* list) {
            // In use by the view, the compiled list need not stay in the store.
            if (list)
              webkit_user_content_filter_store_remove(
                  filter_store(), id.c_str(), nullptr,
                  +[](GObject* s, GAsyncResult* r, gpointer) {
                    webkit_user_content_filter_store_remove_finish(
                        WEBKIT_USER_CONTENT_FILTER_STORE(s), r, nullptr);
                  },
                  nullptr);
            auto state = weak.lock();
            if (state && state->viewer && list) install(state->view, list);
            if (list) webkit_user_content_filter_unref(list);
            if (state && state->viewer) done(list != nullptr);
          });
}

// Allows all hosts blocked so far in one step and then reloads. The page's policy and the content
// rules both have to let a host through, so both are renewed.
void MockupViewer::allow_blocked() {
  allowed_.insert(blocked_.begin(), blocked_.end());
  blocked_.clear();
  // Requests that start from now on get the wider policy; those under way keep the copy they took.
  served()[token_].allowed = allowed_;
  notify();
  std::weak_ptr<State> weak = state_;
  install_rules([weak](bool ok) {
    auto state = weak.lock();
    if (!state || !state->viewer) return;
    if (!ok) {
      // The rules before stay in force: the hosts just allowed stay blocked.
      state->viewer->failed_ = true;
      state->viewer->notify();
      return;
    }
    // The reload waits for the new rules, since the old ones would block the same hosts again.
    webkit_web_view_reload(state->view);
  });
}

// Runs `body` as the body of an async function, so it may use `await` and hands back its result
// with `return`. `done` gets that result as JSON, or false and an error message. It is called
// without a check that the viewer still lives, so it must not count on that.
void MockupViewer::run_script(const std::string& body,
                              std::function<void(bool ok, std::string json)> done) {
  webkit_web_view_call_async_javascript_function(
      state_->view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(bool, std::string)>> then(
            static_cast<std::function<void(bool, std::string)>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          (*then)(false, error && error->message ? error->message : "the script failed");
          if (error) g_error_free(error);
          return;
        }
        // `undefined` has no JSON form and is reported as "null", the same as a script that
        // returns null.
        char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
        (*then)(true, json ? json : "null");
        g_free(json);
        g_object_unref(value);
      },
      new std::function<void(bool, std::string)>(std::move(done)));
}

// Adds a host to the blocked list and tells the owner only when the list has changed. Text that
// accept_host rejects, hosts already allowed and repeats are ignored, and so are new hosts once
// the list holds kMaxBlockedHosts.
void MockupViewer::host_reported(const std::string& posted) {
  const auto host = mockup::accept_host(posted);
  if (!host || allowed_.contains(*host)) return;
  if (std::find(blocked_.begin(), blocked_.end(), *host) != blocked_.end()) return;
  if (blocked_.size() >= kMaxBlockedHosts) return;
  blocked_.push_back(*host);
  notify();
}

// Keeps only the latest link: a second click replaces a link that was not yet cleared.
void MockupViewer::link_clicked(const std::string& uri) {
  leaving_ = uri;
  notify();
}

void MockupViewer::clear_leaving_link() {
  // Without a link there is no change, so the owner is not called for nothing.
  if (!leaving_) return;
  leaving_.reset();
  notify();
}

void MockupViewer::notify() {
  if (changed_) changed_();
}

// Goes by the last extension in any case: "Home.HTM" counts, "page.html.bak" does not. A file
// named just ".html" does not count either, because std::filesystem sees no extension in it.
bool is_mockup(const std::string& path) {
  const std::string ext = lower(std::filesystem::path(path).extension().string());
  return ext == ".html" || ext == ".htm";
}

}  // namespace quarnel::app::webkit
