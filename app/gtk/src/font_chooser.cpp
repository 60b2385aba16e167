// The sheet that lists the installed font families for the text or the code font, with a
// search field; for code the fixed-pitch families come first under their own header.

#include <glib.h>

#include <memory>

#include "settings_rows.hpp"
#include "settings_window_impl.hpp"

namespace quarnel::app::gtk {

namespace {

// State shared by the sheet's handlers and fill(). The widget pointers are borrowed from the
// window's tree and are good as long as the window lives.
struct Chooser {
  settings::FontRole role = settings::FontRole::body;
  std::vector<settings::installed_fonts::Family> families;
  // Kept as a name and not as a row, because fill() destroys the rows on each search while the
  // choice has to outlast them.
  std::optional<std::string> selection;
  std::function<void(const std::string&)> choose;
  GtkWidget* window = nullptr;
  GtkWidget* list = nullptr;
  GtkWidget* use = nullptr;
  std::string query;
};

// Case folding makes the search ignore case beyond ASCII as well. GLib returns a new string, which
// is copied and then freed here.
std::string folded(const std::string& text) {
  gchar* f = g_utf8_casefold(text.c_str(), -1);
  std::string out = f ? f : "";
  g_free(f);
  return out;
}

// Strips spaces and tabs at both ends. For "  mono " the first kept index is 2 and the last is 5,
// so 5 - 2 + 1 = 4 characters remain; text made of blanks alone gives an empty string.
std::string trimmed(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Rebuilds the whole list from families, query and selection. Removing the selected row can emit
// row-selected with a null row, which the handler ignores, so the selection survives and is
// applied again if its family is still shown.
void fill(Chooser& c) {
  while (GtkWidget* child = gtk_widget_get_first_child(c.list))
    gtk_list_box_remove(GTK_LIST_BOX(c.list), child);
  const auto needle = folded(trimmed(c.query));
  // Points into c.families, which therefore must not change while the rows are being built.
  std::vector<const settings::installed_fonts::Family*> shown;
  // An empty needle keeps each family; otherwise the folded name has to contain the needle at some
  // position, so "mono" finds "DejaVu Sans Mono".
  for (const auto& f : c.families)
    if (needle.empty() || folded(f.name).find(needle) != std::string::npos) shown.push_back(&f);
  auto add_header = [&c](const char* text) {
    GtkWidget* header = gtk_label_new(text);
    gtk_widget_add_css_class(header, "heading");
    gtk_label_set_xalign(GTK_LABEL(header), 0);
    GtkWidget* row = gtk_list_box_row_new();
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), header);
    // Headers can be neither selected nor activated, so keyboard and pointer selection pass over
    // them.
    gtk_list_box_row_set_selectable(GTK_LIST_BOX_ROW(row), FALSE);
    gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), FALSE);
    gtk_list_box_append(GTK_LIST_BOX(c.list), row);
  };
  auto add_family = [&c](const settings::installed_fonts::Family& f) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* name = gtk_label_new(f.name.c_str());
    gtk_widget_set_hexpand(name, TRUE);
    gtk_label_set_xalign(GTK_LABEL(name), 0);
    GtkWidget* sample = gtk_label_new("Aa");
    gtk_widget_add_css_class(sample, "dim-label");
    // Pango markup would read the family as markup; attributes take it as a plain name.
    PangoAttrList* attrs = pango_attr_list_new();
    // The list takes over the attributes inserted into it, and the label holds its own reference
    // to the list, so the unref below releases just the one made here.
    pango_attr_list_insert(attrs, pango_attr_family_new(f.name.c_str()));
    // Pango sizes are in 1/PANGO_SCALE points; with a scale of 1024, 14 points become 14336.
    pango_attr_list_insert(attrs, pango_attr_size_new(14 * PANGO_SCALE));
    gtk_label_set_attributes(GTK_LABEL(sample), attrs);
    pango_attr_list_unref(attrs);
    // The sample says nothing to a screen reader; the row's label carries the family name.
    gtk_accessible_update_state(GTK_ACCESSIBLE(sample), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    gtk_box_append(GTK_BOX(box), name);
    gtk_box_append(GTK_BOX(box), sample);
    GtkWidget* row = gtk_list_box_row_new();
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), box);
    gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   f.name.c_str(), -1);
    // The row owns a copy of the name, freed with it, so the selection handler can read the family
    // without knowing the row's index, which headers and filtering shift.
    g_object_set_data_full(G_OBJECT(row), "family", g_strdup(f.name.c_str()), g_free);
    gtk_list_box_append(GTK_LIST_BOX(c.list), row);
    // An empty optional equals no name, so nothing is selected then. Selecting emits row-selected,
    // which stores the same name again.
    if (c.selection == f.name) gtk_list_box_select_row(GTK_LIST_BOX(c.list), GTK_LIST_BOX_ROW(row));
  };
  // The order given by ordered() is kept within both groups. Of five matches with two fixed-pitch,
  // those two come under the first header and three under the second; a header stays even when its
  // group is empty.
  if (c.role == settings::FontRole::code) {
    add_header("Monospaced");
    for (auto* f : shown)
      if (f->is_fixed_pitch) add_family(*f);
    add_header("Other Fonts");
    for (auto* f : shown)
      if (!f->is_fixed_pitch) add_family(*f);
  } else {
    for (auto* f : shown) add_family(*f);
  }
  // The button follows the selection, not the visible rows, so a choice hidden by the search can
  // still be used.
  gtk_widget_set_sensitive(c.use, c.selection.has_value());
}

}  // namespace

// Returns once the sheet is presented; the answer comes later through choose, which is called with
// the family name on "Use Font" and not at all on cancel or Escape.
void show_font_chooser(GtkWindow* parent, const settings::installed_fonts::Listing& fonts,
                       settings::FontRole role, const std::string& current,
                       std::function<void(const std::string&)> choose) {
  auto c = std::make_shared<Chooser>();
  c->role = role;
  c->families = settings::installed_fonts::ordered(fonts.installed_families(), role);
  // An empty name means no current font, which leaves "Use Font" insensitive until a row is
  // picked.
  if (!current.empty()) c->selection = current;
  c->choose = std::move(choose);

  c->window = gtk_window_new();
  gtk_window_set_modal(GTK_WINDOW(c->window), TRUE);
  if (parent) gtk_window_set_transient_for(GTK_WINDOW(c->window), parent);
  gtk_window_set_default_size(GTK_WINDOW(c->window), 420, 480);
  gtk_window_set_title(GTK_WINDOW(c->window), role == settings::FontRole::body
                                                  ? "Choose a Text Font"
                                                  : "Choose a Code Font");
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
  for (auto side : {&gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom,
                    &gtk_widget_set_margin_start, &gtk_widget_set_margin_end})
    side(box, 12);
  GtkWidget* heading =
      gtk_label_new(role == settings::FontRole::body ? "Choose a Text Font" : "Choose a Code Font");
  gtk_widget_add_css_class(heading, "heading");
  gtk_label_set_xalign(GTK_LABEL(heading), 0);
  GtkWidget* search = gtk_search_entry_new();
  g_object_set(search, "placeholder-text", "Search fonts", nullptr);
  gtk_accessible_update_property(GTK_ACCESSIBLE(search), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Search installed fonts", -1);
  c->list = gtk_list_box_new();
  gtk_accessible_update_property(GTK_ACCESSIBLE(c->list), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Installed fonts", -1);
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), c->list);
  gtk_widget_set_size_request(scroller, -1, 300);
  gtk_widget_set_vexpand(scroller, TRUE);
  GtkWidget* bottom = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GtkWidget* note = settings_rows::caption("The preview uses the font by name; it is not copied.");
  gtk_widget_set_hexpand(note, TRUE);
  GtkWidget* cancel = gtk_button_new_with_label("Cancel");
  c->use = gtk_button_new_with_label("Use Font");
  gtk_widget_add_css_class(c->use, "suggested-action");
  gtk_box_append(GTK_BOX(bottom), note);
  gtk_box_append(GTK_BOX(bottom), cancel);
  gtk_box_append(GTK_BOX(bottom), c->use);
  for (GtkWidget* w : {heading, search, scroller, bottom}) gtk_box_append(GTK_BOX(box), w);
  gtk_window_set_child(GTK_WINDOW(c->window), box);
  // Makes "Use Font" the action for Enter where the focused widget passes it to the window's
  // default.
  gtk_window_set_default_widget(GTK_WINDOW(c->window), c->use);
  // The sheet owns its state; it goes with the window.
  g_object_set_data_full(G_OBJECT(c->window), "chooser", new std::shared_ptr<Chooser>(c),
                         [](gpointer p) { delete static_cast<std::shared_ptr<Chooser>*>(p); });
  Chooser* raw = c.get();
  settings_rows::on_signal(search, "search-changed", [raw, search] {
    raw->query = gtk_editable_get_text(GTK_EDITABLE(search));
    fill(*raw);
  });
  g_signal_connect(
      c->list, "row-selected", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow* row, gpointer data) {
        auto* ch = static_cast<Chooser*>(data);
        // A null row means the selection was cleared, as happens while fill() empties the list.
        // Taking it as a choice would lose the selected family at the first search.
        if (!row) return;
        const char* family = static_cast<const char*>(g_object_get_data(G_OBJECT(row), "family"));
        if (family) ch->selection = family;
        gtk_widget_set_sensitive(ch->use, ch->selection.has_value());
      }),
      raw);
  settings_rows::on_clicked(cancel, [raw] { gtk_window_destroy(GTK_WINDOW(raw->window)); });
  settings_rows::on_clicked(c->use, [raw] {
    // The callback runs before the window is destroyed, because destroying it can free the Chooser
    // that raw and the selected name live in.
    if (raw->selection && raw->choose) raw->choose(*raw->selection);
    gtk_window_destroy(GTK_WINDOW(raw->window));
  });
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(keys),
      gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
                       gtk_named_action_new("window.close")));
  gtk_widget_add_controller(c->window, keys);
  // Comes after the handlers are connected and c->use is set, since fill() both selects a row and
  // updates that button.
  fill(*c);
  gtk_window_present(GTK_WINDOW(c->window));
}

}  // namespace quarnel::app::gtk
