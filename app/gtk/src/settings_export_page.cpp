// The Export pane: the starting choices of every export (preset, format, theme, paper and
// what uncommitted changes do), and the reader's own export presets, listed, made, copied,
// edited and deleted. Editing happens in a sheet over a draft that reaches the store only
// on Save.

#include <algorithm>
#include <memory>

#include "quarnel/app/export_choices.hpp"
#include "quarnel/app/preset_draft.hpp"
#include "quarnel/app/settings_window.hpp"
#include "settings_rows.hpp"
#include "settings_window_impl.hpp"

namespace quarnel::app::gtk {

namespace {

namespace rows = settings_rows;

// Builds the Export pane and runs the preset editor window. One section object, owned by the page,
// holds the store, the list widgets and the single open editor. Its show() rebuilds the preset
// rows from the store and then has the default-preset picker refilled. Edit, Duplicate and the New
// Preset menu each hand a draft to edit(), which changes only that draft until Save writes it to
// the store and queues another show(). The list and the error label must exist before the first
// show().
struct PresetsSection {
  core_api::CoreApi& core;
  exports::PresetStore& store;
  GtkWindow* parent = nullptr;
  GtkWidget* list = nullptr;   // the rows of the user presets
  GtkWidget* error = nullptr;  // the store's read error
  GtkWindow* editor = nullptr;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  // The default-preset picker, which offers the presets listed here.
  std::function<void()> presets_changed = {};

  void show();
  void edit(exports::PresetDraft draft);
};

// State of one editor window, which owns it as object data. The signal handlers hold bare pointers
// to it, so it must keep its address and live as long as the window's widgets can signal.
struct Editor {
  PresetsSection* section;
  exports::PresetDraft draft;
  GtkWidget* name = nullptr;
  GtkWidget* taken = nullptr;
  GtkWidget* save = nullptr;
  std::vector<std::pair<std::string, GtkWidget*>> fields;

  // Sets the name warning and Save from the current draft. It uses both widgets unchecked, so
  // edit() first calls it after the button bar is built.
  void update() {
    const bool is_taken = draft.name_taken(section->store, section->core);
    gtk_widget_set_visible(taken, is_taken);
    gtk_widget_set_sensitive(save, draft.can_save(section->store, section->core));
  }
};

GtkWidget* button(const char* label, std::function<void()> on_click) {
  GtkWidget* b = gtk_button_new_with_label(label);
  gtk_widget_set_valign(b, GTK_ALIGN_CENTER);
  rows::on_clicked(b, std::move(on_click));
  return b;
}

// Rebuilds from nothing each time, so it can follow any store change without leaving stale or
// doubled rows.
void PresetsSection::show() {
  // Asks for the first child afresh on each turn, so no pointer to a removed row is ever followed.
  while (GtkWidget* child = gtk_widget_get_first_child(list))
    gtk_list_box_remove(GTK_LIST_BOX(list), child);
  for (const auto& preset : store.presets()) {
    GtkWidget* row = rows::action_row(preset.name.c_str());
    const std::string name = preset.name;
    // The click handlers outlive this loop, and the reference into the store may go stale once
    // presets change, so they capture copies.
    const core_api::UserPreset copy = preset;
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), button("Edit…", [this, copy] {
                                edit(exports::PresetDraft::of(copy, copy.name));
                              }));
    // Unlike Edit, this gives of() no existing name and takes a free one from the store. The copy
    // is not stored until it is saved in the editor.
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), button("Duplicate", [this, copy] {
                                auto draft = exports::PresetDraft::of(copy);
                                draft.name = store.free_name(copy.name);
                                edit(std::move(draft));
                              }));
    GtkWidget* remove = button("Delete", [this, name] {
      store.remove(name);
      // Rebuilt once the button's own handler has returned.
      rows::later(alive, [this] { show(); });
    });
    gtk_widget_add_css_class(remove, "destructive-action");
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), remove);
    gtk_list_box_append(GTK_LIST_BOX(list), row);
  }
  // An empty list box is hidden, so no bare frame shows. The error label is set separately, so
  // rows and a read error can appear together.
  gtk_widget_set_visible(list, !store.presets().empty());
  gtk_widget_set_visible(error, store.error().has_value());
  if (store.error())
    gtk_label_set_text(GTK_LABEL(error),
                       ("presets.toml could not be read: " + *store.error()).c_str());
  // Calling an empty std::function throws, so a section without a picker attached is allowed for
  // here.
  if (presets_changed) presets_changed();
}

// The default preset: none, the built-in presets by id, the user's by name. The picker is
// refilled when the user presets change; a stored value none of them has (a preset deleted
// since) shows "None" and stays stored until another is picked.
struct PresetPicker {
  settings::DefaultsStore& defaults;
  GtkWidget* row = nullptr;
  std::vector<std::string> values = {};

  // Builds values and labels in step: a position in one is the same position in the other, and the
  // row's handler relies on that to turn a picked index into a stored value.
  void fill(core_api::CoreApi& core, exports::PresetStore& store) {
    values = {""};
    std::vector<std::string> labels = {"None"};
    for (const auto& p : exports::builtin_menus(core).presets) {
      values.push_back(p.id);
      labels.push_back(p.title);
    }
    for (const auto& p : store.presets()) {
      values.push_back(p.name);
      labels.push_back(p.name);
    }
    const std::string current = defaults.string(exports::kPresetKey).value_or("");
    // With two built-in presets and one of the user's, values holds four entries and the user's
    // preset is found at index 3. If a user's name equals a built-in id, the built-in entry is
    // found first.
    auto it = std::find(values.begin(), values.end(), current);
    rows::replace_items(row, labels,
                        it == values.end() ? 0 : static_cast<guint>(it - values.begin()));
  }
};

// A picker over one of the core's menus, after an entry for the empty value.
GtkWidget* menu_choice(settings::DefaultsStore& defaults, std::string_view key, const char* title,
                       const char* empty_label, const std::vector<core_api::ExportChoice>& menu) {
  // Index 0 stands for the empty value, so picking the first label stores "" and the menu's own
  // entries start at index 1.
  std::vector<std::string> values = {""};
  std::vector<std::string> labels = {empty_label};
  for (const auto& c : menu) {
    values.push_back(c.id);
    labels.push_back(c.title);
  }
  return rows::choice(defaults, key, title, values, labels);
}

// Opens the editor over its own copy of the draft. The draft is moved into the window's state, so
// Cancel needs no undo: dropping the window drops the edits.
void PresetsSection::edit(exports::PresetDraft draft) {
  // Only one editor exists at a time. Destroying the old one runs its destroy handler, which
  // clears the pointer before the new window is put there.
  if (editor) gtk_window_destroy(editor);
  GtkWindow* window = GTK_WINDOW(gtk_window_new());
  editor = window;
  gtk_window_set_title(window, "Preset");
  gtk_window_set_modal(window, TRUE);
  if (parent) gtk_window_set_transient_for(window, parent);
  gtk_window_set_default_size(window, 460, 560);
  // From here the window owns this object and frees it with its other data; no handler may delete
  // it.
  auto* e = new Editor{this, std::move(draft), nullptr, nullptr, nullptr, {}};
  g_object_set_data_full(
      G_OBJECT(window), "quarnel-preset-editor", e,
      +[](gpointer data) { delete static_cast<Editor*>(data); });

  GtkWidget* root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* scroller = gtk_scrolled_window_new();
  gtk_widget_set_vexpand(scroller, TRUE);
  GtkWidget* form = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_widget_set_margin_start(form, 18);
  gtk_widget_set_margin_end(form, 18);
  gtk_widget_set_margin_top(form, 18);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), form);
  gtk_box_append(GTK_BOX(root), scroller);

  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  auto label = [](const std::string& text) {
    GtkWidget* l = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(l), 0);
    return l;
  };
  e->name = gtk_entry_new();
  gtk_widget_set_hexpand(e->name, TRUE);
  // The text is set before the "changed" handler is connected further down. Otherwise filling the
  // entry would call update() while the warning label and Save are still null.
  gtk_editable_set_text(GTK_EDITABLE(e->name), e->draft.name.c_str());
  gtk_grid_attach(GTK_GRID(grid), label("Name"), 0, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), e->name, 1, 0, 1, 1);
  e->taken = gtk_label_new("A preset with this name already exists.");
  gtk_label_set_xalign(GTK_LABEL(e->taken), 0);
  gtk_widget_add_css_class(e->taken, "caption");
  gtk_widget_add_css_class(e->taken, "error");
  gtk_grid_attach(GTK_GRID(grid), e->taken, 1, 1, 1, 1);
  GtkWidget* heading = label("Settings (empty fields are left to the project)");
  gtk_widget_add_css_class(heading, "heading");
  gtk_widget_set_margin_top(heading, 12);
  gtk_grid_attach(GTK_GRID(grid), heading, 0, 2, 2, 1);
  // Rows 0 to 2 hold the name, the warning and the heading, so the first field lands in row 3 and
  // the next in row 4.
  int row = 3;
  for (const auto& field : exports::preset_fields(core)) {
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), field.placeholder.c_str());
    // Looks the key up with find, because operator[] would add an empty value to the draft for
    // every field merely displayed.
    auto found = e->draft.values.find(field.key);
    gtk_editable_set_text(GTK_EDITABLE(entry),
                          found != e->draft.values.end() ? found->second.c_str() : "");
    gtk_widget_set_hexpand(entry, TRUE);
    gtk_grid_attach(GTK_GRID(grid), label(field.title), 0, row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), entry, 1, row, 1, 1);
    ++row;
    const std::string key = field.key;
    // Connected after the entry is filled, so only the reader's typing writes to the draft.
    // Clearing a field stores an empty string under its key rather than erasing the key.
    rows::on_signal(entry, "changed", [e, entry, key] {
      e->draft.values[key] = gtk_editable_get_text(GTK_EDITABLE(entry));
    });
    e->fields.emplace_back(field.key, entry);
  }
  gtk_box_append(GTK_BOX(form), grid);

  GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_margin_start(bar, 12);
  gtk_widget_set_margin_end(bar, 12);
  gtk_widget_set_margin_top(bar, 12);
  gtk_widget_set_margin_bottom(bar, 12);
  // An empty box that takes the spare width and so pushes Cancel and Save to the right end.
  GtkWidget* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_hexpand(space, TRUE);
  gtk_box_append(GTK_BOX(bar), space);
  // Captures its own window instead of reading the editor pointer, and clears that pointer only if
  // it still names this window, so a newer editor is left alone.
  auto close = [this, window] {
    if (editor == window) editor = nullptr;
    gtk_window_destroy(window);
  };
  GtkWidget* cancel = button("Cancel", close);
  gtk_box_append(GTK_BOX(bar), cancel);
  // Checks can_save again on the click, since the button's state dates from the last update() and
  // the store is shared.
  e->save = button("Save", [this, e, close] {
    if (!e->draft.can_save(store, core)) return;
    // The save comes before close(), because closing drops the window that owns the draft. The
    // original name goes along with the built preset, so the store is told which entry was being
    // edited.
    store.save(e->draft.build(core), e->draft.original);
    rows::later(alive, [this] { show(); });
    close();
  });
  gtk_widget_add_css_class(e->save, "suggested-action");
  gtk_box_append(GTK_BOX(bar), e->save);
  gtk_box_append(GTK_BOX(root), bar);
  gtk_window_set_child(window, root);
  // Enter in the name entry activates Save. The setting fields do not activate the default, so
  // Enter there saves nothing.
  gtk_window_set_default_widget(window, e->save);
  gtk_entry_set_activates_default(GTK_ENTRY(e->name), TRUE);

  // Only a name change runs update(); the field handlers above just write their value into the
  // draft.
  rows::on_signal(e->name, "changed", [e] {
    e->draft.name = gtk_editable_get_text(GTK_EDITABLE(e->name));
    e->update();
  });
  // Escape is Cancel.
  GtkEventController* keys = gtk_shortcut_controller_new();
  // The controller sits on the window, so the widget passed to the callback is the window itself.
  // The shortcut takes ownership of the trigger and the action, and the controller takes the
  // shortcut.
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(keys),
      gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
                       gtk_callback_action_new(
                           +[](GtkWidget* w, GVariant*, gpointer) -> gboolean {
                             gtk_window_close(GTK_WINDOW(w));
                             return TRUE;
                           },
                           nullptr, nullptr)));
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
  // Escape and the title bar's close button do not pass through the close lambda. Without this
  // handler they would leave the editor pointer dangling, and the next edit() would destroy a
  // freed window.
  rows::on_signal(window, "destroy", [this, window] {
    if (editor == window) editor = nullptr;
  });
  // Sets the first state by hand, as no "changed" signal has fired yet: a draft that starts with a
  // taken name shows the warning at once.
  e->update();
  gtk_window_present(window);
}

}  // namespace

// Creates the section and the picker first, then the groups that use them, and fills the list
// last.
GtkWidget* build_export_page(SettingsWindow::Impl& impl) {
  GtkWidget* page = adw_preferences_page_new();
  adw_preferences_page_set_title(ADW_PREFERENCES_PAGE(page), "Export");
  adw_preferences_page_set_icon_name(ADW_PREFERENCES_PAGE(page), "document-send-symbolic");
  auto& core = impl.services.core;
  auto* section = new PresetsSection{core, exports::shared_presets(core)};
  // Ties the section to the page. The alive flag is cleared first, for callbacks still queued
  // through rows::later. The editor is destroyed before the delete, because its destroy handler
  // writes to the section.
  g_object_set_data_full(
      G_OBJECT(page), "quarnel-presets-section", section, +[](gpointer data) {
        auto* s = static_cast<PresetsSection*>(data);
        *s->alive = false;
        if (s->editor) gtk_window_destroy(s->editor);
        delete s;
      });

  auto& defaults = impl.services.defaults;
  const auto& menus = exports::builtin_menus(core);
  GtkWidget* choices = rows::group("Defaults");
  auto* preset = new PresetPicker{defaults};
  // The picker starts with no items and no values, and GTK reports "nothing selected" as the
  // largest guint, so the index is checked before use. Picking "None" stores the empty string.
  preset->row = rows::combo("Preset", {}, 0, [preset](guint i) {
    if (i < preset->values.size())
      preset->defaults.set_string(std::string(exports::kPresetKey), preset->values[i]);
  });
  // The picker lives as long as its row, which both the handler above and the section's callback
  // below count on.
  g_object_set_data_full(
      G_OBJECT(preset->row), "quarnel-preset-picker", preset,
      +[](gpointer data) { delete static_cast<PresetPicker*>(data); });
  rows::add(choices, preset->row);
  section->presets_changed = [preset, section] { preset->fill(section->core, section->store); };
  // Values and labels pair by position: the second label, "Word (.docx)", stores "docx". Unlike
  // theme and paper, this list has no entry for an empty value.
  rows::add(choices, rows::choice(defaults, exports::kFormatKey, "Format", {"pdf", "docx", "html"},
                                  {"PDF", "Word (.docx)", "Web page (.html)"}));
  rows::add(choices,
            menu_choice(defaults, exports::kThemeKey, "Theme", "Project default", menus.themes));
  rows::add(choices,
            menu_choice(defaults, exports::kPaperKey, "Paper", "Project default", menus.papers));
  rows::add(choices, rows::caption("A project's .qnstudio.toml and a document's front matter can "
                                   "set these too; choices here win, as flags do on the command "
                                   "line. Projects can also define presets in .qnstudio.toml as "
                                   "[presets.NAME]."));
  adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(choices));

  GtkWidget* group = rows::group("Presets");
  section->list = gtk_list_box_new();
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(section->list), GTK_SELECTION_NONE);
  gtk_widget_add_css_class(section->list, "boxed-list");
  rows::add(group, section->list);

  // "New Preset": empty, or a copy of a built-in preset.
  GMenu* menu = g_menu_new();
  g_menu_append(menu, "Empty", "presets.new-empty");
  GMenu* copies = g_menu_new();
  for (const auto& p : exports::builtin_menus(core).presets) {
    // The title is for the reader and the id is the action's target: a preset titled Draft reads
    // "Copy of Draft", while its id is what the handler receives.
    GMenuItem* item = g_menu_item_new(("Copy of " + p.title).c_str(), nullptr);
    g_menu_item_set_action_and_target_value(item, "presets.new-copy",
                                            g_variant_new_string(p.id.c_str()));
    g_menu_append_item(copies, item);
    g_object_unref(item);
  }
  g_menu_append_section(menu, nullptr, G_MENU_MODEL(copies));
  g_object_unref(copies);
  GtkWidget* new_button = gtk_menu_button_new();
  gtk_menu_button_set_label(GTK_MENU_BUTTON(new_button), "New Preset");
  gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(new_button), G_MENU_MODEL(menu));
  g_object_unref(menu);
  gtk_widget_set_halign(new_button, GTK_ALIGN_START);
  gtk_widget_set_margin_top(new_button, 8);
  rows::add(group, new_button);

  // The prefix "presets" given when the group is inserted makes "new-empty" answer to
  // "presets.new-empty". The menu button finds the group by looking up through its ancestors to
  // the page.
  GSimpleActionGroup* actions = g_simple_action_group_new();
  GSimpleAction* empty = g_simple_action_new("new-empty", nullptr);
  rows::on_signal(empty, "activate", [section] {
    exports::PresetDraft draft;
    draft.name = section->store.free_name("preset");
    section->edit(std::move(draft));
  });
  g_action_map_add_action(G_ACTION_MAP(actions), G_ACTION(empty));
  g_object_unref(empty);
  // The declared parameter type must match the string target set on the menu items, or GTK shows
  // them disabled.
  GSimpleAction* copy = g_simple_action_new("new-copy", G_VARIANT_TYPE_STRING);
  g_signal_connect(copy, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* id, gpointer data) {
                     auto* s = static_cast<PresetsSection*>(data);
                     const std::string name = g_variant_get_string(id, nullptr);
                     // The draft is first made under the built-in id, which is also the lookup
                     // key, and then gets a free name based on that id.
                     auto draft = exports::PresetDraft::of({name, s->core.builtin_preset(name)});
                     draft.name = s->store.free_name(name);
                     s->edit(std::move(draft));
                   }),
                   section);
  g_action_map_add_action(G_ACTION_MAP(actions), G_ACTION(copy));
  g_object_unref(copy);
  gtk_widget_insert_action_group(page, "presets", G_ACTION_GROUP(actions));
  g_object_unref(actions);

  section->error = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(section->error), 0);
  gtk_label_set_wrap(GTK_LABEL(section->error), TRUE);
  gtk_widget_add_css_class(section->error, "caption");
  gtk_widget_add_css_class(section->error, "error");
  rows::add(group, section->error);
  rows::add(group,
            rows::caption("Your presets appear in the export sheet beside Draft, Client and "
                          "Confidential. Values may use tokens such as {company}, {title}, "
                          "{date}, {page}, {pages} and {git.short}. A project's .qnstudio.toml "
                          "can define a preset of the same name; its values win."));
  adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(group));

  GtkWidget* git = rows::group("Git");
  // The empty value comes first and leaves the decision to the project; the other three override
  // it.
  rows::add(git, rows::choice(defaults, exports::kDirtyKey, "Uncommitted changes",
                              {"", "mark", "warn", "refuse"},
                              {"Project setting (mark by default)", "Mark the export",
                               "Mark and warn", "Don't export"}));
  rows::add(git, rows::caption("When the repository has uncommitted changes, {git.dirty} in a "
                               "header or footer prints \u201c-dirty\u201d; \u201cDon't "
                               "export\u201d stops the export instead."));
  adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(git));
  // Runs only now that the list, the error label and the picker callback are set, since show()
  // uses all three.
  section->show();
  // Each showing takes the window again as the editor's parent and redraws, which picks up presets
  // changed elsewhere in the shared store. The callback holds a bare section pointer, so it must
  // not run once the page is gone.
  impl.on_shown.push_back([section, &impl] {
    section->parent = impl.window;
    section->show();
  });
  section->parent = impl.window;
  return page;
}

}  // namespace quarnel::app::gtk
