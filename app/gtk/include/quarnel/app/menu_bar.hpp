#pragma once
// The menu bar under each window's header bar: a GtkPopoverMenuBar over a GMenu made from the
// shell's table, and the window's own commands in a widget action group that GApplication
// never exports on the bus. Their enabled states follow what the window shows.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/menu_commands.hpp"
#include "quarnel/app/signal.hpp"

typedef struct _GMenu GMenu;
typedef struct _GMenuModel GMenuModel;
typedef struct _GSimpleActionGroup GSimpleActionGroup;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace quarnel::app::gtk {

class DocumentDetail;

namespace menu_bar {

// The whole bar. `recent_folders` is the shared submenu of "Open Recent Folder";
// `open_keys_shown` shows Control+O beside Open… (the Start window's own key: in windows with
// a page the page's keymaps own it). The top menus are empty until fill(): attach() fills them
// once its window has drawn its first frame, or as one of them opens.
// `favorites` is the shared "Favorites" submenu, filled by fill_favorites().
GMenuModel* build(GMenu* recent_folders, GMenu* favorites, bool open_keys_shown);
// Gives the top menus of a bar from build() their items; once.
void fill(GMenuModel* bar);
// The title and help of the item that runs `action`, in place of the table's title; the
// help shows as the item's tooltip. The item keeps its place in the bar.
void set_item_text(GMenuModel* bar, std::string_view action, const std::string& title,
                   const std::string& help);
// The title the bar shows for that item and its help; none before the bar is filled.
std::optional<std::pair<std::string, std::string>> item_state(GMenuModel* bar,
                                                              std::string_view action);
// Fills the shared submenu: one item per folder, titled, its path the action's target.
void fill_recent_folders(GMenu* menu, const std::vector<std::pair<std::string, std::string>>& rows);
// Fills the shared submenu: the favorites to open ("shell.open-favorite" with the id), the
// add-or-remove item of the window, "Keep Offline" ("shell.keep-offline", a toggle) and the
// "Remove" submenu ("shell.remove-favorite").
void fill_favorites(GMenu* menu, const shell::FavoritesMenu& rows);
// Puts the bar under the header bar of a window whose content is a vertical box led by it,
// and the application's widget group (prefix "shell") on the window's content.
// `opening` runs as one of its top menus is about to show, so menus built from the moment's
// state can be refilled first.
GtkWidget* attach(GtkWindow* window, GMenuModel* model, GSimpleActionGroup* shell_group,
                  std::function<void()> opening = {});

}  // namespace menu_bar

// A window's commands as actions "win.…" on its content, with their keys where the window's
// own key controllers do not have them yet.
class WindowCommands {
 public:
  struct Hooks {
    std::function<DocumentDetail*()> current;  // the shown document; none
    bool folder_window = false;
    std::function<void()> close;
    std::function<void()> new_tab;
    std::function<void()> open_enclosing_folder;
    std::function<void()> share_review;
    std::function<void()> jump;
    // A folder window's search tab with its field focused.
    std::function<void()> search_folder;
    // Adds what the window shows to the favorites, or removes its favorite.
    std::function<void()> toggle_favorite;
  };
  WindowCommands(GtkWindow* window, Hooks hooks);
  ~WindowCommands();
  WindowCommands(const WindowCommands&) = delete;
  WindowCommands& operator=(const WindowCommands&) = delete;

  // Reads what the window shows and enables the actions by the shell's rules.
  void refresh();
  shell::MenuState state() const;
  // Runs a window action by name ("zoom-in"); false when it is missing or off.
  bool activate(const std::string& name);

 private:
  void add(const char* name, std::function<void()> run);
  void watch_current();

  GtkWindow* window_;
  Hooks hooks_;
  GSimpleActionGroup* group_ = nullptr;
  DocumentDetail* watched_ = nullptr;
  std::vector<runtime::Subscription> watching_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::gtk
