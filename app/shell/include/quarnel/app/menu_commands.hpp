#pragma once
// The menu bar as data: its menus, their items with the action each runs and its keys, and
// the rule that enables an item from what the active window shows. The views turn it into
// GIO menus and actions; the rules here are tested without a display.
//
// Actions are named with the group they live in: "app." for the few harmless ones the
// application exports on the session bus, "shell." for application commands that stay in a
// widget group (not exported), "win." for the active window's commands (not exported).
//
// Keys are GTK accelerator strings: Command becomes Control and Option Alt. None takes a key
// that GTK's text fields or the page's keymaps use (Control with A, B, C, D, E, F, G, H, I,
// K, N, O, P, R, S, U, V, W, X, Y, Z and Alt with letters are the page's or the fields').

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::app::shell {

enum class Needs {
  always,
  document,          // a document is shown in the active window
  folder_window,     // the active window is a folder window
  enclosing_folder,  // a document with a file, in a document window
  notes,             // a document with review notes
  zoom_in,           // a document below the largest zoom
  zoom_out,          // a document above the smallest zoom
  back,              // a document with a jump behind it
  forward,           // a document with a jump ahead of it
  notes_writable,    // a document whose notes can be saved
  annotate,          // a document whose notes can be saved, not presenting
  selected_note,     // a document with a selected note, not presenting
  export_image,      // a document whose page is not being made into an image
  export_section,    // as export_image, with a current section
  location,          // a folder window, or a document with a file: what Favorites can add
};

// What the active window shows, read each time the rules run.
struct MenuState {
  bool document = false;
  bool document_has_path = false;
  bool folder_window = false;
  bool notes = false;
  bool can_zoom_in = false;
  bool can_zoom_out = false;
  bool can_go_back = false;
  bool can_go_forward = false;
  bool notes_read_only = false;
  bool presenting = false;
  bool selected_note = false;
  bool exporting_image = false;
  bool current_section = false;
};

bool enabled(Needs needs, const MenuState& state);

struct MenuItem {
  std::string_view title;
  std::string_view action;  // empty for a submenu built by the view, named by `submenu`
  std::string_view keys = {};
  Needs needs = Needs::always;
  // A boolean setting the item flips ("tables.zebra"); its action is stateful.
  std::string_view setting = {};
  bool setting_default = false;
  std::string_view submenu = {};
  // The keys are handled by the window's own key controllers; the menu only shows them.
  bool keys_shown_only = false;
};

// Items are grouped in sections; a section ends at an item with an empty title.
struct Menu {
  std::string_view title;
  std::span<const MenuItem> items;
};

std::span<const Menu> menu_bar();
// The "Tables" submenu's toggles, in their order.
std::span<const MenuItem> table_toggles();
// The "Code" submenu's toggles.
std::span<const MenuItem> code_toggles();
// The items of a submenu the table names ("find", "copy-block", "notes", "tables", "code");
// empty for one the view fills itself.
std::span<const MenuItem> submenu_items(std::string_view name);
// The item that runs `action`; none.
std::optional<MenuItem> item_for(std::string_view action);

// The "Favorites" submenu, built afresh each time it is shown from the favorites and the
// favorite of what the active window shows.
struct FavoritesMenuRow {
  std::string id;
  std::string name;
  bool keep_offline = false;
  bool remote = false;
};
struct FavoritesMenu {
  struct Entry {
    std::string title;
    std::string id;
  };
  std::vector<Entry> open;           // one per favorite; a separator follows when there are any
  std::string toggle;                // "Add to Favorites" or "Remove from Favorites"
  std::optional<bool> keep_offline;  // shown, with its state, for a remote current favorite
  std::vector<Entry> remove;         // the "Remove" submenu, plain names
};
FavoritesMenu favorites_menu(const std::vector<FavoritesMenuRow>& favorites,
                             const std::optional<FavoritesMenuRow>& current);

}  // namespace quarnel::app::shell
