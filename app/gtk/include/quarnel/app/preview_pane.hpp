#pragma once
// The preview of a document window: the app's preview page in its web view, fed each
// rendering through the page's own apply (which marks the changed blocks), with find
// through the page, zoom, the page's context menu and recovery after its web process ends.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/widget.h>
#include <sigc++/signal.h>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/page_bridge.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace quarnel::app {

class PreviewWebView;
struct PreviewEnvironment;

struct PreviewFindReply {
    std::uint64_t count = 0;
    std::uint64_t current = 0;
    std::string label;  // the page's status in words: "1 of 3", "No matches", "Invalid pattern"
};

class PreviewPane {
public:
    PreviewPane(Executor& main, BackgroundPool& pool);
    ~PreviewPane();
    PreviewPane(const PreviewPane&) = delete;
    PreviewPane& operator=(const PreviewPane&) = delete;

    Gtk::Widget& widget();
    WebKitWebView* web_view() const;

    // The document the page shows; its folder is where the page's relative images come from.
    void set_document_path(std::optional<std::string> path);
    // Shows the rendered document; the page marks the blocks in `changes`.
    void show(const std::string& html, const std::vector<BlockChange>& changes);
    void set_zoom(double zoom);
    // After the stopped view: loads the page again.
    void restart();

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
    sigc::signal<void()> signal_stopped;  // the web process ended three times within a minute
    sigc::signal<void(const std::string&)> signal_open_link;

    class Port;

private:
    static int on_context_menu(WebKitWebView*, void* menu, void* hit, void* self);
    void find_replied(const std::optional<std::string>& query, PageResult result);

    Executor& main_;
    std::unique_ptr<Port> port_;
    std::unique_ptr<PreviewEnvironment> environment_;
    std::unique_ptr<PreviewWebView> web_;
    Gtk::Widget* wrapper_ = nullptr;
    std::string find_query_;
    std::uint64_t find_calls_ = 0;
    std::vector<std::string> last_menu_;
    int context_menus_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app
