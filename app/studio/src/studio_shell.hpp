#pragma once
// The application shell on the desktop: the launch's Start-window decision, the Start window,
// the menu bar of every window with its actions, and the reopen of a running instance.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "quarnel/app/executor.hpp"
#include "quarnel/app/launch_policy.hpp"
#include "quarnel/app/signal.hpp"
#include "quarnel/app/document_place.hpp"
#include "quarnel/app/url.hpp"
#include "quarnel/app/window_order.hpp"

typedef struct _GMenu GMenu;
typedef struct _GMenuModel GMenuModel;
typedef struct _GSimpleActionGroup GSimpleActionGroup;
typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;

namespace quarnel::app::files {
class FolderAccess;
}  // namespace quarnel::app::files

namespace quarnel::app::settings {
class DefaultsStore;
}  // namespace quarnel::app::settings

namespace quarnel::app::gtk {
class DocumentDetail;
class DocumentWindow;
class FolderWindow;
class StartWindow;
class WindowCommands;
}  // namespace quarnel::app::gtk

namespace quarnel::app::model {
class LinkAccess;
}  // namespace quarnel::app::model

namespace quarnel::app::page_bridge {
class PreviewHandle;
}  // namespace quarnel::app::page_bridge

namespace quarnel::app::studio {

class StudioFavorites;
class StudioFolderWindows;
class StudioMirrors;

class StudioShell {
 public:
  struct Services {
    GtkApplication* app;
    runtime::Executor& main;
    settings::DefaultsStore& defaults;
    StudioFolderWindows& folders;
    files::FolderAccess& access;
    std::function<void(const std::string& path)> open_path;
    // Document and folder windows, visible or minimised; the newest brought forward.
    std::function<std::size_t()> window_count;
    std::function<void()> present_newest;
    model::LinkAccess* links = nullptr;
    // Shows a place as a followed link does, from the place given.
    std::function<void(const files::DocumentPlace& place, const files::DocumentPlace* from)>
        show_place;
    // A modal alert, with the error bell.
    std::function<void(const std::string& title, const std::string& detail)> alert;
    // The Start window is about to be presented.
    std::function<void(GtkWindow* window)> start_window_presenting;
    // The document window's tab that shows a preview, and a place opened in a new tab beside
    // it (in a window of its own when that tab has gone meanwhile).
    std::function<std::optional<std::uintptr_t>(page_bridge::PreviewHandle& preview)> tab_showing =
        {};
    std::function<void(const files::DocumentPlace& place, std::uintptr_t beside)> open_in_tab = {};
    // The remote copies: listed in the Start window, kept out of the recent folders.
    StudioMirrors* mirrors = nullptr;
    // Sends the focused document or folder to the user's other devices.
    std::function<void()> send_to_devices = {};
    // Window > Sent Copies.
    std::function<void()> show_sent_copies = {};
    // File > Open in E-book Reader…: the focused page or folder as a book.
    std::function<void()> open_in_ebook_reader = {};
    // Help → Send Feedback…: a new message to the support address.
    std::function<void()> send_feedback = {};
    // File > Open URL…, over the given window.
    std::function<void(GtkWindow* parent)> open_url_sheet = {};
    // A copied lone link into a code host opens as a remote copy: true when it was one.
    std::function<bool(const std::string& text)> open_forge_link = {};
    // File → Favorites and the Start window's favorites.
    StudioFavorites* favorites = nullptr;
  };
  explicit StudioShell(Services services);
  ~StudioShell();
  StudioShell(const StudioShell&) = delete;
  StudioShell& operator=(const StudioShell&) = delete;

  // At start-up, before any window: the actions, and the decision's timer.
  void start();
  // GApplication's activate: the launch (decided by the timer) or a reopen.
  void activate();
  // The last run's windows are back.
  void restoration_finished();
  // A file, folder or link was handed over from outside.
  void opened_from_outside();
  void document_window_made(gtk::DocumentWindow& window);
  void folder_window_made(gtk::FolderWindow& window);
  void window_gone(GtkWindow* window);
  // A document or folder window became the active one.
  void document_or_folder_window_active();
  void show_start_window();
  void remember_document(const std::string& path);

  gtk::StartWindow* start_window() const { return start_window_.get(); }
  shell::LaunchState& launch() { return *launch_; }
  // Runs an action as its menu item would, in the active window: "win.zoom-in",
  // "shell.copy-build-info", "app.about". False when it is missing or disabled.
  bool activate_action(const std::string& name);
  // A folder shown as the File menu and the Start window show one.
  void present_folder(const files::Url& folder, std::optional<files::Url> page, bool new_tab,
                      std::optional<std::string> anchor = std::nullopt);
  // The page's window keys from the window and document column showing `from`; false for a
  // command that is not a window key.
  bool window_key(const std::string& command, std::int64_t count,
                  const std::optional<std::string>& arg, GtkWindow* window,
                  gtk::DocumentDetail* detail, page_bridge::PreviewHandle& from);
  const shell::WindowOrder& order() const { return order_; }
  // An application command's state that follows more than the active window: on or off, and
  // its title and help in every menu bar.
  void set_command_state(std::string_view action, bool enabled, const std::string& title,
                         const std::string& help);
  struct CommandState {
    bool enabled = false;
    std::string title;
    std::string help;
  };
  // As the menu bars show it now, for the test interface.
  std::optional<CommandState> command_state(std::string_view action) const;
  // The folder of the active folder window, else the file of the active document, and
  // whether it is a folder.
  std::optional<std::pair<files::Url, bool>> active_location() const;

 private:
  void add_app_actions();
  void add_shell_actions();
  void refresh_recent_folders();
  // The "Favorites" submenu for the active window, and Keep Offline's state with it.
  void refresh_favorites();

  void refresh_setting_states();
  void open_file_chooser();
  void copy_build_info();
  // "Open from Clipboard": the clipboard's text saved as a document and opened.
  void open_from_clipboard();
  void show_about();
  // The Welcome copy, opened afresh with its live update due; the change log as What's New.
  void open_welcome();
  void open_whats_new();
  void release();
  // The Start window with its menu bar and keys, built once and not yet presented.
  void make_start_window();
  void window_came_up();
  void reading_window_made(GtkWindow* window);
  void bring_forward(GtkWindow* window);

  Services s_;
  std::unique_ptr<shell::LaunchState> launch_;
  std::unique_ptr<shell::LaunchSchedule> schedule_;
  shell::StartWindowPresence presence_;
  std::unique_ptr<gtk::StartWindow> start_window_;
  GMenu* recent_folders_ = nullptr;
  GMenu* favorites_menu_ = nullptr;
  // What each reading window shows, for the favorites: the place and whether it is a folder.
  std::map<GtkWindow*, std::function<std::optional<std::pair<files::Url, bool>>()>> locations_;
  runtime::Subscription favorites_follower_;
  GMenuModel* menu_ = nullptr;
  GMenuModel* start_menu_ = nullptr;
  GSimpleActionGroup* shell_actions_ = nullptr;
  std::map<GtkWindow*, std::unique_ptr<gtk::WindowCommands>> commands_;
  runtime::Subscription defaults_follower_;
  bool activated_ = false;
  bool held_ = false;
  runtime::Registration release_;
  runtime::Registration welcome_demo_;
  shell::WindowOrder order_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::studio
