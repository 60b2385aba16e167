#pragma once
// A window showing one document: its header, find bar, notices, the preview with the
// zoom badge and the missing-file, failure and stopped overlays. It reads the file through
// the core, renders it in the background and follows the file as it changes.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>
#include <sigc++/connection.h>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/find_bar.hpp"
#include "quarnel/app/generation.hpp"
#include "quarnel/app/preview_pane.hpp"
#include "quarnel/app/rename_follower.hpp"
#include "quarnel/app/signal.hpp"
#include "quarnel/app/zoom_badge.hpp"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace quarnel::app {

class LiveFile;

// The next zoom step above or below `zoom` on the preview's ladder; `zoom` itself at an end.
double zoom_step(double zoom, int direction);

// The window's title: the document's first top-level heading, else its file name.
std::string document_title(const std::vector<OutlineEntry>& outline, const std::string& path);

struct DocumentWindowHooks {
    std::function<void()> closed;  // the window is gone; the owner drops the object
    std::function<void(const std::string& uri)> open_link;
    std::function<void()> first_paint;
    std::function<void()> error_bell;
};

class DocumentWindow {
public:
    DocumentWindow(GtkApplication* app, CoreApi& core, Executor& main, BackgroundPool& pool, std::string path,
                   DocumentWindowHooks hooks);
    ~DocumentWindow();
    DocumentWindow(const DocumentWindow&) = delete;
    DocumentWindow& operator=(const DocumentWindow&) = delete;

    void present();
    GtkWindow* gtk_window() const { return window_; }
    // The document's canonical path; follows a rename within its folder.
    const std::string& path() const { return path_; }
    std::string title() const { return title_; }
    double zoom() const { return zoom_; }

    void open_find();
    void close_find();
    void set_zoom(double zoom);
    void reload();
    void retry_preview();

    // The window's state as a JSON object, for the test interface.
    std::string state_json() const;
    PreviewPane& preview() { return preview_; }

private:
    void build();
    void install_shortcuts();
    void install_gestures();
    void open_document();
    void follow(const std::string& path, std::string text);
    void missing_changed();
    void render(const std::string& text);
    void rendered(CoreResult<RenderResult> result, std::vector<BlockChange> changes);
    void set_missing(bool missing);
    void set_failure(std::optional<std::string> failure);
    void set_stopped(bool stopped);
    void set_title(std::string title);
    void schedule_find();

    CoreApi& core_;
    Executor& main_;
    BackgroundPool& pool_;
    std::string path_;
    DocumentWindowHooks hooks_;
    GtkWindow* window_ = nullptr;
    GtkWidget* window_title_ = nullptr;
    GtkWidget* failure_view_ = nullptr;
    GtkWidget* stopped_view_ = nullptr;

    Gtk::Box root_{Gtk::Orientation::VERTICAL, 0};
    Gtk::Revealer find_revealer_;
    FindBar find_bar_;
    Gtk::Box notices_{Gtk::Orientation::VERTICAL, 0};
    Gtk::Overlay overlay_;
    PreviewPane preview_;
    ZoomBadge zoom_badge_;
    Gtk::Box missing_capsule_{Gtk::Orientation::HORIZONTAL, 6};

    std::shared_ptr<LiveFile> live_;
    Subscription live_text_, live_missing_;
    std::optional<FileIdentity> identity_;
    Generation renders_;
    std::string shown_html_;
    std::vector<Block> shown_blocks_;
    bool rendered_once_ = false;
    std::string title_;
    double zoom_ = 1.0;
    double pinch_travel_ = 0.0;
    double pinch_last_scale_ = 1.0;
    bool find_visible_ = false;
    std::string find_status_;
    std::optional<std::string> failure_;
    bool missing_ = false;
    bool stopped_ = false;
    Registration find_debounce_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app
