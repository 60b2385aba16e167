#include "quarnel/app/preview_pane.hpp"

#include <webkit/webkit.h>

#include <deque>

#include "quarnel/app/find_model.hpp"
#include "quarnel/app/log.hpp"
#include "quarnel/app/preview_web_view.hpp"

namespace quarnel::app {

namespace {

// Every window's preview shares one web context, so the page's scheme is registered once.
PreviewWebContext& shared_context() {
    static PreviewWebContext* context = new PreviewWebContext();  // lives as long as the process
    return *context;
}

}  // namespace

// What the page's coordinator asks of the window's preview: whether the page is loaded,
// the document's path, and what to do after a web process ends.
class PreviewPane::Port final : public PreviewControllerPort {
public:
    explicit Port(PreviewPane& pane) : pane_(pane) {}

    std::optional<std::string> path;
    std::function<void()> reload;
    bool stopped = false;

    bool page_loaded() const override { return loaded_; }
    void set_page_loaded(bool loaded) override { loaded_ = loaded; }
    void page_did_load() override { loaded_ = true; }
    void did_apply() override {
        if (painted_) return;
        painted_ = true;
        pane_.signal_first_paint.emit();
    }
    void set_unread(std::optional<UnreadSummary>) override {}
    std::int64_t unread_commits() const override { return 0; }
    std::optional<std::string> document_path() const override { return path; }
    PreviewRecovery content_arrived(const std::optional<std::string>&) override { return PreviewRecovery::none; }
    CrashAction content_process_ended(Duration now) override {
        // Three ends within a minute stop the reloading, so a document that brings the web
        // process down does not do so forever.
        crashes_.push_back(now);
        while (!crashes_.empty() && now - crashes_.front() > std::chrono::seconds(60)) crashes_.pop_front();
        if (crashes_.size() < 3) return CrashAction::reload;
        crashes_.clear();
        stopped = true;
        pane_.signal_stopped.emit();
        return CrashAction::stop;
    }
    void set_reload_page(std::function<void()> r) override { reload = std::move(r); }
    void attach(PageBridge&) override {}
    void become_front() override {}
    void receive(const PageMessage&) override {}
    std::int64_t remote_image_loads() const override { return 0; }
    std::int64_t remote_image_generation() const override { return 0; }

private:
    PreviewPane& pane_;
    bool loaded_ = false;
    bool painted_ = false;
    std::deque<Duration> crashes_;
};

PreviewPane::PreviewPane(Executor& main, BackgroundPool& pool)
    : main_(main), port_(std::make_unique<Port>(*this)),
      environment_(std::make_unique<PreviewEnvironment>(shared_context(), main, pool)) {
    web_ = std::make_unique<PreviewWebView>(*environment_, *port_);
    web_->coordinator().open_externally = [this](const std::string& url) { signal_open_link.emit(url); };
    GtkWidget* view = web_->widget();
    gtk_widget_set_hexpand(view, TRUE);
    gtk_widget_set_vexpand(view, TRUE);
    wrapper_ = Glib::wrap(view);
    g_signal_connect(view, "context-menu", G_CALLBACK(&PreviewPane::on_context_menu), this);
}

PreviewPane::~PreviewPane() {
    *alive_ = false;
    g_signal_handlers_disconnect_by_data(web_->web_view(), this);
    web_.reset();
}

Gtk::Widget& PreviewPane::widget() { return *wrapper_; }

WebKitWebView* PreviewPane::web_view() const { return web_->web_view(); }

void PreviewPane::set_document_path(std::optional<std::string> path) { port_->path = std::move(path); }

void PreviewPane::show(const std::string& html, const std::vector<BlockChange>& changes) {
    web_->update(html, changes, std::nullopt, std::nullopt);
}

void PreviewPane::restart() {
    if (!port_->stopped) return;
    port_->stopped = false;
    port_->set_page_loaded(false);
    web_->load_page();
}

void PreviewPane::set_zoom(double zoom) { webkit_web_view_set_zoom_level(web_->web_view(), zoom); }

void PreviewPane::find(const std::string& query, bool case_sensitive) {
    if (query.empty()) {
        find_clear();
        return;
    }
    find_query_ = query;
    FindOptions options;
    options.case_sensitive = case_sensitive;
    const std::uint64_t call = ++find_calls_;
    std::weak_ptr<bool> alive = alive_;
    web_->page().run(PageCall(PageMethod::find, {{"query", PageValue(query)}, {"options", options.to_page()}}),
                     [this, alive, call, query](PageResult result) {
                         // Only the latest search's answer counts.
                         if (alive.expired() || call != find_calls_) return;
                         find_replied(query, std::move(result));
                     });
}

void PreviewPane::find_step(int direction) {
    if (find_query_.empty()) return;
    const std::uint64_t call = ++find_calls_;
    std::weak_ptr<bool> alive = alive_;
    const std::string query = find_query_;
    web_->page().run(
        PageCall(PageMethod::find_step, {{"direction", PageValue(direction < 0 ? -1 : 1)}, {"count", PageValue(1)}}),
        [this, alive, call, query](PageResult result) {
            if (alive.expired() || call != find_calls_) return;
            find_replied(query, std::move(result));
        });
}

void PreviewPane::find_clear() {
    find_query_.clear();
    ++find_calls_;
    send(PageCall(PageMethod::find_clear), &web_->page());
}

void PreviewPane::find_replied(const std::optional<std::string>&, PageResult result) {
    if (!result) {
        log::preview.error("find in the page failed: {}", result.error().message);
        return;
    }
    const FindStatus status = FindStatus::from(*result ? &**result : nullptr);
    PreviewFindReply reply;
    reply.count = status.count > 0 ? static_cast<std::uint64_t>(status.count) : 0;
    reply.current = status.current > 0 ? static_cast<std::uint64_t>(status.current) : 0;
    reply.label = status.label();
    signal_find_reply.emit(reply);
}

int PreviewPane::on_context_menu(WebKitWebView*, void* menu_ptr, void*, void* self) {
    auto* pane = static_cast<PreviewPane*>(self);
    // None of the web view's own items (navigation, downloads, the inspector) is offered.
    webkit_context_menu_remove_all(static_cast<WebKitContextMenu*>(menu_ptr));
    ++pane->context_menus_;
    pane->last_menu_.clear();
    return TRUE;
}

void PreviewPane::run_script(const std::string& script, std::function<void(bool, std::string)> done) {
    struct Call {
        std::weak_ptr<bool> alive;
        std::function<void(bool, std::string)> done;
    };
    auto* call = new Call{alive_, std::move(done)};
    // The script is a function body: it may return a value or a promise.
    webkit_web_view_call_async_javascript_function(
        web_->web_view(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr,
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

void PreviewPane::terminate_web_process() { webkit_web_view_terminate_web_process(web_->web_view()); }

}  // namespace quarnel::app
