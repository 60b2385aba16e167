#pragma once
// Small builders for the settings panes: preference rows bound to user-defaults keys, and
// signal hookups that own their callbacks.

#include <adwaita.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/defaults_store.hpp"

namespace quarnel::app::gtk::settings_rows {

// Calls `f` on each emission; the callback lives as long as the object.
void on_notify(gpointer object, const char* signal, std::function<void()> f);
void on_clicked(GtkWidget* button, std::function<void()> f);
// For signals whose handler takes only the emitter ("search-changed", "activate").
void on_signal(gpointer object, const char* signal, std::function<void()> f);

// Runs `f` from the main loop once, unless `alive` has gone false: a combo row's model
// cannot be replaced while it is telling of its own selection.
void later(std::shared_ptr<bool> alive, std::function<void()> f);

GtkWidget* group(const char* title, const char* description = nullptr);
void add(GtkWidget* group, GtkWidget* row);
// A caption in the secondary style, for a group's footer.
GtkWidget* caption(const std::string& text);

// A combo row over `labels`; `on_select` gets the index the reader picked (not the
// initial selection).
GtkWidget* combo(const char* title, const std::vector<std::string>& labels, guint selected,
                 std::function<void(guint)> on_select);
void replace_items(GtkWidget* combo, const std::vector<std::string>& labels, guint selected);

// An enumerated key: an unknown stored value shows the fallback and stays as it is until
// the reader picks a row.
GtkWidget* choice(settings::DefaultsStore& defaults, std::string_view key, const char* title,
                  const std::vector<std::string>& values, const std::vector<std::string>& labels,
                  std::function<void(const std::string&)> after = {});
GtkWidget* toggle(settings::DefaultsStore& defaults, std::string_view key, bool fallback,
                  const char* title, std::function<void(bool)> after = {});
GtkWidget* action_row(const char* title, const char* subtitle = nullptr);
GtkWidget* button_row(const char* title, const char* button, std::function<void()> on_click);

// Shows an image before each item's text; `icon` gives it by position (null for none) and
// must outlive the row.
void set_item_icons(GtkWidget* combo, std::function<GdkPaintable*(guint position)>* icon);

// The row's title, for finding rows in tests and the test interface.
std::string title_of(GtkWidget* row);
guint selected(GtkWidget* combo);
void select(GtkWidget* combo, guint index);  // as if the reader picked it

}  // namespace quarnel::app::gtk::settings_rows
