/*
 * Builds the application menu bar as a GMenuModel, places it in windows, and runs the commands
 * behind its "win." items. Building creates only the top titles; the items are filled in later by
 * whichever comes first of an explicit call, a menu being opened, or an idle moment after the
 * first frame. State that belongs to a bar, such as pending menus and changed item texts, is
 * attached to the model as object data and is freed with it. Per window, a separate object holds
 * the action group, binds its keys and keeps each action enabled or disabled to match the current
 * document.
 */
#include "quarnel/app/menu_bar.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <map>
#include <string>

#include "local_date.hpp"
#include "quarnel/app/document_detail.hpp"
#include "quarnel/app/preview_behaviour.hpp"
#include "quarnel/app/preview_controller.hpp"

namespace quarnel::app::gtk {

namespace menu_bar {

namespace {

// The title and help of an item that change while the app runs, kept on the bar's model.
struct ItemText {
  std::string title;
  std::string help;
};

using ItemTexts = std::map<std::string, ItemText, std::less<>>;
constexpr const char* kTextsKey = "quarnel-item-texts";

// Returns null both for a null bar and for one on which no text has been set, so callers fall back
// to the fixed titles.
ItemTexts* item_texts(GMenuModel* bar) {
  return bar ? static_cast<ItemTexts*>(g_object_get_data(G_OBJECT(bar), kTextsKey)) : nullptr;
}

const ItemText* item_text(GMenuModel* bar, std::string_view action) {
  ItemTexts* texts = item_texts(bar);
  if (!texts) return nullptr;
  // The map's std::less<> accepts the string_view as it is, without a temporary string.
  auto it = texts->find(action);
  return it == texts->end() ? nullptr : &it->second;
}

// Makes a new item that the caller must unref. A title stored on the bar replaces the fixed one;
// without a bar, as for submenu items, the fixed title is used.
GMenuItem* item_of(const shell::MenuItem& item, GMenuModel* bar = nullptr) {
  std::string title(item.title);
  const std::string action(item.action);
  if (const ItemText* text = item_text(bar, item.action)) title = text->title;
  GMenuItem* out = g_menu_item_new(title.c_str(), action.c_str());
  if (!item.keys.empty())
    g_menu_item_set_attribute(out, "accel", "s", std::string(item.keys).c_str());
  return out;
}

// The items in sections between their separators.
void append_items(GMenu* menu, std::span<const shell::MenuItem> items) {
  GMenu* section = g_menu_new();
  // Ends the running section and starts another, adding it only if it has items. The items A,
  // separator, separator, B thus give two sections, [A] and [B], and a leading or trailing
  // separator leaves no empty one.
  auto close_section = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
      g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    section = g_menu_new();
  };
  for (const auto& item : items) {
    if (item.title.empty()) {
      close_section();
      continue;
    }
    GMenuItem* entry = item_of(item);
    g_menu_append_item(section, entry);
    g_object_unref(entry);
  }
  close_section();
  g_object_unref(section);
}

// Hands back a reference the caller must release, in every branch. The recent folders and
// favorites are the shared menus themselves, not copies, so refilling them later updates the bars
// that contain them.
GMenu* submenu(std::string_view name, GMenu* recent_folders, GMenu* favorites) {
  if (name == "recent-folders") return G_MENU(g_object_ref(recent_folders));
  if (name == "favorites") return G_MENU(g_object_ref(favorites));
  GMenu* menu = g_menu_new();
  append_items(menu, shell::submenu_items(name));
  if (name == "appearance")
    for (const auto& [title, value] :
         {std::pair{"Auto", "auto"}, std::pair{"Light", "light"}, std::pair{"Dark", "dark"}}) {
      // The three entries share one action and differ only in their string target, which lets GTK
      // mark the one that equals the action's state.
      GMenuItem* entry = g_menu_item_new(title, nullptr);
      g_menu_item_set_action_and_target_value(entry, "shell.appearance",
                                              g_variant_new_string(value));
      g_menu_append_item(menu, entry);
      g_object_unref(entry);
    }
  return menu;
}

// One top menu's items, in sections between its separators.
void fill_menu(GMenu* top, const shell::Menu& menu, GMenu* recent_folders, GMenu* favorites,
               bool open_keys_shown, GMenuModel* bar) {
  GMenu* section = g_menu_new();
  auto close_section = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
      g_menu_append_section(top, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    section = g_menu_new();
  };
  for (const shell::MenuItem& item : menu.items) {
    if (item.title.empty()) {
      close_section();
      continue;
    }
    if (!item.submenu.empty()) {
      GMenu* sub = submenu(item.submenu, recent_folders, favorites);
      g_menu_append_submenu(section, std::string(item.title).c_str(), G_MENU_MODEL(sub));
      // The section holds its own reference to the submenu, so the one returned by submenu() is
      // released here.
      g_object_unref(sub);
      continue;
    }
    GMenuItem* entry = item_of(item, bar);
    // Adds the key text for opening a file only where the caller asked for it at build time.
    if (item.action == "shell.open-file" && open_keys_shown)
      g_menu_item_set_attribute(entry, "accel", "s", "<Control>o");
    g_menu_append_item(section, entry);
    g_object_unref(entry);
  }
  close_section();
  g_object_unref(section);
}

// What the bar's top menus still wait for, kept on the bar's model.
struct Pending {
  GMenu* recent_folders;
  GMenu* favorites;
  bool open_keys_shown;
  // Releases the references taken in build(), whether the bar was filled or was freed without ever
  // being filled.
  ~Pending() {
    g_object_unref(recent_folders);
    g_object_unref(favorites);
  }
};

constexpr const char* kPendingKey = "quarnel-menu-bar-pending";

// Fills the top menus once. The pending data is stolen rather than read, so the idle callback, an
// opening menu and an explicit fill can all call this and only the first does the work.
void fill_pending(GMenuModel* bar) {
  auto* pending = static_cast<Pending*>(g_object_steal_data(G_OBJECT(bar), kPendingKey));
  if (!pending) return;
  std::size_t i = 0;
  for (const shell::Menu& menu : shell::menu_bar()) {
    // build() appended the top menus in the order of shell::menu_bar(), so the same index finds
    // the matching one. The link comes with a reference, released below.
    GMenuModel* top = g_menu_model_get_item_link(bar, static_cast<int>(i++), G_MENU_LINK_SUBMENU);
    if (!top) continue;
    fill_menu(G_MENU(top), menu, pending->recent_folders, pending->favorites,
              pending->open_keys_shown, bar);
    g_object_unref(top);
  }
  delete pending;
}

// Runs whenever a popover's visibility changes, but after the first fill there is nothing left to
// do.
void fill_on_show(GObject*, GParamSpec*, gpointer bar) { fill_pending(G_MENU_MODEL(bar)); }

// GTK's menus have no help tags of their own: the item's button gets the help as its tooltip
// and its accessible description each time the menu opens.
// A menu's item buttons know their title, not their action: the title tells them apart.
void apply_help(GtkWidget* widget, const ItemTexts& texts) {
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(widget), "text")) {
    char* shown = nullptr;
    g_object_get(widget, "text", &shown, nullptr);
    for (const auto& [action, text] : texts)
      if (shown && text.title == shown) {
        // A null text removes a tooltip left from an earlier opening, when the help has since
        // become empty.
        gtk_widget_set_tooltip_text(widget, text.help.empty() ? nullptr : text.help.c_str());
        gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                       text.help.c_str(), -1);
      }
    g_free(shown);
  }
  // The item buttons sit at varying depths inside the popover, so the whole widget tree is walked.
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child))
    apply_help(child, texts);
}

void help_on_show(GObject* popover, GParamSpec*, gpointer bar) {
  ItemTexts* texts = item_texts(G_MENU_MODEL(bar));
  // The signal comes for hiding too; only showing needs the help applied.
  if (texts && gtk_widget_get_visible(GTK_WIDGET(popover))) apply_help(GTK_WIDGET(popover), *texts);
}

gboolean fill_when_idle(gpointer bar) {
  fill_pending(G_MENU_MODEL(bar));
  return G_SOURCE_REMOVE;
}

void fill_after_paint(GdkFrameClock* clock, gpointer bar) {
  // Disconnects itself so that one frame schedules one fill, not one per paint.
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(fill_after_paint), bar);
  // Low: the page's loading, which waits on this loop, goes first.
  g_idle_add_full(G_PRIORITY_LOW, fill_when_idle, g_object_ref(bar), g_object_unref);
}

// Once the window has drawn its first frame and the loop has nothing else to do.
void fill_after_first_frame(GtkWidget* window, gpointer bar) {
  // A bar that has already been filled needs nothing when its window is mapped again.
  if (!g_object_get_data(G_OBJECT(bar), kPendingKey)) return;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  // With no frame clock there is no paint to wait for, so the items are filled at once.
  if (!clock) {
    fill_pending(G_MENU_MODEL(bar));
    return;
  }
  g_signal_connect_object(clock, "after-paint", G_CALLBACK(fill_after_paint), bar,
                          GConnectFlags(0));
}

}  // namespace

// Returns a model with a reference that belongs to the caller. The two passed menus are kept by
// reference and may still be empty at this point, since they can be filled later in place.
GMenuModel* build(GMenu* recent_folders, GMenu* favorites, bool open_keys_shown) {
  // The bar's titles come at once; the items wait for fill(). Each popover of a bar builds a
  // widget for every item of its menu as soon as it has them, which before the first frame of
  // the first window cost more than the rest of its header.
  GMenu* bar = g_menu_new();
  for (const shell::Menu& menu : shell::menu_bar()) {
    GMenu* top = g_menu_new();
    g_menu_append_submenu(bar, std::string(menu.title).c_str(), G_MENU_MODEL(top));
    g_object_unref(top);
  }
  // The destroy function covers a bar that goes away before anything has filled it.
  g_object_set_data_full(
      G_OBJECT(bar), kPendingKey,
      new Pending{G_MENU(g_object_ref(recent_folders)), G_MENU(g_object_ref(favorites)),
                  open_keys_shown},
      +[](gpointer p) { delete static_cast<Pending*>(p); });
  return G_MENU_MODEL(bar);
}

void fill(GMenuModel* bar) { fill_pending(bar); }

// Changes an item's title and help. It can be called before the bar is filled: the loops below
// then find no items, and the stored title is picked up when the item is made.
void set_item_text(GMenuModel* bar, std::string_view action, const std::string& title,
                   const std::string& help) {
  ItemTexts* texts = item_texts(bar);
  if (!texts) {
    texts = new ItemTexts;
    g_object_set_data_full(
        G_OBJECT(bar), kTextsKey, texts, +[](gpointer p) { delete static_cast<ItemTexts*>(p); });
  }
  auto [at, added] = texts->try_emplace(std::string(action), ItemText{title, help});
  // A first entry counts as retitled, since the menu may still show the fixed title. If only the
  // help differs, storing it is enough, because the help is read from the map when a menu opens.
  const bool retitled = added || at->second.title != title;
  at->second = ItemText{title, help};
  if (!retitled) return;
  // A GMenu's items do not change in place: the item is put back under its new title.
  const auto item = shell::item_for(action);
  if (!item) return;
  for (int t = 0; t < g_menu_model_get_n_items(bar); ++t) {
    GMenuModel* top = g_menu_model_get_item_link(bar, t, G_MENU_LINK_SUBMENU);
    if (!top) continue;
    for (int s = 0; s < g_menu_model_get_n_items(top); ++s) {
      GMenuModel* section = g_menu_model_get_item_link(top, s, G_MENU_LINK_SECTION);
      if (!section) continue;
      for (int i = 0; i < g_menu_model_get_n_items(section); ++i) {
        char* name = nullptr;
        if (!g_menu_model_get_item_attribute(section, i, G_MENU_ATTRIBUTE_ACTION, "s", &name))
          continue;
        const bool same = name && action == name;
        g_free(name);
        if (!same) continue;
        GMenuItem* entry = item_of(*item, bar);
        // Removing and inserting at the same index keeps the section's length and order, so the
        // loop can carry on to other items with the same action.
        g_menu_remove(G_MENU(section), i);
        g_menu_insert_item(G_MENU(section), i, entry);
        g_object_unref(entry);
      }
      g_object_unref(section);
    }
    g_object_unref(top);
  }
}

// Reads back the title an item currently shows, with its help. There is no value if the action
// isn't found in a top menu's sections, which covers submenu items and a bar that hasn't been
// filled.
std::optional<std::pair<std::string, std::string>> item_state(GMenuModel* bar,
                                                              std::string_view action) {
  std::optional<std::pair<std::string, std::string>> found;
  for (int t = 0; t < g_menu_model_get_n_items(bar) && !found; ++t) {
    GMenuModel* top = g_menu_model_get_item_link(bar, t, G_MENU_LINK_SUBMENU);
    if (!top) continue;
    for (int s = 0; s < g_menu_model_get_n_items(top) && !found; ++s) {
      GMenuModel* section = g_menu_model_get_item_link(top, s, G_MENU_LINK_SECTION);
      if (!section) continue;
      for (int i = 0; i < g_menu_model_get_n_items(section) && !found; ++i) {
        char* name = nullptr;
        char* label = nullptr;
        // The order matters: name is compared only once it has been read, and label is fetched
        // only for the matching item. Both start as null, which g_free accepts.
        if (g_menu_model_get_item_attribute(section, i, G_MENU_ATTRIBUTE_ACTION, "s", &name) &&
            action == name &&
            g_menu_model_get_item_attribute(section, i, G_MENU_ATTRIBUTE_LABEL, "s", &label)) {
          const ItemText* text = item_text(bar, action);
          found.emplace(label, text ? text->help : std::string());
        }
        g_free(name);
        g_free(label);
      }
      g_object_unref(section);
    }
    g_object_unref(top);
  }
  return found;
}

// Refills the same GMenu instead of making a new one, so bars already linked to it follow. The
// title is what shows, and the path travels as the action's target.
void fill_recent_folders(GMenu* menu,
                         const std::vector<std::pair<std::string, std::string>>& rows) {
  g_menu_remove_all(menu);
  for (const auto& [title, path] : rows) {
    GMenuItem* entry = g_menu_item_new(title.c_str(), nullptr);
    g_menu_item_set_action_and_target_value(entry, "shell.open-recent-folder",
                                            g_variant_new_string(path.c_str()));
    g_menu_append_item(menu, entry);
    g_object_unref(entry);
  }
}

// Rebuilds the favorites menu in place: a section that opens them, then a section of commands with
// the toggle, an optional offline item and a "Remove" submenu.
void fill_favorites(GMenu* menu, const shell::FavoritesMenu& rows) {
  g_menu_remove_all(menu);
  // Takes over the item's reference, which allows an item to be created inside the call.
  auto append = [](GMenu* to, GMenuItem* item) {
    g_menu_append_item(to, item);
    g_object_unref(item);
  };
  // The two lists name the same favorites in the same order: one item and one target per
  // favorite serve both, and the action names are made once.
  GMenu* list = g_menu_new();
  GMenu* remove = g_menu_new();
  // A new variant is floating, and the first item to take it would own it. Sinking it keeps it
  // alive for reuse across the loops, until the unrefs below.
  GVariant* open_action = g_variant_ref_sink(g_variant_new_string("shell.open-favorite"));
  GVariant* remove_action = g_variant_ref_sink(g_variant_new_string("shell.remove-favorite"));
  const bool paired = rows.open.size() == rows.remove.size();
  for (std::size_t i = 0; i < rows.open.size(); ++i) {
    GMenuItem* item = g_menu_item_new(rows.open[i].title.c_str(), nullptr);
    g_menu_item_set_attribute_value(item, G_MENU_ATTRIBUTE_ACTION, open_action);
    g_menu_item_set_attribute_value(item, G_MENU_ATTRIBUTE_TARGET,
                                    g_variant_new_string(rows.open[i].id.c_str()));
    g_menu_append_item(list, item);
    // The appended item is copied on write: relabelled, it serves the second list.
    if (paired && rows.remove[i].id == rows.open[i].id) {
      g_menu_item_set_label(item, rows.remove[i].title.c_str());
      g_menu_item_set_attribute_value(item, G_MENU_ATTRIBUTE_ACTION, remove_action);
      g_menu_append_item(remove, item);
    }
    g_object_unref(item);
  }
  // Falls back to building the remove list from its own rows if any pair didn't match. With ids
  // [a, b] to open and [a, c] to remove, only one of two items was added, so the partial list is
  // cleared and made again.
  if (!paired ||
      g_menu_model_get_n_items(G_MENU_MODEL(remove)) != static_cast<int>(rows.remove.size())) {
    g_menu_remove_all(remove);
    for (const auto& row : rows.remove) {
      GMenuItem* item = g_menu_item_new(row.title.c_str(), nullptr);
      g_menu_item_set_attribute_value(item, G_MENU_ATTRIBUTE_ACTION, remove_action);
      g_menu_item_set_attribute_value(item, G_MENU_ATTRIBUTE_TARGET,
                                      g_variant_new_string(row.id.c_str()));
      append(remove, item);
    }
  }
  g_variant_unref(open_action);
  g_variant_unref(remove_action);
  // Without favorites the section is left out, so the menu starts with the commands.
  if (!rows.open.empty()) g_menu_append_section(menu, nullptr, G_MENU_MODEL(list));
  g_object_unref(list);
  GMenu* commands = g_menu_new();
  // Action and keys come from the fixed table, whose favorites entry must have at least one item,
  // while the title comes from rows because it changes with the state.
  const shell::MenuItem toggle = shell::submenu_items("favorites").front();
  GMenuItem* add = g_menu_item_new(rows.toggle.c_str(), std::string(toggle.action).c_str());
  g_menu_item_set_attribute(add, "accel", "s", std::string(toggle.keys).c_str());
  append(commands, add);
  if (rows.keep_offline) append(commands, g_menu_item_new("Keep Offline", "shell.keep-offline"));
  if (!rows.remove.empty()) g_menu_append_submenu(commands, "Remove", G_MENU_MODEL(remove));
  g_object_unref(remove);
  g_menu_append_section(menu, nullptr, G_MENU_MODEL(commands));
  g_object_unref(commands);
}

namespace {

struct Opening {
  std::function<void()> run;
};

// Calls the hook only when the popover appears, not when it closes.
void run_opening(GObject* popover, GParamSpec*, gpointer data) {
  if (!gtk_widget_get_visible(GTK_WIDGET(popover))) return;
  if (auto* opening = static_cast<Opening*>(data); opening->run) opening->run();
}

}  // namespace

// Inserts the bar after the first child of the window's content, which must be a GtkBox; otherwise
// it returns null and leaves the window as it was. The returned widget belongs to the content box.
GtkWidget* attach(GtkWindow* window, GMenuModel* model, GSimpleActionGroup* shell_group,
                  std::function<void()> opening) {
  GtkWidget* content = adw_application_window_get_content(ADW_APPLICATION_WINDOW(window));
  if (!content || !GTK_IS_BOX(content)) return nullptr;
  GtkWidget* bar = gtk_popover_menu_bar_new_from_model(model);
  gtk_box_insert_child_after(GTK_BOX(content), bar, gtk_widget_get_first_child(content));
  // Action names are resolved from a widget upwards, so putting the group on the content serves
  // both the bar and the shortcuts added there.
  gtk_widget_insert_action_group(content, "shell", G_ACTION_GROUP(shell_group));
  // The shell's own commands take their keys in every window that has the menus, ahead of
  // the page, which would keep them.
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(keys), GTK_SHORTCUT_SCOPE_MANAGED);
  for (const shell::Menu& menu : shell::menu_bar())
    for (const shell::MenuItem& item : menu.items)
      if (item.action.starts_with("shell.") && !item.keys.empty() && !item.keys_shown_only)
        gtk_shortcut_controller_add_shortcut(
            GTK_SHORTCUT_CONTROLLER(keys),
            gtk_shortcut_new(gtk_shortcut_trigger_parse_string(std::string(item.keys).c_str()),
                             gtk_named_action_new(std::string(item.action).c_str())));
  gtk_widget_add_controller(content, keys);
  for (GtkWidget* item = gtk_widget_get_first_child(bar); item;
       item = gtk_widget_get_next_sibling(item))
    for (GtkWidget* child = gtk_widget_get_first_child(item); child;
         child = gtk_widget_get_next_sibling(child))
      if (GTK_IS_POPOVER(child))
        g_signal_connect_object(child, "notify::visible", G_CALLBACK(help_on_show), model,
                                GConnectFlags(G_CONNECT_AFTER));
  if (opening) {
    for (GtkWidget* item = gtk_widget_get_first_child(bar); item;
         item = gtk_widget_get_next_sibling(item))
      for (GtkWidget* child = gtk_widget_get_first_child(item); child;
           child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_POPOVER(child))
          g_signal_connect_data(
              child, "notify::visible", G_CALLBACK(run_opening), new Opening{opening},
              +[](gpointer data, GClosure*) { delete static_cast<Opening*>(data); },
              GConnectFlags(0));
  }
  // A bar that is already filled, for example one shared with an earlier window, needs none of the
  // handlers below.
  if (!g_object_get_data(G_OBJECT(model), kPendingKey)) return bar;
  // A menu opened before then gets its items as it shows, before its first layout.
  for (GtkWidget* item = gtk_widget_get_first_child(bar); item;
       item = gtk_widget_get_next_sibling(item))
    for (GtkWidget* child = gtk_widget_get_first_child(item); child;
         child = gtk_widget_get_next_sibling(child))
      if (GTK_IS_POPOVER(child))
        g_signal_connect_object(child, "notify::visible", G_CALLBACK(fill_on_show), model,
                                GConnectFlags(0));
  g_signal_connect_object(window, "map", G_CALLBACK(fill_after_first_frame), model,
                          GConnectFlags(0));
  return bar;
}

}  // namespace menu_bar

// Registers the commands, then the keys, then the signals that keep them up to date. The order
// counts: add_key skips an action that isn't registered yet, and refresh() sets the enabled state
// only of those in the group.
WindowCommands::WindowCommands(GtkWindow* window, Hooks hooks)
    : window_(window), hooks_(std::move(hooks)) {
  group_ = g_simple_action_group_new();
  // Looks up the document when the command runs, not when it is registered, so one action serves
  // whichever document is current and does nothing when there is none.
  auto detail = [this](auto run) {
    return [this, run] {
      if (DocumentDetail* d = hooks_.current ? hooks_.current() : nullptr) run(*d);
    };
  };
  // Keeps a copy of the hook and tolerates an empty one.
  auto hook = [](const std::function<void()>& f) {
    return [f] {
      if (f) f();
    };
  };
  add("close", hook(hooks_.close));
  add("new-tab", hook(hooks_.new_tab));
  add("open-enclosing-folder", hook(hooks_.open_enclosing_folder));
  add("open-in-editor", detail([](DocumentDetail& d) { d.behaviour().open_in_editor(); }));
  add("toggle-sidebar", detail([](DocumentDetail& d) { d.controller().toggle_sidebar(); }));
  add("present", detail([](DocumentDetail& d) { d.controller().toggle_presenting(); }));
  add("share-review", hook(hooks_.share_review));
  add("jump", hook(hooks_.jump));
  add("reload", detail([](DocumentDetail& d) { d.reload(); }));
  add("toggle-favorite", hook(hooks_.toggle_favorite));
  add("find", detail([](DocumentDetail& d) { d.open_find(); }));
  add("find-next", detail([](DocumentDetail& d) { d.behaviour().find_next(1); }));
  add("find-previous", detail([](DocumentDetail& d) { d.behaviour().find_previous(1); }));
  add("use-selection-for-find",
      detail([](DocumentDetail& d) { d.behaviour().use_selection_for_find(); }));
  add("clear-change-highlights",
      detail([](DocumentDetail& d) { d.controller().clear_change_highlights(); }));
  add("zoom-reset", detail([](DocumentDetail& d) { d.controller().reset_zoom(); }));
  add("zoom-in", detail([](DocumentDetail& d) { d.controller().zoom_in(); }));
  add("zoom-out", detail([](DocumentDetail& d) { d.controller().zoom_out(); }));
  add("back", detail([](DocumentDetail& d) { d.behaviour().go_back(); }));
  add("forward", detail([](DocumentDetail& d) { d.behaviour().go_forward(); }));
  add("report-problem", detail([](DocumentDetail& d) { d.controller().report_problem(); }));
  add("search-folder", hook(hooks_.search_folder));
  add("highlight-for-agent",
      detail([](DocumentDetail& d) { d.controller().highlight_for_agent(); }));
  add("copy-reference-for-agent",
      detail([](DocumentDetail& d) { d.behaviour().copy_reference_for_agent(false); }));
  add("copy-annotations-for-agent", detail([](DocumentDetail& d) {
        d.behaviour().copy_annotations_for_agent(local_date_today());
      }));
  for (const auto& [name, kind] : {std::pair{"copy-block-markdown", model::CopyBlockKind::markdown},
                                   std::pair{"copy-block-rich", model::CopyBlockKind::rich},
                                   std::pair{"copy-block-code", model::CopyBlockKind::code},
                                   std::pair{"copy-block-csv", model::CopyBlockKind::csv},
                                   std::pair{"copy-block-tsv", model::CopyBlockKind::tsv},
                                   std::pair{"copy-block-svg", model::CopyBlockKind::svg},
                                   std::pair{"copy-block-png", model::CopyBlockKind::png}})
    add(name, detail([kind](DocumentDetail& d) { d.behaviour().copy_block(kind); }));
  add("annotate-block",
      detail([](DocumentDetail& d) { d.behaviour().annotate_block_at_reading(); }));
  add("accept-note", detail([](DocumentDetail& d) { d.behaviour().accept_selected_note(); }));
  add("reopen-note", detail([](DocumentDetail& d) { d.behaviour().reopen_selected_note(); }));
  add("delete-note", detail([](DocumentDetail& d) { d.behaviour().delete_selected_note(); }));

  GtkWidget* content = adw_application_window_get_content(ADW_APPLICATION_WINDOW(window_));
  // Falls back to the window itself if it has no content yet.
  GtkWidget* home = content ? content : GTK_WIDGET(window_);
  gtk_widget_insert_action_group(home, "win", G_ACTION_GROUP(group_));
  // The keys the window's own controllers do not have yet; in the bubble phase, so that a
  // text field or the page that takes a key keeps it. On the window itself: with no focus
  // widget (the focused button turned insensitive, say) keys reach the window alone.
  GtkEventController* keys = gtk_shortcut_controller_new();
  auto shortcut = [&](std::string_view keys_text, std::string_view action) {
    // The controller belongs to the window and can outlive this object, so the shortcut carries a
    // weak pointer that expires with it.
    struct Run {
      std::weak_ptr<bool> alive;
      WindowCommands* self;
      std::string name;
    };
    GtkShortcutAction* run = gtk_callback_action_new(
        +[](GtkWidget*, GVariant*, gpointer data) -> gboolean {
          auto* r = static_cast<Run*>(data);
          // Goes through activate() to bring the enabled state up to date first. A false result
          // tells GTK the key wasn't used, so it can go on to other handlers.
          return !r->alive.expired() && r->self->activate(r->name);
        },
        new Run{alive_, this, std::string(action.substr(4))},
        +[](gpointer data) { delete static_cast<Run*>(data); });
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(keys),
        gtk_shortcut_new(gtk_shortcut_trigger_parse_string(std::string(keys_text).c_str()), run));
  };
  auto add_key = [&](const shell::MenuItem& item) {
    if (item.keys.empty() || item.keys_shown_only || !item.action.starts_with("win.")) return;
    const std::string name(item.action.substr(4));
    // A menu entry without a registered action gets no key, which would otherwise be bound to
    // nothing.
    if (!g_action_map_lookup_action(G_ACTION_MAP(group_), name.c_str())) return;
    shortcut(item.keys, item.action);
  };
  for (const shell::Menu& menu : shell::menu_bar())
    for (const shell::MenuItem& item : menu.items) {
      add_key(item);
      for (const shell::MenuItem& sub : shell::submenu_items(item.submenu)) add_key(sub);
    }
  // Control+D is also a page keymap's (half a page down): in the bubble phase the page that
  // takes it keeps it, and only the other styles' windows add or remove the favorite.
  for (const shell::MenuItem& item : shell::submenu_items("favorites"))
    if (item.action.starts_with("win.")) shortcut(item.keys, item.action);
  gtk_widget_add_controller(GTK_WIDGET(window_), keys);

  auto changed =
      +[](GObject*, GParamSpec*, gpointer self) { static_cast<WindowCommands*>(self)->refresh(); };
  // Activating the window or moving the focus can change which commands apply, so both lead to a
  // refresh.
  g_signal_connect(window_, "notify::is-active", G_CALLBACK(changed), this);
  g_signal_connect(window_, "notify::focus-widget", G_CALLBACK(changed), this);
  refresh();
}

// Subscriptions and signal handlers are dropped first, since they would call refresh() on an
// object that is going away. The group is released last, as refresh() uses it.
WindowCommands::~WindowCommands() {
  *alive_ = false;
  watching_.clear();
  g_signal_handlers_disconnect_by_data(window_, this);
  g_object_unref(group_);
}

void WindowCommands::add(const char* name, std::function<void()> run) {
  GSimpleAction* action = g_simple_action_new(name, nullptr);
  // The function lives on the heap because a C signal passes only a pointer; it is deleted along
  // with the connection.
  auto* stored = new std::function<void()>(std::move(run));
  g_signal_connect_data(
      action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer f) {
        (*static_cast<std::function<void()>*>(f))();
      }),
      stored, +[](gpointer f, GClosure*) { delete static_cast<std::function<void()>*>(f); },
      GConnectFlags(0));
  g_action_map_add_action(G_ACTION_MAP(group_), G_ACTION(action));
  // The group now holds its own reference to the action.
  g_object_unref(action);
}

// Takes a snapshot of what the menu conditions depend on. Without a current document only
// folder_window is filled in and the rest keeps its defaults.
shell::MenuState WindowCommands::state() const {
  shell::MenuState s;
  s.folder_window = hooks_.folder_window;
  DocumentDetail* d = hooks_.current ? hooks_.current() : nullptr;
  if (!d) return s;
  s.document = true;
  s.document_has_path = !d->path().empty();
  s.notes = !d->controller().notes.peek().empty();
  s.can_zoom_in = d->controller().can_zoom_in();
  s.can_zoom_out = d->controller().can_zoom_out();
  s.can_go_back = d->behaviour().can_go_back();
  s.can_go_forward = d->behaviour().can_go_forward();
  s.notes_read_only = d->controller().notes_read_only();
  s.presenting = d->controller().is_presenting.peek();
  s.selected_note = d->behaviour().selected_note.peek().has_value();
  s.exporting_image = d->controller().is_exporting_image.peek();
  s.current_section = d->controller().current_section.peek().has_value();
  return s;
}

// Moves the subscriptions to the current document when it has changed.
void WindowCommands::watch_current() {
  DocumentDetail* d = hooks_.current ? hooks_.current() : nullptr;
  // This runs on every refresh, including one started by a subscription below. Without the early
  // return, each change would tear down and renew the subscriptions, even the one whose callback
  // is running.
  if (d == watched_) return;
  watched_ = d;
  watching_.clear();
  if (!d) return;
  std::weak_ptr<bool> alive = alive_;
  auto again = [this, alive] {
    // Checks that this object is still alive before using it, in case a notification arrives
    // during or after its destruction.
    if (auto live = alive.lock(); live && *live) refresh();
  };
  watching_.push_back(d->controller().zoom.subscribe(again));
  watching_.push_back(d->controller().notes.subscribe(again));
  watching_.push_back(d->behaviour().back_stack.subscribe(again));
  watching_.push_back(d->behaviour().forward_stack.subscribe(again));
  watching_.push_back(d->controller().is_presenting.subscribe(again));
  watching_.push_back(d->behaviour().selected_note.subscribe(again));
  watching_.push_back(d->controller().is_exporting_image.subscribe(again));
  watching_.push_back(d->controller().current_section.subscribe(again));
}

// Switches to the current document first, then sets the enabled state of the group's actions from
// a single snapshot.
void WindowCommands::refresh() {
  watch_current();
  const shell::MenuState s = state();
  char** names = g_action_group_list_actions(G_ACTION_GROUP(group_));
  for (char** n = names; n && *n; ++n) {
    const auto item = shell::item_for(std::string("win.") + *n);
    // An action with no menu entry has no condition to test, so it stays enabled.
    const bool on = item ? shell::enabled(item->needs, s) : true;
    g_simple_action_set_enabled(
        G_SIMPLE_ACTION(g_action_map_lookup_action(G_ACTION_MAP(group_), *n)), on);
  }
  g_strfreev(names);
}

// Refreshes before testing, so a key pressed right after a change isn't judged by an old state.
// Returns false for an unknown or disabled action, and true once it has been activated.
bool WindowCommands::activate(const std::string& name) {
  refresh();
  GAction* action = g_action_map_lookup_action(G_ACTION_MAP(group_), name.c_str());
  if (!action || !g_action_get_enabled(action)) return false;
  g_action_activate(action, nullptr);
  return true;
}

}  // namespace quarnel::app::gtk
