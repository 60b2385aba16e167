/*
 * Builds the rows that the settings panes are made of and ties them to the stored defaults. A
 * control takes its first value from the store, and a later change by the reader is written back
 * before the pane's own callback runs. C++ callbacks are put on the heap and handed to GObject
 * signals, which free them with the connection. Lists refilled by code raise a counter that keeps
 * those changes from being taken for the reader's picks.
 */
#include "settings_rows.hpp"

#include <algorithm>

#include "quarnel/app/defaults_keys.hpp"

namespace quarnel::app::gtk::settings_rows {

namespace {

using Callback = std::function<void()>;

// GLib calls this when the closure is finalized, so a callback is freed once, after its handler
// can no longer run.
void free_callback(gpointer data, GClosure*) { delete static_cast<Callback*>(data); }

// Property notifications pass the property's description as a second argument, so the callback
// comes third. With the two-argument form below, the wrong pointer would be called.
void call_notify(GObject*, GParamSpec*, gpointer data) { (*static_cast<Callback*>(data))(); }
void call_clicked(GtkButton*, gpointer data) { (*static_cast<Callback*>(data))(); }

// Set while the builders change a selection themselves, so only the reader's picks store.
thread_local int g_programmatic = 0;

// Raises the counter for the length of a scope. A counter, not a flag, lets such scopes nest
// without the inner one ending the outer one early.
struct Programmatic {
  Programmatic() { ++g_programmatic; }
  ~Programmatic() { --g_programmatic; }
};

// GTK copies the strings and expects a null pointer at the end of the array, so the labels need to
// live only for this call. The caller owns the returned reference.
GtkStringList* string_list(const std::vector<std::string>& labels) {
  std::vector<const char*> items;
  for (const auto& l : labels) items.push_back(l.c_str());
  items.push_back(nullptr);
  return gtk_string_list_new(items.data());
}

}  // namespace

// For "notify::" signals only, whose handlers take three arguments.
void on_notify(gpointer object, const char* signal, std::function<void()> f) {
  g_signal_connect_data(object, signal, G_CALLBACK(call_notify), new Callback(std::move(f)),
                        free_callback, GConnectFlags(0));
}

// For signals whose handler gets just the object and the user data, the same shape as "clicked".
void on_signal(gpointer object, const char* signal, std::function<void()> f) {
  g_signal_connect_data(object, signal, G_CALLBACK(call_clicked), new Callback(std::move(f)),
                        free_callback, GConnectFlags(0));
}

void on_clicked(GtkWidget* button, std::function<void()> f) {
  g_signal_connect_data(button, "clicked", G_CALLBACK(call_clicked), new Callback(std::move(f)),
                        free_callback, GConnectFlags(0));
}

// Runs f from the idle loop, after the current signal has finished. Use it when a row has to be
// rebuilt in answer to its own change.
void later(std::shared_ptr<bool> alive, std::function<void()> f) {
  struct Job {
    std::shared_ptr<bool> alive;
    std::function<void()> f;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        // The flag is read when the job runs, not when it is queued, so an owner destroyed in
        // between is left alone. The job itself is freed by the destroy function in both cases.
        if (*job->alive) job->f();
        return G_SOURCE_REMOVE;
      },
      new Job{std::move(alive), std::move(f)},
      [](gpointer data) { delete static_cast<Job*>(data); });
}

GtkWidget* group(const char* title, const char* description) {
  GtkWidget* g = adw_preferences_group_new();
  if (title) adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(g), title);
  if (description) adw_preferences_group_set_description(ADW_PREFERENCES_GROUP(g), description);
  return g;
}

void add(GtkWidget* g, GtkWidget* row) { adw_preferences_group_add(ADW_PREFERENCES_GROUP(g), row); }

GtkWidget* caption(const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_widget_add_css_class(label, "caption");
  gtk_widget_add_css_class(label, "dim-label");
  gtk_widget_set_margin_top(label, 6);
  return label;
}

// The items are set before the handler is connected, so filling the row for the first time reports
// nothing. on_select gets the row's index and may be empty.
GtkWidget* combo(const char* title, const std::vector<std::string>& labels, guint selected_index,
                 std::function<void(guint)> on_select) {
  GtkWidget* row = adw_combo_row_new();
  adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title);
  replace_items(row, labels, selected_index);
  on_notify(row, "notify::selected", [row, on_select = std::move(on_select)] {
    if (g_programmatic > 0 || !on_select) return;
    const guint i = adw_combo_row_get_selected(ADW_COMBO_ROW(row));
    // A combo with no items has no selected position, and that marker must not reach the callers
    // as an index.
    if (i != GTK_INVALID_LIST_POSITION) on_select(i);
  });
  return row;
}

// Swaps the model and the selection together. Both steps can send a notification, so the guard
// covers the two of them; without it a refill would store whatever row the new model happens to
// start on.
void replace_items(GtkWidget* row, const std::vector<std::string>& labels, guint selected_index) {
  Programmatic quiet;
  GtkStringList* model = string_list(labels);
  adw_combo_row_set_model(ADW_COMBO_ROW(row), G_LIST_MODEL(model));
  // The row holds its own reference to the model, so the one from creation is dropped.
  g_object_unref(model);
  adw_combo_row_set_selected(ADW_COMBO_ROW(row), selected_index);
}

// Shows the stored value, or the setting's declared fallback if that value has no row, or else the
// first row. With the values "ask" and "always" and "always" stored, the index is 1. A substitute
// is only shown; the store changes when the reader picks a row.
GtkWidget* choice(settings::DefaultsStore& defaults, std::string_view key, const char* title,
                  const std::vector<std::string>& values, const std::vector<std::string>& labels,
                  std::function<void(const std::string&)> after) {
  const auto* entry = settings::defaults::choice_of(key);
  const std::string current = settings::defaults::choice(defaults, key);
  auto it = std::find(values.begin(), values.end(), current);
  if (it == values.end() && entry)
    it = std::find(values.begin(), values.end(), std::string(entry->fallback));
  const guint index = it == values.end() ? 0 : static_cast<guint>(it - values.begin());
  return combo(title, labels, index,
               [&defaults, k = std::string(key), values, after = std::move(after)](guint i) {
                 if (i >= values.size()) return;
                 defaults.set_string(k, values[i]);
                 if (after) after(values[i]);
               });
}

GtkWidget* toggle(settings::DefaultsStore& defaults, std::string_view key, bool fallback,
                  const char* title, std::function<void(bool)> after) {
  GtkWidget* row = adw_action_row_new();
  adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title);
  GtkWidget* sw = gtk_switch_new();
  gtk_widget_set_valign(sw, GTK_ALIGN_CENTER);
  // Set before the handler is connected, so showing the fallback doesn't write it to the store.
  gtk_switch_set_active(GTK_SWITCH(sw), defaults.bool_for_key(key, fallback));
  adw_action_row_add_suffix(ADW_ACTION_ROW(row), sw);
  // A click anywhere on the row flips the switch.
  adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), sw);
  on_notify(sw, "notify::active", [&defaults, sw, k = std::string(key), after = std::move(after)] {
    const bool on = gtk_switch_get_active(GTK_SWITCH(sw));
    defaults.set_bool(k, on);
    if (after) after(on);
  });
  return row;
}

GtkWidget* action_row(const char* title, const char* subtitle) {
  GtkWidget* row = adw_action_row_new();
  adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title);
  if (subtitle) adw_action_row_set_subtitle(ADW_ACTION_ROW(row), subtitle);
  return row;
}

GtkWidget* button_row(const char* title, const char* button, std::function<void()> on_click) {
  GtkWidget* row = action_row(title);
  GtkWidget* b = gtk_button_new_with_label(button);
  gtk_widget_set_valign(b, GTK_ALIGN_CENTER);
  on_clicked(b, std::move(on_click));
  adw_action_row_add_suffix(ADW_ACTION_ROW(row), b);
  return row;
}

// Shows a small picture before each item's text. The factory keeps the raw icon pointer, so the
// caller must keep that function in place while the row is in use. Setup builds the widgets of an
// item once, and bind fills them whenever the item is used for another position.
void set_item_icons(GtkWidget* row, std::function<GdkPaintable*(guint)>* icon) {
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  g_signal_connect(
      factory, "setup", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* item, gpointer) {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        GtkWidget* picture = gtk_picture_new();
        gtk_widget_set_size_request(picture, 28, 18);
        gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
        // The swatch is decoration: the text carries the meaning.
        gtk_accessible_update_state(GTK_ACCESSIBLE(picture), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
        gtk_box_append(GTK_BOX(box), picture);
        gtk_box_append(GTK_BOX(box), gtk_label_new(""));
        gtk_list_item_set_child(item, box);
      }),
      nullptr);
  g_signal_connect(
      factory, "bind", G_CALLBACK(+[](GtkSignalListItemFactory*, GtkListItem* item, gpointer data) {
        auto* icon_of = static_cast<std::function<GdkPaintable*(guint)>*>(data);
        GtkWidget* box = gtk_list_item_get_child(item);
        // Relies on the order used in setup: the picture first, then the label.
        GtkWidget* picture = gtk_widget_get_first_child(box);
        GtkWidget* label = gtk_widget_get_next_sibling(picture);
        auto* text = GTK_STRING_OBJECT(gtk_list_item_get_item(item));
        gtk_label_set_text(GTK_LABEL(label), text ? gtk_string_object_get_string(text) : "");
        GdkPaintable* paintable = (*icon_of)(gtk_list_item_get_position(item));
        gtk_picture_set_paintable(GTK_PICTURE(picture), paintable);
        // Without an image the picture is hidden, so its reserved size leaves no gap before the
        // text.
        gtk_widget_set_visible(picture, paintable != nullptr);
      }),
      icon);
  adw_combo_row_set_factory(ADW_COMBO_ROW(row), factory);
  g_object_unref(factory);
}

// Gives an empty string for a widget that isn't a preferences row, so callers can pass any child
// of a group.
std::string title_of(GtkWidget* row) {
  if (!ADW_IS_PREFERENCES_ROW(row)) return {};
  const char* t = adw_preferences_row_get_title(ADW_PREFERENCES_ROW(row));
  return t ? t : "";
}

guint selected(GtkWidget* row) { return adw_combo_row_get_selected(ADW_COMBO_ROW(row)); }

// Doesn't raise the counter, so a change made here reaches on_select and is stored like the
// reader's own pick.
void select(GtkWidget* row, guint index) { adw_combo_row_set_selected(ADW_COMBO_ROW(row), index); }

}  // namespace quarnel::app::gtk::settings_rows
