/*
 * Builds the settings window once, keeps it hidden between showings, and lets callers read or
 * drive its rows by pane name and row title. The constructor fills the shared Impl and files each
 * built page under its name. `row`, `describe_json` and `choose` all start from `pane` and walk
 * the live widgets, so there is no second record of the rows to keep in step. The free functions
 * beside the class apply the saved colour scheme and make the main menu button.
 */
#include "quarnel/app/settings_window.hpp"

#include <fmt/format.h>

#include "quarnel/app/appearance.hpp"
#include "quarnel/app/first_open.hpp"
#include "settings_rows.hpp"
#include "settings_window_impl.hpp"

namespace quarnel::app::gtk {

namespace settings_window {

// The default style manager serves the whole application, so one call restyles windows that are
// already open. The automatic case has to be set explicitly too: it hands the choice back to the
// desktop after a light or dark scheme was forced.
void apply_appearance(const settings::DefaultsStore& defaults) {
  AdwStyleManager* style = adw_style_manager_get_default();
  switch (settings::saved_appearance(defaults)) {
    case settings::AppearanceSetting::automatic:
      adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_DEFAULT);
      break;
    case settings::AppearanceSetting::light:
      adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_FORCE_LIGHT);
      break;
    case settings::AppearanceSetting::dark:
      adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_FORCE_DARK);
      break;
  }
}

GtkWidget* primary_menu_button() {
  GtkWidget* button = gtk_menu_button_new();
  gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(button), "open-menu-symbolic");
  gtk_menu_button_set_primary(GTK_MENU_BUTTON(button), TRUE);
  gtk_widget_set_tooltip_text(button, "Main Menu");
  // Its popover and items are not needed for the window's first frame.
  build_after_first_frame(GTK_MENU_BUTTON(button), [button] {
    // Appending a section and setting the model each take their own reference, so the local one is
    // dropped right after. Two sections put a separator between Settings and Quit, and the "app."
    // prefix sends both to actions on the application.
    GMenu* menu = g_menu_new();
    GMenu* section = g_menu_new();
    g_menu_append(section, "Settings", "app.preferences");
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    section = g_menu_new();
    g_menu_append(section, "Quit", "app.quit");
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(button), G_MENU_MODEL(menu));
    g_object_unref(menu);
  });
  return button;
}

}  // namespace settings_window

namespace {

namespace rows = settings_rows;

// Finds a row's switch through its activatable widget. Combo rows are action rows as well, so
// callers test for a combo before they ask here.
GtkWidget* switch_of(GtkWidget* row) {
  if (!ADW_IS_ACTION_ROW(row)) return nullptr;
  GtkWidget* w = adw_action_row_get_activatable_widget(ADW_ACTION_ROW(row));
  return w && GTK_IS_SWITCH(w) ? w : nullptr;
}

std::vector<std::string> combo_items(GtkWidget* row) {
  std::vector<std::string> out;
  GListModel* model = adw_combo_row_get_model(ADW_COMBO_ROW(row));
  if (!model) return out;
  const guint n = g_list_model_get_n_items(model);
  for (guint i = 0; i < n; ++i) {
    auto* item = static_cast<GObject*>(g_list_model_get_item(model, i));
    // An item that is not a string object still gets an empty entry, which keeps these positions
    // equal to the model's; `choose` passes them on to `rows::select`. The text is copied before
    // the item's reference is dropped.
    out.emplace_back(
        GTK_IS_STRING_OBJECT(item) ? gtk_string_object_get_string(GTK_STRING_OBJECT(item)) : "");
    g_object_unref(item);
  }
  return out;
}

// Rows a pane hides; a pane the window is not showing still describes its rows.
bool shown(GtkWidget* w) { return gtk_widget_get_visible(w); }

// A JSON string; the texts come from the widgets, valid UTF-8 as GTK keeps them.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string json_list(const std::vector<std::string>& items) {
  std::string out = "[";
  // The opening bracket alone has size 1, so the comma starts with the second item.
  for (const auto& i : items) out += (out.size() > 1 ? "," : "") + json_string(i);
  return out + "]";
}

// Walks the tree depth first, parents before children. An invisible widget cuts off everything
// below it. Rows are collected as finished JSON objects, but labels as raw text that the caller
// still has to quote.
void describe(GtkWidget* w, std::vector<std::string>& rows_out,
              std::vector<std::string>& labels_out) {
  if (!shown(w)) return;
  const std::string title = "{\"title\":" + json_string(rows::title_of(w));
  if (ADW_IS_COMBO_ROW(w)) {
    const auto items = combo_items(w);
    const guint i = rows::selected(w);
    // With nothing selected the index lies past the end of the items, and the selection is written
    // as an empty string.
    rows_out.push_back(title + ",\"kind\":\"combo\",\"items\":" + json_list(items) +
                       ",\"selected\":" + json_string(i < items.size() ? items[i] : "") + "}");
    return;  // its popover's labels repeat the items
  }
  if (GtkWidget* sw = switch_of(w)) {
    rows_out.push_back(title + ",\"kind\":\"switch\",\"active\":" +
                       (gtk_switch_get_active(GTK_SWITCH(sw)) ? "true" : "false") + "}");
    return;
  }
  if (ADW_IS_ACTION_ROW(w)) {
    const char* subtitle = adw_action_row_get_subtitle(ADW_ACTION_ROW(w));
    // Unlike the combo and switch cases this one does not return: a plain row's children are
    // walked too, so its label texts also reach `labels_out`.
    rows_out.push_back(
        title + ",\"kind\":\"row\",\"subtitle\":" + json_string(subtitle ? subtitle : "") + "}");
  }
  if (GTK_IS_LABEL(w)) {
    const char* text = gtk_label_get_text(GTK_LABEL(w));
    if (text && *text) labels_out.emplace_back(text);
  }
  for (GtkWidget* child = gtk_widget_get_first_child(w); child;
       child = gtk_widget_get_next_sibling(child))
    describe(child, rows_out, labels_out);
}

// Depth first, with the widget itself tested before its children; of several rows with one title
// the first in tree order wins. Hidden rows are found as well, though `describe` leaves them out.
GtkWidget* find_row(GtkWidget* widget, const std::string& title) {
  if (settings_rows::title_of(widget) == title) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child))
    if (GtkWidget* found = find_row(child, title)) return found;
  return nullptr;
}

}  // namespace

SettingsWindow::Impl::~Impl() {
  // Subscriptions go first, so none of them is still held while the widgets are torn down. Hiding
  // the window can still emit "notify::visible", whose handler reads this object; that works
  // because the members live until the body ends.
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

  // A braced list is evaluated left to right, so the pages are built, and then added as tabs, in
  // this order. The names are the keys `pane` accepts. The window must already be stored in
  // `impl_`, since each builder is handed it.
  const std::pair<const char*, GtkWidget*> pages[] = {
      {"general", build_general_page(*impl_)},   {"reading", build_reading_page(*impl_)},
      {"live", build_live_updates_page(*impl_)}, {"readAloud", build_read_aloud_page(*impl_)},
      {"export", build_export_page(*impl_)},     {"accounts", build_accounts_page(*impl_)},
      {"privacy", build_privacy_page(*impl_)},
  };
  for (const auto& [name, page] : pages) {
    // The map borrows the page; the window owns it once added, so the pointer is good for as long
    // as the window is.
    impl_->pages[name] = page;
    adw_preferences_window_add(ADW_PREFERENCES_WINDOW(w), ADW_PREFERENCES_PAGE(page));
  }
  // Each showing looks again at what may have changed while the window was closed.
  settings_rows::on_notify(w, "notify::visible", [impl = impl_.get()] {
    // The signal comes on hiding as well as on showing; only a showing runs the refreshers.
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

std::string SettingsWindow::describe_json(const std::string& pane_name) const {
  GtkWidget* p = pane(pane_name);
  // An unknown pane gives the JSON value null, which a reader can tell from a pane with no rows.
  if (!p) return "null";
  std::vector<std::string> found_rows, labels;
  describe(p, found_rows, labels);
  std::string out = "{\"rows\":[";
  for (std::size_t i = 0; i < found_rows.size(); ++i) out += (i ? "," : "") + found_rows[i];
  // Whether the pane is the one on screen: a click on its tab can be lost on a busy display.
  const char* on_screen = gtk_widget_get_mapped(p) ? "true" : "false";
  return out + "],\"labels\":" + json_list(labels) + ",\"shown\":" + on_screen + "}";
}

// Sets a row through its widget, so the row's own handlers see the change. False means that
// nothing was changed: no such row, no item with that text, a switch value other than "true" or
// "false", or a row that is neither combo nor switch. Choosing the value already in place still
// returns true.
bool SettingsWindow::choose(const std::string& pane_name, const std::string& title,
                            const std::string& value) {
  GtkWidget* r = row(pane_name, title);
  if (!r) return false;
  if (ADW_IS_COMBO_ROW(r)) {
    const auto items = combo_items(r);
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i] == value) {
        rows::select(r, static_cast<guint>(i));
        return true;
      }
    return false;
  }
  if (GtkWidget* sw = switch_of(r)) {
    if (value != "true" && value != "false") return false;
    gtk_switch_set_active(GTK_SWITCH(sw), value == "true");
    return true;
  }
  return false;
}

}  // namespace quarnel::app::gtk
