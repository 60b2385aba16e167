#include "quarnel/app/settings_window.hpp"

#include "quarnel/app/appearance.hpp"
#include "settings_rows.hpp"
#include "settings_window_impl.hpp"

namespace quarnel::app {

namespace settings_window {

void apply_appearance(const DefaultsStore& defaults) {
    AdwStyleManager* style = adw_style_manager_get_default();
    switch (saved_appearance(defaults)) {
    case AppearanceSetting::automatic: adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_DEFAULT); break;
    case AppearanceSetting::light: adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_FORCE_LIGHT); break;
    case AppearanceSetting::dark: adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_FORCE_DARK); break;
    }
}

}  // namespace settings_window

namespace {

GtkWidget* find_row(GtkWidget* widget, const std::string& title) {
    if (settings_rows::title_of(widget) == title) return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = find_row(child, title)) return found;
    return nullptr;
}

}  // namespace

SettingsWindow::Impl::~Impl() {
    subscriptions.clear();
    if (!window) return;
    gtk_window_destroy(window);
    g_object_unref(window);  // the reference taken at creation keeps the pointer valid until now
}

SettingsWindow::SettingsWindow(SettingsServices services, GtkApplication* app)
    : impl_(std::make_unique<Impl>(std::move(services))) {
    GtkWidget* w = adw_preferences_window_new();
    impl_->window = GTK_WINDOW(w);
    g_object_ref_sink(w);
    gtk_window_set_title(impl_->window, "Settings");
    gtk_window_set_default_size(impl_->window, settings_window::kWidth, 640);
    gtk_window_set_hide_on_close(impl_->window, TRUE);
    adw_preferences_window_set_search_enabled(ADW_PREFERENCES_WINDOW(w), FALSE);
    if (app) gtk_window_set_application(impl_->window, app);

    const std::pair<const char*, GtkWidget*> pages[] = {
        {"general", build_general_page(*impl_)},
        {"reading", build_reading_page(*impl_)},
        {"live", build_live_updates_page(*impl_)},
    };
    for (const auto& [name, page] : pages) {
        impl_->pages[name] = page;
        adw_preferences_window_add(ADW_PREFERENCES_WINDOW(w), ADW_PREFERENCES_PAGE(page));
    }
    // Each showing looks again at what may have changed while the window was closed.
    settings_rows::on_notify(w, "notify::visible", [impl = impl_.get()] {
        if (!gtk_widget_get_visible(GTK_WIDGET(impl->window))) return;
        for (auto& f : impl->on_shown) f();
    });
}

SettingsWindow::~SettingsWindow() = default;

GtkWindow* SettingsWindow::window() const { return impl_->window; }

void SettingsWindow::present() { gtk_window_present(impl_->window); }

GtkWidget* SettingsWindow::pane(const std::string& name) const {
    auto it = impl_->pages.find(name);
    return it == impl_->pages.end() ? nullptr : it->second;
}

GtkWidget* SettingsWindow::row(const std::string& pane_name, const std::string& title) const {
    GtkWidget* p = pane(pane_name);
    return p ? find_row(p, title) : nullptr;
}

}  // namespace quarnel::app
