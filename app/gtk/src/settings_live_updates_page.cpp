// The Live Updates pane: change highlights, the pill, what a reopened document compares
// with, and the reading history with its size.

#include <glib.h>

#include "quarnel/app/alerts.hpp"
#include "quarnel/app/appearance.hpp"
#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/reading_history_store.hpp"
#include "quarnel/app/settings_window.hpp"
#include "settings_rows.hpp"
#include "settings_window_impl.hpp"

namespace quarnel::app::gtk {

namespace settings_window {
// Builds the Live Updates pane as three untitled groups whose choices and toggles are bound to the
// defaults store. The reading history row is the only part with state of its own: a refresh lambda
// reads the store's size, turns it into text here and enables the clear button to match. It runs
// while building, at each showing and after the confirmation is answered. Zero gets its own
// wording, and the function sits outside the unnamed namespace, so other files can link to it.
std::string history_size_text(std::uint64_t bytes) {
  if (bytes == 0) return "Zero bytes";
  // GLib returns a newly allocated string, so it is copied before being freed. In decimal units
  // 1,500,000 bytes reads as 1.5 MB.
  gchar* text = g_format_size(bytes);  // decimal units by default
  std::string out = text ? text : "";
  g_free(text);
  return out;
}
}  // namespace settings_window

namespace {

namespace rows = settings_rows;
namespace key = settings::defaults::key;

}  // namespace

GtkWidget* build_live_updates_page(SettingsWindow::Impl& impl) {
  GtkWidget* page = adw_preferences_page_new();
  adw_preferences_page_set_title(ADW_PREFERENCES_PAGE(page), "Live Updates");
  adw_preferences_page_set_icon_name(ADW_PREFERENCES_PAGE(page), "view-refresh-symbolic");
  auto& d = impl.services.defaults;
  auto add_group = [page](GtkWidget* g) {
    adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(g));
  };

  GtkWidget* first = rows::group(nullptr);
  // Filled in one loop so that each stored value and its title share an index.
  std::vector<std::string> hold_values, hold_titles;
  for (auto h : settings::kChangeHighlightSettings) {
    hold_values.emplace_back(settings::raw_value(h));
    hold_titles.emplace_back(title(h));
  }
  rows::add(first, rows::choice(d, key::change_highlight_hold, "Change highlights", hold_values,
                                hold_titles));
  rows::add(first, rows::toggle(d, key::changes_show_pill, true, "Show the changes pill"));
  rows::add(
      first,
      rows::caption(
          "When an open document changes, changed blocks are highlighted as they come into "
          "view. Under Reduce Motion they always stay until scrolled past or the next change."));
  add_group(first);

  GtkWidget* second = rows::group(nullptr);
  // "fresh" and "keep" are what gets stored, paired with the labels by position. Rewording a label
  // is free, but renaming a value would orphan settings already saved.
  rows::add(second, rows::choice(d, key::compare_on_reopen, "When a document reopens",
                                 {"fresh", "keep"}, {"Read it fresh", "Keep comparing as before"}));
  rows::add(second,
            rows::caption(
                "The Compare button shows what changed since a commit, a branch or what you last "
                "read."));
  add_group(second);

  GtkWidget* third = rows::group(nullptr);
  rows::add(third, rows::toggle(d, key::show_changes_since_last_read, true,
                                "Show changes since last read"));
  GtkWidget* history = rows::action_row("Reading history");
  GtkWidget* size = gtk_label_new("");
  gtk_widget_add_css_class(size, "dim-label");
  GtkWidget* clear = gtk_button_new_with_label("Clear Reading History…");
  gtk_widget_set_valign(clear, GTK_ALIGN_CENTER);
  adw_action_row_add_suffix(ADW_ACTION_ROW(history), size);
  adw_action_row_add_suffix(ADW_ACTION_ROW(history), clear);
  rows::add(third, history);
  // With no history store the size counts as 0, so the row reads "Zero bytes" and the button is
  // disabled, just as for an empty history.
  auto refresh = [&impl, size, clear] {
    const std::uint64_t bytes = impl.services.history ? impl.services.history->size() : 0;
    gtk_label_set_text(GTK_LABEL(size), settings_window::history_size_text(bytes).c_str());
    gtk_widget_set_sensitive(clear, bytes > 0);
  };
  // The dialog's callback carries its own copy of refresh, so the answer may come after this click
  // handler has returned.
  rows::on_clicked(clear, [&impl, refresh] {
    alerts::confirm(
        "Clear reading history?",
        "Changes since your last visit will not be marked until you read documents again.",
        "Clear Reading History",
        [&impl, refresh](bool cleared) {
          if (cleared && impl.services.history)
            (void)impl.services.history->clear();  // a failure shows as the size that remains
          // Runs after a refusal too, so the row shows the present size whatever the answer.
          refresh();
        },
        impl.window);
  });
  // Reading can add to the history between showings, so the size is read again each time.
  impl.on_shown.push_back(refresh);
  refresh();
  rows::add(third,
            rows::caption(
                "Remembers what you last saw of each document, inside the app's own storage, so "
                "changes since then can be marked. Never stored beside your documents; older "
                "documents are dropped beyond 200 MB."));
  add_group(third);
  return page;
}

}  // namespace quarnel::app::gtk
