#include "quarnel/app/document_window.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <cmath>

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gesturezoom.h>
#include <gtkmm/image.h>
#include <gtkmm/shortcutcontroller.h>
#include <nlohmann/json.hpp>

#include "quarnel/app/live_file.hpp"
#include "quarnel/app/log.hpp"

namespace quarnel::app {

namespace {

constexpr std::array<double, 12> kZoomLadder = {0.5, 0.67, 0.75, 0.85, 1, 1.15, 1.25, 1.5, 1.75, 2, 2.5, 3};

std::string file_name(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

double zoom_step(double zoom, int direction) {
    if (direction > 0) {
        for (double step : kZoomLadder)
            if (step > zoom + 0.001) return step;
    } else {
        for (auto it = kZoomLadder.rbegin(); it != kZoomLadder.rend(); ++it)
            if (*it < zoom - 0.001) return *it;
    }
    return zoom;
}

std::string document_title(const std::vector<OutlineEntry>& outline, const std::string& path) {
    for (const auto& entry : outline)
        if (entry.level == 1 && !entry.text.empty()) return entry.text;
    return file_name(path);
}

DocumentWindow::DocumentWindow(GtkApplication* app, CoreApi& core, Executor& main, BackgroundPool& pool,
                               std::string path, DocumentWindowHooks hooks)
    : core_(core), main_(main), pool_(pool), path_(std::move(path)), hooks_(std::move(hooks)), preview_(main, pool) {
    window_ = GTK_WINDOW(adw_application_window_new(app));
    g_object_ref(window_);
    gtk_window_set_default_size(window_, 860, 1000);
    build();
    install_shortcuts();
    install_gestures();
    set_title(file_name(path_));

    open_document();
}

DocumentWindow::~DocumentWindow() {
    *alive_ = false;
    find_debounce_.reset();
    live_text_.reset();
    live_missing_.reset();
    if (live_) live_->stop();
    live_.reset();
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_window_destroy(window_);
    g_object_unref(window_);
}

void DocumentWindow::build() {
    GtkWidget* header = adw_header_bar_new();
    window_title_ = adw_window_title_new("", "");
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(header), window_title_);
    GtkWidget* find_button = gtk_button_new_from_icon_name("edit-find-symbolic");
    gtk_widget_set_tooltip_text(find_button, "Find (Ctrl+F)");
    g_signal_connect_swapped(find_button, "clicked", G_CALLBACK(+[](gpointer self) {
                                 static_cast<DocumentWindow*>(self)->open_find();
                             }),
                             this);
    adw_header_bar_pack_end(ADW_HEADER_BAR(header), find_button);
    gtk_box_append(root_.gobj(), header);

    find_revealer_.set_child(find_bar_);
    find_revealer_.set_reveal_child(false);
    root_.append(find_revealer_);
    root_.append(notices_);

    overlay_.set_child(preview_.widget());
    overlay_.set_vexpand(true);
    overlay_.add_overlay(zoom_badge_);

    auto* symbol = Gtk::make_managed<Gtk::Image>();
    symbol->set_from_icon_name("dialog-question-symbolic");
    auto* capsule_text = Gtk::make_managed<Gtk::Label>("File not found. Showing the last version.");
    missing_capsule_.append(*symbol);
    missing_capsule_.append(*capsule_text);
    missing_capsule_.add_css_class("osd");
    missing_capsule_.add_css_class("quarnel-missing-capsule");
    missing_capsule_.set_halign(Gtk::Align::CENTER);
    missing_capsule_.set_valign(Gtk::Align::START);
    missing_capsule_.set_margin_top(8);
    missing_capsule_.set_can_target(false);
    missing_capsule_.set_visible(false);
    overlay_.add_overlay(missing_capsule_);

    failure_view_ = adw_status_page_new();
    adw_status_page_set_title(ADW_STATUS_PAGE(failure_view_), "Can't display this document");
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(failure_view_), "dialog-warning-symbolic");
    gtk_widget_add_css_class(failure_view_, "background");
    gtk_widget_set_visible(failure_view_, FALSE);
    gtk_overlay_add_overlay(overlay_.gobj(), failure_view_);

    stopped_view_ = adw_status_page_new();
    adw_status_page_set_title(ADW_STATUS_PAGE(stopped_view_), "The Preview Stopped");
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(stopped_view_), "dialog-warning-symbolic");
    adw_status_page_set_description(ADW_STATUS_PAGE(stopped_view_),
                                    "This document stopped the preview several times, so it is no longer reloaded. "
                                    "Try again, or open another document.");
    GtkWidget* retry = gtk_button_new_with_label("Try Again");
    gtk_widget_set_halign(retry, GTK_ALIGN_CENTER);
    gtk_widget_add_css_class(retry, "pill");
    g_signal_connect_swapped(retry, "clicked", G_CALLBACK(+[](gpointer self) {
                                 static_cast<DocumentWindow*>(self)->retry_preview();
                             }),
                             this);
    adw_status_page_set_child(ADW_STATUS_PAGE(stopped_view_), retry);
    gtk_widget_add_css_class(stopped_view_, "background");
    gtk_widget_set_visible(stopped_view_, FALSE);
    gtk_overlay_add_overlay(overlay_.gobj(), stopped_view_);

    root_.append(overlay_);
    root_.set_size_request(480, 360);
    adw_application_window_set_content(ADW_APPLICATION_WINDOW(window_), GTK_WIDGET(root_.gobj()));

    find_bar_.signal_query_changed.connect([this](const std::string&) { schedule_find(); });
    find_bar_.signal_options_changed.connect([this](const FindOptionsView& o) {
        find_debounce_.reset();
        preview_.find(find_bar_.query(), o.case_sensitive);
    });
    find_bar_.signal_submit.connect([this] { preview_.find_step(+1); });
    find_bar_.signal_step.connect([this](int direction) { preview_.find_step(direction); });
    find_bar_.signal_close.connect([this] { close_find(); });
    preview_.signal_find_reply.connect([this](PreviewFindReply reply) {
        FindStatusView status{reply.count, reply.current, std::nullopt, false};
        find_status_ = find_status_label(status);
        find_bar_.set_status(status);
    });
    preview_.signal_stopped.connect([this] { set_stopped(true); });
    preview_.signal_open_link.connect([this](const std::string& uri) {
        if (hooks_.open_link) hooks_.open_link(uri);
    });
    preview_.signal_first_paint.connect([this] {
        if (hooks_.first_paint) hooks_.first_paint();
    });

    g_signal_connect(window_, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer self) -> gboolean {
                         auto* w = static_cast<DocumentWindow*>(self);
                         if (w->hooks_.closed) w->hooks_.closed();
                         return TRUE;  // the owner destroys the window with this object
                     }),
                     this);
}

void DocumentWindow::install_shortcuts() {
    auto controller = Gtk::ShortcutController::create();
    // Captured before the web view sees the keys, so the page cannot swallow them.
    controller->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    auto add = [&](guint key, Gdk::ModifierType mods, std::function<void()> run) {
        controller->add_shortcut(Gtk::Shortcut::create(
            Gtk::KeyvalTrigger::create(key, mods),
            Gtk::CallbackAction::create([run = std::move(run)](Gtk::Widget&, const Glib::VariantBase&) {
                run();
                return true;
            })));
    };
    const auto ctrl = Gdk::ModifierType::CONTROL_MASK;
    const auto ctrl_shift = Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::SHIFT_MASK;
    add(GDK_KEY_f, ctrl, [this] { open_find(); });
    add(GDK_KEY_g, ctrl, [this] { preview_.find_step(+1); });
    add(GDK_KEY_G, ctrl_shift, [this] { preview_.find_step(-1); });
    for (guint key : {GDK_KEY_plus, GDK_KEY_equal, GDK_KEY_KP_Add})
        add(key, ctrl, [this] { set_zoom(zoom_step(zoom_, +1)); });
    add(GDK_KEY_plus, ctrl_shift, [this] { set_zoom(zoom_step(zoom_, +1)); });
    for (guint key : {GDK_KEY_minus, GDK_KEY_KP_Subtract})
        add(key, ctrl, [this] { set_zoom(zoom_step(zoom_, -1)); });
    // GTK has no two-finger double tap: Control-0 is the way back to 100%.
    for (guint key : {GDK_KEY_0, GDK_KEY_KP_0}) add(key, ctrl, [this] { set_zoom(1.0); });
    add(GDK_KEY_r, ctrl, [this] { reload(); });
    add(GDK_KEY_w, ctrl, [this] { gtk_window_close(window_); });
    gtk_widget_add_controller(GTK_WIDGET(window_), GTK_EVENT_CONTROLLER(g_object_ref(controller->gobj())));
}

void DocumentWindow::install_gestures() {
    auto pinch = Gtk::GestureZoom::create();
    // Captured so the web view's own magnification never sees the pinch.
    pinch->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    pinch->signal_begin().connect([this](Gdk::EventSequence*) {
        pinch_travel_ = 0;
        pinch_last_scale_ = 1.0;
    });
    pinch->signal_scale_changed().connect([this](double scale) {
        pinch_travel_ += scale - pinch_last_scale_;
        pinch_last_scale_ = scale;
        while (pinch_travel_ > 0.12 || pinch_travel_ < -0.12) {
            const int direction = pinch_travel_ > 0 ? +1 : -1;
            pinch_travel_ = 0;
            set_zoom(zoom_step(zoom_, direction));
        }
    });
    gtk_widget_add_controller(GTK_WIDGET(overlay_.gobj()), GTK_EVENT_CONTROLLER(g_object_ref(pinch->gobj())));
}

void DocumentWindow::present() { gtk_window_present(window_); }

void DocumentWindow::set_title(std::string title) {
    title_ = std::move(title);
    gtk_window_set_title(window_, title_.c_str());
    adw_window_title_set_title(ADW_WINDOW_TITLE(window_title_), title_.c_str());
}

void DocumentWindow::open_find() {
    find_visible_ = true;
    find_revealer_.set_reveal_child(true);
    find_bar_.focus_field();
    if (!find_bar_.query().empty()) preview_.find(find_bar_.query(), find_bar_.options().case_sensitive);
}

void DocumentWindow::close_find() {
    find_visible_ = false;
    find_debounce_.reset();
    find_revealer_.set_reveal_child(false);
    preview_.find_clear();
    preview_.widget().grab_focus();
}

void DocumentWindow::schedule_find() {
    // One search 0.12 s after the last key, not one per key.
    find_debounce_ = main_.schedule_after(std::chrono::milliseconds(120), [this] {
        find_debounce_ = Registration();
        const std::string query = find_bar_.query();
        if (query.empty()) {
            preview_.find_clear();
            find_status_.clear();
            find_bar_.set_status({});
            return;
        }
        preview_.find(query, find_bar_.options().case_sensitive);
    });
}

void DocumentWindow::set_zoom(double zoom) {
    zoom = std::clamp(zoom, 0.5, 3.0);
    if (zoom == zoom_) return;
    zoom_ = zoom;
    preview_.set_zoom(zoom_);
    zoom_badge_.zoom_changed(zoom_);
}

void DocumentWindow::reload() {
    if (live_) live_->read_now();
}

void DocumentWindow::retry_preview() {
    set_stopped(false);
    preview_.restart();
    if (live_) render(live_->text().peek());
}

void DocumentWindow::open_document() {
    // The first read goes through the core, which says why a document cannot be shown
    // (too large, not a regular file); the live file follows it from there.
    std::weak_ptr<bool> alive = alive_;
    CoreApi* core = &core_;
    const std::string path = path_;
    run_in_background(
        pool_, Priority::user_initiated, main_,
        [core, path] { return std::make_pair(core->read_document_text(path), FileIdentity::of(path)); },
        [this, alive](std::pair<CoreResult<std::string>, std::optional<FileIdentity>> read) {
            auto lock = alive.lock();
            if (!lock || !*lock) return;
            if (!read.first) {
                set_failure(read.first.error().message);
                return;
            }
            identity_ = read.second;
            follow(path_, std::move(*read.first));
        });
}

void DocumentWindow::follow(const std::string& path, std::string text) {
    live_text_.reset();
    live_missing_.reset();
    if (live_) live_->stop();
    path_ = path;
    preview_.set_document_path(path_);
    live_ = LiveFile::create(main_, pool_, Url::file(path_), text);
    live_text_ = live_->text().subscribe([this] { render(live_->text().peek()); });
    live_missing_ = live_->is_missing().subscribe([this] { missing_changed(); });
    live_->start();
    render(text);
}

void DocumentWindow::missing_changed() {
    const bool missing = live_->is_missing().peek();
    set_missing(missing);
    if (!missing || !identity_) return;
    // Gone from its name: a rename within the folder is followed to the new name.
    std::weak_ptr<bool> alive = alive_;
    const std::string old_path = path_;
    const FileIdentity identity = *identity_;
    run_in_background(
        pool_, Priority::utility, main_, [old_path, identity] { return renamed_within_folder(old_path, identity); },
        [this, alive, old_path](std::optional<std::string> renamed) {
            auto lock = alive.lock();
            if (!lock || !*lock || !renamed || path_ != old_path || !live_->is_missing().peek()) return;
            log::live_reload.info("following a document renamed to {}", log::Private{*renamed});
            set_missing(false);
            follow(*renamed, live_->text().peek());
            live_->read_now();
        });
}

void DocumentWindow::render(const std::string& text) {
    if (stopped_) return;
    const auto token = renders_.next();
    std::weak_ptr<bool> alive = alive_;
    const std::string path = path_;
    const std::vector<Block> old_blocks = shown_blocks_;
    const bool mark = rendered_once_;
    CoreApi* core = &core_;
    struct Outcome {
        CoreResult<RenderResult> result;
        std::vector<BlockChange> changes;
    };
    run_in_background(
        pool_, Priority::user_initiated, main_,
        [core, text, path, old_blocks, mark]() -> Outcome {
            auto result = core->render(text, path);
            std::vector<BlockChange> changes;
            if (result && mark)
                if (auto diff = core->diff_blocks(old_blocks, result->blocks)) changes = std::move(*diff);
            return {std::move(result), std::move(changes)};
        },
        [this, alive, token](Outcome outcome) {
            auto lock = alive.lock();
            if (!lock || !*lock || !renders_.is_current(token)) return;
            rendered(std::move(outcome.result), std::move(outcome.changes));
        });
}

void DocumentWindow::rendered(CoreResult<RenderResult> result, std::vector<BlockChange> changes) {
    if (!result) {
        set_failure(result.error().message);
        return;
    }
    set_failure(std::nullopt);
    shown_blocks_ = result->blocks;
    shown_html_ = result->html;
    rendered_once_ = true;
    set_title(document_title(result->outline, path_));
    preview_.show(result->html, changes);
}

void DocumentWindow::set_missing(bool missing) {
    missing_ = missing;
    missing_capsule_.set_visible(missing);
}

void DocumentWindow::set_failure(std::optional<std::string> failure) {
    failure_ = std::move(failure);
    if (failure_) adw_status_page_set_description(ADW_STATUS_PAGE(failure_view_), failure_->c_str());
    gtk_widget_set_visible(failure_view_, failure_.has_value());
}

void DocumentWindow::set_stopped(bool stopped) {
    stopped_ = stopped;
    gtk_widget_set_visible(stopped_view_, stopped);
}

std::string DocumentWindow::state_json() const {
    nlohmann::json state = {
        {"path", path_},
        {"title", title_},
        {"zoom", zoom_},
        {"zoomBadge", zoom_badge_.get_text().raw()},
        {"zoomBadgeShown", zoom_badge_.shown()},
        {"findVisible", find_visible_},
        {"findStatus", find_visible_ ? find_bar_.status_text() : std::string()},
        {"missing", missing_},
        {"failure", failure_ ? nlohmann::json(*failure_) : nlohmann::json(nullptr)},
        {"stopped", stopped_},
        {"contextMenu", preview_.last_context_menu()},
        {"contextMenuRequests", preview_.context_menus()},
        {"focusInPage", gtk_widget_has_focus(GTK_WIDGET(preview_.web_view())) == TRUE},
    };
    return state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quarnel::app
