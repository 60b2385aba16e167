#pragma once
// The web view a document window shows its preview in: the document's HTML in a view that
// runs no script of the document and loads nothing from outside, with the page's own
// context menu, find, zoom, and recovery after its web process ends.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtkmm/widget.h>
#include <sigc++/signal.h>

#include "quarnel/app/core_api.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace quarnel::app {

struct PreviewFindReply {
    std::uint64_t count = 0;
    std::uint64_t current = 0;
};

class PreviewPane {
public:
    PreviewPane();
    ~PreviewPane();
    PreviewPane(const PreviewPane&) = delete;
    PreviewPane& operator=(const PreviewPane&) = delete;

    Gtk::Widget& widget();
    WebKitWebView* web_view() const { return view_; }

    // Shows the rendered document; the blocks that changed since the last show are marked.
    void show(const std::string& html, const std::vector<BlockChange>& changes);
    void set_zoom(double zoom);

    void find(const std::string& query, bool case_sensitive);
    void find_step(int direction);
    void find_clear();

    // Runs a function body in the page (it may return a promise) and hands its JSON result,
    // or the error text, back.
    void run_script(const std::string& script, std::function<void(bool ok, std::string json)> done);
    void terminate_web_process();

    // What the last context menu held, item titles in order ("-" for a separator).
    const std::vector<std::string>& last_context_menu() const { return last_menu_; }
    int context_menus() const { return context_menus_; }

    sigc::signal<void(PreviewFindReply)> signal_find_reply;
    sigc::signal<void()> signal_first_paint;
    sigc::signal<void()> signal_reload_requested;  // the web process ended: show again
    sigc::signal<void()> signal_stopped;          // it ended three times within a minute
    sigc::signal<void(const std::string&)> signal_open_link;

private:
    static void on_load_changed(WebKitWebView*, int event, gpointer self);
    static void on_terminated(WebKitWebView*, int reason, gpointer self);
    static gboolean on_context_menu(WebKitWebView*, void* menu, void* hit, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, void* decision, int type, gpointer self);
    static void on_counted(void* controller, guint count, gpointer self);
    static void on_found(void* controller, guint count, gpointer self);
    static void on_failed(void* controller, gpointer self);
    void apply_marks();

    WebKitWebView* view_ = nullptr;
    Gtk::Widget* wrapper_ = nullptr;
    std::string html_;
    std::vector<BlockChange> changes_;
    bool loading_ = false;
    bool painted_ = false;
    std::string find_query_;
    std::uint64_t find_count_ = 0;
    std::uint64_t find_current_ = 0;
    std::deque<std::chrono::steady_clock::time_point> crashes_;
    std::vector<std::string> last_menu_;
    int context_menus_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app
