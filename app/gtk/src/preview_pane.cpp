#include "quarnel/app/preview_pane.hpp"

#include <webkit/webkit.h>

#include <fmt/format.h>

#include "quarnel/app/log.hpp"

namespace quarnel::app {

namespace {

// The document's own scripts never run (markup scripts are off) and it loads nothing
// from outside; scripts the application runs through the view's API are not affected.
constexpr const char* kPolicy = "default-src 'none'; img-src data:; style-src 'unsafe-inline'";

constexpr const char* kStyle = R"(
:root { color-scheme: light dark; }
body { font: 16px/1.55 system-ui, sans-serif; max-width: 46em; margin: 2em auto; padding: 0 1.5em; }
pre, code { font-family: monospace; }
table { border-collapse: collapse; } th, td { border: 1px solid #8884; padding: .3em .6em; }
.qnv-front-matter { display: none; }
.qnv-changed { box-shadow: -6px 0 0 0 #3584e4; }
)";

std::string page_html(const std::string& body) {
    return fmt::format(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"{}\"><style>{}</style></head>"
        "<body>{}</body></html>",
        kPolicy, kStyle, body);
}

std::string marks_script(const std::vector<BlockChange>& changes) {
    std::string ranges = "[";
    for (const auto& c : changes) {
        if (c.kind == BlockChangeKind::removed) continue;
        if (ranges.size() > 1) ranges += ',';
        ranges += fmt::format("[{},{}]", c.start_line, c.end_line);
    }
    ranges += "]";
    // Marks the top-level blocks whose source lines meet a changed range.
    return fmt::format(R"((function(r){{let n=0;for(const el of document.body.children){{
const p=/^(\d+):\d+-(\d+):/.exec(el.getAttribute('data-sourcepos')||'');if(!p)continue;
const a=+p[1],b=Math.max(+p[2],a);if(r.some(([s,e])=>s<=b&&a<=Math.max(e,s))){{el.classList.add('qnv-changed');n++;}}}}
return n;}})({}))",
                       ranges);
}

}  // namespace

PreviewPane::PreviewPane() {
    WebKitSettings* settings = webkit_settings_new();
    g_object_set(settings, "enable-javascript-markup", FALSE, "javascript-can-open-windows-automatically", FALSE,
                 "enable-back-forward-navigation-gestures", FALSE, "enable-developer-extras", FALSE,
                 "enable-html5-local-storage", FALSE, "enable-webaudio", FALSE, "enable-webgl", FALSE,
                 "enable-media-stream", FALSE, "enable-webrtc", FALSE, nullptr);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_ref_sink(view_);
    gtk_widget_set_hexpand(GTK_WIDGET(view_), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(view_), TRUE);
    wrapper_ = Glib::wrap(GTK_WIDGET(view_));

    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    WebKitFindController* finder = webkit_web_view_get_find_controller(view_);
    g_signal_connect(finder, "counted-matches", G_CALLBACK(on_counted), this);
    g_signal_connect(finder, "found-text", G_CALLBACK(on_found), this);
    g_signal_connect(finder, "failed-to-find-text", G_CALLBACK(on_failed), this);
}

PreviewPane::~PreviewPane() {
    *alive_ = false;
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_find_controller(view_), this);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
}

Gtk::Widget& PreviewPane::widget() { return *wrapper_; }

void PreviewPane::show(const std::string& html, const std::vector<BlockChange>& changes) {
    html_ = html;
    changes_ = changes;
    loading_ = true;
    webkit_web_view_load_html(view_, page_html(html_).c_str(), "about:blank");
}

void PreviewPane::set_zoom(double zoom) { webkit_web_view_set_zoom_level(view_, zoom); }

void PreviewPane::apply_marks() {
    if (changes_.empty()) return;
    const std::string script = marks_script(changes_);
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void PreviewPane::on_load_changed(WebKitWebView*, int event, gpointer self) {
    auto* pane = static_cast<PreviewPane*>(self);
    if (event != WEBKIT_LOAD_FINISHED) return;
    pane->loading_ = false;
    pane->apply_marks();
    if (!pane->find_query_.empty()) pane->find(pane->find_query_, false);
    if (!pane->painted_) {
        pane->painted_ = true;
        pane->signal_first_paint.emit();
    }
}

void PreviewPane::on_terminated(WebKitWebView*, int reason, gpointer self) {
    auto* pane = static_cast<PreviewPane*>(self);
    log::preview.error("The preview's web process ended (reason {})", reason);
    const auto now = std::chrono::steady_clock::now();
    pane->crashes_.push_back(now);
    while (!pane->crashes_.empty() && now - pane->crashes_.front() > std::chrono::seconds(60)) pane->crashes_.pop_front();
    if (pane->crashes_.size() >= 3) {
        pane->crashes_.clear();
        pane->signal_stopped.emit();
        return;
    }
    pane->signal_reload_requested.emit();
}

gboolean PreviewPane::on_context_menu(WebKitWebView*, void* menu_ptr, void*, gpointer self) {
    auto* pane = static_cast<PreviewPane*>(self);
    // None of the web view's own items (navigation, downloads, the inspector) is offered;
    // the menu holds the page's items for what the page reported under the pointer. This
    // page reports nothing, so no menu opens.
    webkit_context_menu_remove_all(static_cast<WebKitContextMenu*>(menu_ptr));
    ++pane->context_menus_;
    pane->last_menu_.clear();
    return pane->last_menu_.empty() ? TRUE : FALSE;
}

gboolean PreviewPane::on_decide_policy(WebKitWebView*, void* decision_ptr, int type, gpointer self) {
    auto* pane = static_cast<PreviewPane*>(self);
    auto* decision = static_cast<WebKitPolicyDecision*>(decision_ptr);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri_c = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string uri = uri_c ? uri_c : "";
    const bool ours = uri == "about:blank" || uri.starts_with("about:blank#");
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && ours) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Only a link the user clicked leaves the page, and only to the outside world.
    if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
        (uri.starts_with("https:") || uri.starts_with("http:") || uri.starts_with("mailto:")))
        pane->signal_open_link.emit(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void PreviewPane::find(const std::string& query, bool case_sensitive) {
    find_query_ = query;
    WebKitFindController* finder = webkit_web_view_get_find_controller(view_);
    if (query.empty()) {
        find_clear();
        return;
    }
    const guint32 options =
        WEBKIT_FIND_OPTIONS_WRAP_AROUND | (case_sensitive ? 0u : static_cast<guint32>(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE));
    find_current_ = 0;
    webkit_find_controller_count_matches(finder, query.c_str(), options, 1000);
    webkit_find_controller_search(finder, query.c_str(), options, 1000);
}

void PreviewPane::find_step(int direction) {
    if (find_count_ == 0) return;
    WebKitFindController* finder = webkit_web_view_get_find_controller(view_);
    if (direction < 0) {
        find_current_ = find_current_ <= 1 ? find_count_ : find_current_ - 1;
        webkit_find_controller_search_previous(finder);
    } else {
        find_current_ = find_current_ >= find_count_ ? 1 : find_current_ + 1;
        webkit_find_controller_search_next(finder);
    }
    signal_find_reply.emit({find_count_, find_current_});
}

void PreviewPane::find_clear() {
    find_query_.clear();
    find_count_ = find_current_ = 0;
    webkit_find_controller_search_finish(webkit_web_view_get_find_controller(view_));
}

void PreviewPane::on_counted(void*, guint count, gpointer self) {
    auto* pane = static_cast<PreviewPane*>(self);
    pane->find_count_ = count;
    if (count == 0) pane->find_current_ = 0;
    else if (pane->find_current_ == 0) pane->find_current_ = 1;
    pane->signal_find_reply.emit({pane->find_count_, pane->find_current_});
}

void PreviewPane::on_found(void*, guint, gpointer self) {
    auto* pane = static_cast<PreviewPane*>(self);
    if (pane->find_current_ == 0 && pane->find_count_ > 0) pane->find_current_ = 1;
}

void PreviewPane::on_failed(void*, gpointer self) {
    auto* pane = static_cast<PreviewPane*>(self);
    pane->find_count_ = pane->find_current_ = 0;
    pane->signal_find_reply.emit({0, 0});
}

void PreviewPane::run_script(const std::string& script, std::function<void(bool, std::string)> done) {
    struct Call {
        std::weak_ptr<bool> alive;
        std::function<void(bool, std::string)> done;
    };
    auto* call = new Call{alive_, std::move(done)};
    // The script is a function body: it may return a value or a promise.
    webkit_web_view_call_async_javascript_function(
        view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Call> c(static_cast<Call*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            auto alive = c->alive.lock();
            if (!alive || !*alive) {
                if (value) g_object_unref(value);
                if (error) g_error_free(error);
                return;
            }
            if (!value) {
                std::string message = error ? error->message : "the script failed";
                if (error) g_error_free(error);
                c->done(false, message);
                return;
            }
            char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
            std::string text = json ? json : "null";
            g_free(json);
            g_object_unref(value);
            c->done(true, text);
        },
        call);
}

void PreviewPane::terminate_web_process() { webkit_web_view_terminate_web_process(view_); }

}  // namespace quarnel::app
