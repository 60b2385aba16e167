/*
 * Runs the application's windows outside the documents themselves: the launch decision, the Start
 * window, the menus and their actions, and the commands and order of the reading windows. `start`
 * installs the actions and followers and begins the launch schedule; activations, files from
 * outside and finished restoration then feed the launch state. Each reading window is registered
 * when made and must be reported through `window_gone` when it goes, because the maps and the
 * window order are keyed by its address. Menu settings travel through the defaults store and come
 * back as action states. Callbacks posted to the main executor check `alive_` first.
 */
#include "studio_shell.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <tuple>

#include "quarnel/app/build_info.hpp"
#include "quarnel/app/clipboard_document.hpp"
#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/document_window.hpp"
#include "quarnel/app/document_sidebar_view.hpp"
#include "quarnel/app/exported_actions.hpp"
#include "quarnel/app/folder_access.hpp"
#include "quarnel/app/folder_window.hpp"
#include "quarnel/app/log.hpp"
#include "quarnel/app/menu_bar.hpp"
#include "quarnel/app/menu_commands.hpp"
#include "quarnel/app/recent_folders.hpp"
#include "quarnel/app/bundled_documents.hpp"
#include "quarnel/app/welcome_document.hpp"
#include "quarnel/app/start_window.hpp"
#include "quarnel/app/start_window_model.hpp"
#include "recent_files.hpp"
#include "studio_folder_windows.hpp"
#include "studio_favorites.hpp"
#include "studio_mirrors.hpp"

namespace quarnel::app::studio {

namespace {
constexpr runtime::log::Category kClipboardLog{"shell"};
}  // namespace

namespace {

namespace key = settings::defaults::key;

using Callback = std::function<void()>;

// GObject callbacks are plain functions, so the std::function is put on the heap as the signal's
// data and deleted when the handler is disconnected. The map takes its own reference to the
// action, and the one from creation is dropped here.
void add_action(GActionMap* map, const char* name, const GVariantType* parameter,
                std::function<void(GVariant*)> run) {
  GSimpleAction* action = g_simple_action_new(name, parameter);
  g_signal_connect_data(
      action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* value, gpointer f) {
        (*static_cast<std::function<void(GVariant*)>*>(f))(value);
      }),
      new std::function<void(GVariant*)>(std::move(run)),
      +[](gpointer f, GClosure*) { delete static_cast<std::function<void(GVariant*)>*>(f); },
      GConnectFlags(0));
  g_action_map_add_action(map, G_ACTION(action));
  g_object_unref(action);
}

// Documents opened by this program, newest first, as GTK's recent files hold them.
std::vector<files::Url> recent_documents() {
  std::vector<files::Url> out;
  for (const std::string& path : recent_document_paths()) out.push_back(files::Url::file(path));
  return out;
}

}  // namespace

StudioShell::StudioShell(Services services) : s_(std::move(services)) {
  // The launch state sees the application only through these callbacks. They report the saved
  // choice, the windows open and the folder windows being made, and they show, question or dismiss
  // the Start window.
  launch_ = std::make_unique<shell::LaunchState>(shell::LaunchState::Services{
      [this] { return shell::at_launch_saved(s_.defaults); },
      [this] { return s_.window_count ? s_.window_count() : 0; },
      [this] {
        auto& registry = s_.folders.registry();
        return registry.pending().size() + registry.created_for().size();
      },
      [this] {
        // Stamped before showing, because the time is later compared with the clock to judge
        // whether a new window should close the Start window.
        presence_.shown_at_launch = s_.main.clock().now();
        presence_.show();
      },
      [this] {
        // `presence_.model` is set only while the Start window is presented, so a window that was
        // built ahead but not shown answers false here.
        return presence_.model && presence_.model->closes_for_new_window(presence_.shown_at_launch,
                                                                         s_.main.clock().now());
      },
      [this] {
        if (presence_.dismiss) presence_.dismiss();
      }});
  schedule_ = std::make_unique<shell::LaunchSchedule>(s_.main, *launch_);
  // Read before `start` stores the key, so this run still counts as the first launch after the key
  // is set.
  launch_->is_first_launch =
      !s_.defaults.bool_for_key(std::string(shell::welcome::kWelcomeShownKey), false);
  recent_folders_ = g_menu_new();
  favorites_menu_ = g_menu_new();
  // Both bars are built over the same two submenus, so filling one of those submenus updates the
  // reading windows and the Start window together.
  menu_ = gtk::menu_bar::build(recent_folders_, favorites_menu_, false);
  start_menu_ = gtk::menu_bar::build(recent_folders_, favorites_menu_, true);
  shell_actions_ = g_simple_action_group_new();
}

StudioShell::~StudioShell() {
  *alive_ = false;
  // Let go of first, while the menus, actions and Start window that their callbacks use are still
  // there. `alive_` is set to false rather than only released, since a posted callback could
  // otherwise lock it while the members are going.
  release_ = {};
  defaults_follower_ = {};
  favorites_follower_ = {};
  // The windows may outlive this object, and their handlers carry `this` as data. Walking
  // `commands_` relies on `window_gone` having removed the windows that no longer exist.
  for (const auto& [window, commands] : commands_)
    g_signal_handlers_disconnect_by_data(window, this);
  commands_.clear();
  // The Start window uses `start_menu_` and the shell actions, so it goes before their references
  // are dropped.
  start_window_.reset();
  g_object_unref(shell_actions_);
  g_object_unref(start_menu_);
  g_object_unref(menu_);
  g_object_unref(recent_folders_);
  g_object_unref(favorites_menu_);
}

void StudioShell::start() {
  // What the desktop shows for every window without one of its own.
  gtk_window_set_default_icon_name("studio.quarnel.Studio");
  // The actions are added before the refreshes, because `refresh_favorites` looks up
  // `keep-offline` in the shell group and sets nothing when it is not there yet.
  add_app_actions();
  add_shell_actions();
  refresh_recent_folders();
  refresh_favorites();
  if (s_.favorites)
    favorites_follower_ = s_.favorites->store().items().on_change([this] { refresh_favorites(); });
  // This closes the circle for the menu settings: an action's handler writes to the store, the
  // store reports the change, and the refresh puts the stored value into the action's state. A
  // change made elsewhere takes the same way.
  defaults_follower_ = s_.defaults.on_change([this](std::string_view changed) {
    if (changed == key::recent_folders) refresh_recent_folders();
    refresh_setting_states();
  });
  presence_.set_open_window([this] {
    // Reuses a window built ahead by `activate`, or makes one now. Setting `presence_.model`
    // afterwards is what marks the window as shown for the rest of this class.
    make_start_window();
    if (s_.start_window_presenting) s_.start_window_presenting(start_window_->gtk_window());
    presence_.model = &start_window_->model();
    start_window_->present();
  });
  schedule_->start();
  // The first launch opens the Welcome document in place of the Start window. Marked first,
  // so a copy that fails to open is not tried again at every launch.
  if (launch_->is_first_launch) {
    s_.defaults.set_bool(std::string(shell::welcome::kWelcomeShownKey), true);
    open_welcome();
  }
  // After an update, once: the first launch only records the version.
  if (shell::welcome::whats_new_due(s_.defaults, shell::welcome::version())) open_whats_new();
  // Without files nothing holds the application until the decision has opened its window.
  g_application_hold(G_APPLICATION(s_.app));
  // Pairs with the single release in `release`, which the timer below calls once the launch time
  // has passed.
  held_ = true;
  release_ = s_.main.schedule_after(runtime::seconds(shell::LaunchSchedule::kLaunchSeconds),
                                    [this] { release(); });
}

void StudioShell::open_welcome() {
  namespace welcome = shell::welcome;
  const std::string_view text = welcome::welcome_text();
  auto written = shell::bundled_documents::write(shell::bundled_documents::default_folder(),
                                                 welcome::kWelcomeName, text);
  // If the document can't be written, nothing opens and no live update is scheduled.
  if (!written) return;
  s_.open_path(written->string());
  // Rewritten on disk as an editor would, so the window shows a live update; a copy the
  // reader changed meanwhile is left alone.
  const std::filesystem::path file = *written;
  // The callback holds the path and the text but not `this`, and compares the file on disk with
  // the text first written.
  welcome_demo_ = s_.main.schedule_after(welcome::kDemoDelay, [file, text] {
    std::string copy;
    if (!g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR)) return;
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(file.c_str(), &contents, &length, nullptr)) return;
    // Copied by length, so a zero byte inside the file does not cut it short.
    copy.assign(contents, length);
    g_free(contents);
    GDateTime* now = g_date_time_new_now_local();
    gchar* time = g_date_time_format(now, "%H:%M");
    g_date_time_unref(now);
    const std::string shown = time ? time : "";
    g_free(time);
    // Gets the original text, what is on disk now and a time such as 14:05. No result means that
    // the file stays as it is.
    auto rewritten = welcome::live_demo(text, copy, shown);
    if (!rewritten) return;
    // Replaced whole, so the window never reads half a file.
    g_file_set_contents(file.c_str(), rewritten->data(), static_cast<gssize>(rewritten->size()),
                        nullptr);
  });
}

void StudioShell::open_whats_new() {
  auto written = shell::bundled_documents::write(shell::bundled_documents::default_folder(),
                                                 shell::welcome::kWhatsNewName,
                                                 shell::welcome::changelog_text());
  if (written) s_.open_path(written->string());
}

void StudioShell::make_start_window() {
  // Keeps one Start window at a time and lets a window built ahead be used when it is finally
  // shown.
  if (start_window_) return;
  auto* self = this;
  shell::StartWindowModel::Sources sources;
  // The sources are functions, so the model can read folders, documents and favorites again
  // instead of keeping what was true when the window was built. Without mirrors or favorites,
  // their functions stay empty.
  sources.recent_folders = [self] { return docfiles::RecentFolders::list(self->s_.defaults); };
  sources.documents = [] { return recent_documents(); };
  if (StudioMirrors* copies = s_.mirrors)
    sources.copies = [copies] { return copies->recent_copies(StudioMirrors::kStartWindowCopies); };
  if (StudioFavorites* favorites = s_.favorites)
    sources.favorites = [favorites] { return favorites->start_rows(); };
  sources.exists = [self](const files::Url& url) {
    return self->s_.folders.registry().exists(url);
  };
  sources.remove_folder = [self](const files::Url& url) {
    docfiles::RecentFolders::remove(url, self->s_.defaults);
  };
  shell::StartWindowModel::Actions actions;
  actions.open_folder = [self](const files::Url& url) {
    self->present_folder(url, std::nullopt, false);
  };
  actions.open_document = [self](const files::Url& url) { self->s_.open_path(url.path()); };
  actions.open_copy = [self](const shell::RemoteCopy& copy) {
    // The row holds only the copy's id, so the place is looked up when the row is chosen. A copy
    // that has been cleaned up since gives no URL and the choice does nothing.
    const auto url = self->s_.mirrors ? self->s_.mirrors->open_url(copy.id) : std::nullopt;
    if (!url) return;
    if (url->is_directory())
      self->present_folder(*url, std::nullopt, false);
    else
      self->s_.open_path(url->path());
  };
  actions.open_favorite = [self](const shell::Favorite& row) {
    if (!self->s_.favorites) return;
    // Found again by id, so a row whose favorite has been removed in the meantime opens nothing.
    if (auto favorite = self->s_.favorites->find(row.id)) self->s_.favorites->open(*favorite);
  };
  actions.open_folder_panel = [self] {
    self->s_.folders.registry().choose(false, std::nullopt, std::nullopt);
  };
  actions.open_file_panel = [self] { self->open_file_chooser(); };
  actions.open_clipboard = [self] { self->open_from_clipboard(); };
  actions.open_welcome = [self] { self->open_welcome(); };
  auto model = std::make_unique<shell::StartWindowModel>(std::move(sources), std::move(actions),
                                                         s_.defaults);
  std::weak_ptr<bool> alive = alive_;
  // Clearing the model and the launch time at once makes the rest of the class see the window as
  // closed, although the object itself lives until the posted step runs.
  start_window_ = std::make_unique<gtk::StartWindow>(s_.app, std::move(model), [this, alive] {
    // Dropped from the loop, after the window's own handler has returned.
    presence_.model = nullptr;
    presence_.shown_at_launch.reset();
    s_.main.post([this, alive] {
      // Both tests are needed: the lock fails once the shell is gone, and the value is false while
      // its destructor is running.
      if (auto live = alive.lock(); live && *live) start_window_.reset();
    });
  });
  gtk::menu_bar::attach(start_window_->gtk_window(), start_menu_, shell_actions_,
                        [this] { refresh_favorites(); });
  // Gives the Start window Ctrl+O for the file chooser, through the `shell.open-file` action. The
  // controller added to the content is owned by that widget afterwards.
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(keys),
      gtk_shortcut_new(gtk_shortcut_trigger_parse_string("<Control>o"),
                       gtk_named_action_new("shell.open-file")));
  gtk_widget_add_controller(
      adw_application_window_get_content(ADW_APPLICATION_WINDOW(start_window_->gtk_window())),
      keys);
  // Outlives the window it closes, hence the test: the function stays set after the Start window
  // has been dropped.
  presence_.dismiss = [this] {
    if (start_window_) start_window_->close();
  };
}

// Called by the launch timer. An unsettled launch keeps its built-ahead window, because the
// decision may still want to show it.
void StudioShell::release() {
  // Built ahead for a decision that showed something else.
  if (start_window_ && !presence_.model && launch_->settled()) start_window_.reset();
  // The hold is given back once. GApplication counts holds, so a second release would take away
  // one that is not ours.
  if (!held_) return;
  held_ = false;
  g_application_release(G_APPLICATION(s_.app));
}

void StudioShell::add_app_actions() {
  auto* map = G_ACTION_MAP(s_.app);
  // The asserts tie these names to the list of exported actions, so renaming an action in one
  // place alone fails to compile.
  static_assert(is_exported_app_action("start-window"));
  add_action(map, "start-window", nullptr, [this](GVariant*) { show_start_window(); });
  static_assert(is_exported_app_action("about"));
  add_action(map, "about", nullptr, [this](GVariant*) { show_about(); });
  static_assert(is_exported_app_action("open-folder"));
  add_action(map, "open-folder", nullptr, [this](GVariant*) {
    s_.folders.registry().choose(false, std::nullopt, std::nullopt);
  });
  // Shortcuts are taken from the menu table, so the keys shown and the keys that work have one
  // origin. Items whose keys are only for display, and items outside the `app.` group, get no
  // accelerator here.
  for (const shell::Menu& menu : shell::menu_bar())
    for (const shell::MenuItem& item : menu.items)
      if (item.action.starts_with("app.") && !item.keys.empty() && !item.keys_shown_only) {
        const std::string keys(item.keys);
        const char* accels[] = {keys.c_str(), nullptr};
        gtk_application_set_accels_for_action(s_.app, std::string(item.action).c_str(), accels);
      }
}

void StudioShell::add_shell_actions() {
  auto* map = G_ACTION_MAP(shell_actions_);
  add_action(map, "copy-build-info", nullptr, [this](GVariant*) { copy_build_info(); });
  add_action(map, "open-file", nullptr, [this](GVariant*) { open_file_chooser(); });
  add_action(map, "open-from-clipboard", nullptr, [this](GVariant*) { open_from_clipboard(); });
  add_action(map, "open-url", nullptr, [this](GVariant*) {
    // The active window becomes the sheet's parent, and it may be null when no window is active.
    if (s_.open_url_sheet) s_.open_url_sheet(gtk_application_get_active_window(s_.app));
  });
  add_action(map, "send-to-devices", nullptr, [this](GVariant*) {
    if (s_.send_to_devices) s_.send_to_devices();
  });
  add_action(map, "sent-copies", nullptr, [this](GVariant*) {
    if (s_.show_sent_copies) s_.show_sent_copies();
  });
  add_action(map, "open-in-ebook-reader", nullptr, [this](GVariant*) {
    if (s_.open_in_ebook_reader) s_.open_in_ebook_reader();
  });
  // The app's own documents: written out again each time, then opened like any file. A copy
  // that cannot be written opens nothing.
  for (const auto& [name, file, text] :
       {std::tuple{"connect-agent", shell::bundled_documents::kAgentGuideName,
                   shell::bundled_documents::agent_guide_text()},
        std::tuple{"acknowledgments", shell::bundled_documents::kAcknowledgmentsName,
                   shell::bundled_documents::acknowledgments_text()}})
    add_action(map, name, nullptr, [this, file, text](GVariant*) {
      auto written =
          shell::bundled_documents::write(shell::bundled_documents::default_folder(), file, text);
      if (written) s_.open_path(written->string());
    });
  add_action(map, "welcome", nullptr, [this](GVariant*) { open_welcome(); });
  add_action(map, "send-feedback", nullptr, [this](GVariant*) {
    if (s_.send_feedback) s_.send_feedback();
  });
  add_action(map, "whats-new", nullptr, [this](GVariant*) { open_whats_new(); });
  add_action(map, "open-favorite", G_VARIANT_TYPE_STRING, [this](GVariant* value) {
    if (!s_.favorites) return;
    // The action's target is the favorite's id. An id that is no longer in the store is ignored.
    if (auto favorite = s_.favorites->find(g_variant_get_string(value, nullptr)))
      s_.favorites->open(*favorite);
  });
  add_action(map, "remove-favorite", G_VARIANT_TYPE_STRING, [this](GVariant* value) {
    if (s_.favorites) s_.favorites->remove(g_variant_get_string(value, nullptr));
  });
  // Shows the current favorite's flag as the menu was built; choosing it asks for the other.
  GSimpleAction* keep_offline =
      g_simple_action_new_stateful("keep-offline", nullptr, g_variant_new_boolean(false));
  // With a handler connected, GSimpleAction does not flip its boolean by itself. The handler asks
  // the store for the opposite of the state shown, and the state follows when `refresh_favorites`
  // runs.
  g_signal_connect(
      keep_offline, "activate", G_CALLBACK(+[](GSimpleAction* action, GVariant*, gpointer self) {
        auto* shell = static_cast<StudioShell*>(self);
        if (!shell->s_.favorites) return;
        auto here = shell->active_location();
        auto favorite = shell->s_.favorites->current(here ? std::optional<files::Url>(here->first)
                                                          : std::nullopt);
        // Only a favorite that points at a remote place can be kept offline, so for a local one
        // the choice does nothing.
        if (!favorite || !favorite->is_remote()) return;
        GVariant* state = g_action_get_state(G_ACTION(action));
        const bool on = !g_variant_get_boolean(state);
        g_variant_unref(state);
        shell->s_.favorites->set_keep_offline(*favorite, on);
      }),
      this);
  g_action_map_add_action(map, G_ACTION(keep_offline));
  g_object_unref(keep_offline);
  add_action(map, "open-recent-folder", G_VARIANT_TYPE_STRING, [this](GVariant* value) {
    present_folder(files::Url::directory(g_variant_get_string(value, nullptr)), std::nullopt,
                   false);
  });
  // Settings the menus flip: each a stateful action over its stored key.
  GSimpleAction* appearance = g_simple_action_new_stateful(
      "appearance", G_VARIANT_TYPE_STRING,
      g_variant_new_string(s_.defaults.string(key::appearance).value_or("auto").c_str()));
  // Connecting to `change-state` replaces GSimpleAction's own handling, which would accept any
  // string. Here only the three known values reach the store, and the action's state is set
  // afterwards by `refresh_setting_states`.
  g_signal_connect(appearance, "change-state",
                   G_CALLBACK(+[](GSimpleAction*, GVariant* value, gpointer self) {
                     auto* shell = static_cast<StudioShell*>(self);
                     const std::string chosen = g_variant_get_string(value, nullptr);
                     if (chosen == "auto" || chosen == "light" || chosen == "dark")
                       shell->s_.defaults.set_string(key::appearance, chosen);
                   }),
                   this);
  g_action_map_add_action(map, G_ACTION(appearance));
  g_object_unref(appearance);
  auto toggles = [&](std::span<const shell::MenuItem> items) {
    for (const shell::MenuItem& item : items) {
      // Drops the six characters of `shell.`, since actions are stored in the group without the
      // prefix. The items in both toggle tables must carry it.
      const std::string name(item.action.substr(6));
      const std::string setting(item.setting);
      GSimpleAction* action = g_simple_action_new_stateful(
          name.c_str(), nullptr,
          g_variant_new_boolean(s_.defaults.bool_for_key(setting, item.setting_default)));
      // Holds what the plain callback needs: the shell, the setting's key and its default. The
      // signal owns the pair and deletes it with the handler.
      auto* data = new std::pair<StudioShell*, std::pair<std::string, bool>>(
          this, {setting, item.setting_default});
      g_signal_connect_data(
          action, "activate", G_CALLBACK((+[](GSimpleAction*, GVariant*, gpointer d) {
            using Data = std::pair<StudioShell*, std::pair<std::string, bool>>;
            auto* p = static_cast<Data*>(d);
            auto& defaults = p->first->s_.defaults;
            // Flips the stored value and not the action's state, using the default when nothing is
            // stored. An unset toggle whose default is true therefore becomes false at the first
            // choice.
            defaults.set_bool(p->second.first,
                              !defaults.bool_for_key(p->second.first, p->second.second));
          })),
          data,
          +[](gpointer d, GClosure*) {
            delete static_cast<std::pair<StudioShell*, std::pair<std::string, bool>>*>(d);
          },
          GConnectFlags(0));
      g_action_map_add_action(map, G_ACTION(action));
      g_object_unref(action);
    }
  };
  toggles(shell::table_toggles());
  toggles(shell::code_toggles());
}

// Copies the stored settings into the actions. Setting a state this way does not emit `activate`
// or `change-state`, so it can't write back to the store and start another round.
void StudioShell::refresh_setting_states() {
  auto* map = G_ACTION_MAP(shell_actions_);
  if (GAction* a = g_action_map_lookup_action(map, "appearance"))
    g_simple_action_set_state(
        G_SIMPLE_ACTION(a),
        g_variant_new_string(s_.defaults.string(key::appearance).value_or("auto").c_str()));
  for (auto items : {shell::table_toggles(), shell::code_toggles()})
    for (const shell::MenuItem& item : items)
      if (GAction* a = g_action_map_lookup_action(map, std::string(item.action.substr(6)).c_str()))
        g_simple_action_set_state(G_SIMPLE_ACTION(a),
                                  g_variant_new_boolean(s_.defaults.bool_for_key(
                                      std::string(item.setting), item.setting_default)));
}

void StudioShell::refresh_recent_folders() {
  const auto folders = docfiles::RecentFolders::list(s_.defaults);
  const auto titles = docfiles::RecentFolders::titles(folders);
  std::vector<std::pair<std::string, std::string>> rows;
  // Titles and folders are matched by position, and the double bound stops at the shorter list.
  for (std::size_t i = 0; i < folders.size() && i < titles.size(); ++i)
    rows.emplace_back(titles[i], docfiles::RecentFolders::normalized(folders[i].path()));
  gtk::menu_bar::fill_recent_folders(recent_folders_, rows);
}

// Gives the place shown by the active window, and whether it is a folder. The stored function is
// called at each request, so the answer follows the selected tab. An active window without an
// entry, such as the Start window, gives none even when reading windows are open.
std::optional<std::pair<files::Url, bool>> StudioShell::active_location() const {
  GtkWindow* active = gtk_application_get_active_window(s_.app);
  auto it = active ? locations_.find(active) : locations_.end();
  // Without a window manager no window is active: the newest reading window stands in.
  if (it == locations_.end() && !active) {
    GList* windows = gtk_application_get_windows(s_.app);
    for (GList* l = windows; l && it == locations_.end(); l = l->next)
      it = locations_.find(GTK_WINDOW(l->data));
  }
  if (it == locations_.end() || !it->second) return std::nullopt;
  return it->second();
}

void StudioShell::refresh_favorites() {
  if (!s_.favorites) {
    // Filled even without favorites, so the submenu has its empty form instead of nothing at all.
    gtk::menu_bar::fill_favorites(favorites_menu_, shell::favorites_menu({}, std::nullopt));
    return;
  }
  const auto here = active_location();
  const std::optional<files::Url> location =
      here ? std::optional<files::Url>(here->first) : std::nullopt;
  // The rows depend on the current place as well as on the store, which is why this also runs from
  // the menu bars' callback and after a toggle, not only when the store changes.
  const shell::FavoritesMenu rows = s_.favorites->menu(location);
  gtk::menu_bar::fill_favorites(favorites_menu_, rows);
  // Without a flag for the current favorite, the check mark is off.
  if (GAction* a = g_action_map_lookup_action(G_ACTION_MAP(shell_actions_), "keep-offline"))
    g_simple_action_set_state(G_SIMPLE_ACTION(a),
                              g_variant_new_boolean(rows.keep_offline.value_or(false)));
}

// The first activation before the launch has settled at most prepares the Start window and leaves
// showing it to the launch state. A later one brings the newest window forward, or shows the Start
// window when there is none.
void StudioShell::activate() {
  // The launch's own activation: the timer decides about the Start window.
  const bool launching = !activated_ && !launch_->settled();
  activated_ = true;
  if (launching) {
    // Nothing was handed over: the decision is likely to show the Start window, so it is
    // built while the launch waits for it and only presented then.
    std::weak_ptr<bool> alive = alive_;
    // Posted so that the activation returns first. The conditions are tested when the job runs, as
    // files may have arrived or the launch may have been decided in between.
    s_.main.post([this, alive] {
      auto live = alive.lock();
      if (!live || !*live || launch_->settled() || launch_->opened_from_outside ||
          shell::at_launch_saved(s_.defaults) == shell::AtLaunch::nothing)
        return;
      // The last run's windows are back: the decision will show nothing.
      if (s_.window_count && s_.window_count() > 0) return;
      // `presence_.model` is left null on purpose here: a window that exists without it counts as
      // built ahead, and `release` and `opened_from_outside` may drop it.
      make_start_window();
      // Realized too: the window's surface and renderer are most of what showing it costs.
      gtk_widget_realize(GTK_WIDGET(start_window_->gtk_window()));
    });
    return;
  }
  // A reopen: a document or folder window comes forward, else the Start window.
  if (s_.window_count && s_.window_count() > 0) {
    if (s_.present_newest) s_.present_newest();
    return;
  }
  show_start_window();
}

void StudioShell::restoration_finished() { schedule_->restoration_finished(); }

void StudioShell::opened_from_outside() {
  // A launch with files has had its activation: a later one without files is a reopen.
  activated_ = true;
  launch_->opened_from_outside = true;
  presence_.note_opened_elsewhere();
  // A Start window built ahead for the launch and never shown is not needed now.
  if (start_window_ && !presence_.model) start_window_.reset();
}

void StudioShell::show_start_window() { presence_.show(); }

// Closes the Start window for a new reading window if its model agrees. `shown_at_launch` is empty
// when the window was opened later by hand, which lets the model tell the two cases apart.
void StudioShell::document_or_folder_window_active() {
  if (!start_window_ || !presence_.model) return;
  if (presence_.model->closes_for_new_window(presence_.shown_at_launch, s_.main.clock().now()))
    start_window_->close();
}

void StudioShell::document_window_made(gtk::DocumentWindow& window) {
  // Done before the early return below, so a document that opens as a tab is remembered as well.
  remember_document(window.path());
  // A document joining another's window as a tab finds that window's menus and commands.
  if (commands_.contains(window.gtk_window())) return;
  gtk::menu_bar::attach(window.gtk_window(), menu_, shell_actions_,
                        [this] { refresh_favorites(); });
  gtk::WindowCommands::Hooks hooks;
  // The window's commands act on its selected tab, whichever document that is now.
  auto selected = window.window_selection();
  locations_[window.gtk_window()] = [selected]() -> std::optional<std::pair<files::Url, bool>> {
    gtk::DocumentWindow* shown = selected();
    // A document without a path has no place to mark as a favorite, and so gives no location.
    if (!shown || shown->path().empty()) return std::nullopt;
    return std::pair{files::Url::file(shown->path()), false};
  };
  hooks.toggle_favorite = [this, selected] {
    gtk::DocumentWindow* shown = selected();
    if (!shown || shown->path().empty() || !s_.favorites) return;
    s_.favorites->toggle(files::Url::file(shown->path()), false);
    refresh_favorites();
  };
  hooks.current = [selected]() -> gtk::DocumentDetail* {
    gtk::DocumentWindow* shown = selected();
    return shown ? &shown->detail() : nullptr;
  };
  hooks.close = [selected] {
    if (gtk::DocumentWindow* shown = selected()) shown->close();
  };
  hooks.open_enclosing_folder = [this, selected] {
    gtk::DocumentWindow* shown = selected();
    if (!shown) return;
    const files::Url document = files::Url::file(shown->path());
    // For /a/b/c.md this opens the folder /a/b with c.md as its page.
    present_folder(document.deleting_last_component(), document, false);
  };
  hooks.share_review = [selected] {
    if (gtk::DocumentWindow* shown = selected())
      if (gtk::DocumentSidebarView* sidebar = shown->sidebar()) sidebar->open_share_sheet();
  };
  hooks.jump = [selected] {
    if (gtk::DocumentWindow* shown = selected()) shown->detail().open_jump_to_heading();
  };
  // The entry does three jobs: it runs the window's commands, marks the window as a reading window
  // for cycling, and tells `window_gone` that signal handlers are connected.
  commands_[window.gtk_window()] =
      std::make_unique<gtk::WindowCommands>(window.gtk_window(), std::move(hooks));
  reading_window_made(window.gtk_window());
  window_came_up();
}

void StudioShell::reading_window_made(GtkWindow* window) {
  // A WindowId is the window's address as a number and is cast back in `window_key`. The new
  // window goes into the order at once, without waiting for the window manager to activate it.
  order_.activated(reinterpret_cast<shell::WindowId>(window));
  g_signal_connect(
      window, "notify::is-active", G_CALLBACK(+[](GtkWindow* w, GParamSpec*, gpointer self) {
        // The signal also fires when a window loses focus, and that must not move it in the order.
        if (gtk_window_is_active(w))
          static_cast<StudioShell*>(self)->order_.activated(reinterpret_cast<shell::WindowId>(w));
      }),
      this);
}

void StudioShell::bring_forward(GtkWindow* window) {
  // A window that has not been realized has no surface yet. It skips this step and is simply
  // presented.
  if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window)))
    if (GDK_IS_TOPLEVEL(surface) &&
        (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED)) {
      GdkToplevelLayout* layout = gdk_toplevel_layout_new();
      gdk_toplevel_present(GDK_TOPLEVEL(surface), layout);
      gdk_toplevel_layout_unref(layout);
    }
  gtk_window_present(window);
}

void StudioShell::window_came_up() {
  // Presented once the loop turns; a window manager may make it the active one later, or not.
  std::weak_ptr<bool> alive = alive_;
  s_.main.post([this, alive] {
    if (auto live = alive.lock(); live && *live) document_or_folder_window_active();
  });
}

// The hooks keep a plain pointer to the folder window, so `window_gone` has to remove them before
// the window object goes.
void StudioShell::folder_window_made(gtk::FolderWindow& window) {
  gtk::menu_bar::attach(window.gtk_window(), menu_, shell_actions_,
                        [this] { refresh_favorites(); });
  gtk::WindowCommands::Hooks hooks;
  gtk::FolderWindow* w = &window;
  hooks.folder_window = true;
  auto folder_of = [w]() -> std::optional<std::pair<files::Url, bool>> {
    std::string folder = w->identifier();
    // The identifier is the prefix `folder:` and a path, so `folder:/home/docs` gives /home/docs
    // once its first seven characters are dropped. An identifier of another form has no location.
    if (!folder.starts_with("folder:")) return std::nullopt;
    folder.erase(0, 7);
    return std::pair{files::Url::directory(folder), true};
  };
  locations_[window.gtk_window()] = folder_of;
  hooks.toggle_favorite = [this, folder_of] {
    const auto here = folder_of();
    if (!here || !s_.favorites) return;
    s_.favorites->toggle(here->first, true);
    refresh_favorites();
  };
  hooks.current = [w] { return w->selected_detail(); };
  hooks.close = [w] { gtk_window_close(w->gtk_window()); };
  hooks.new_tab = [this, w] {
    std::string folder = w->identifier();
    if (folder.starts_with("folder:")) folder.erase(0, 7);
    std::optional<files::Url> page;
    // The new tab starts on the page shown in this one. With no document selected, the folder
    // opens without a page.
    if (gtk::DocumentDetail* d = w->selected_detail()) page = files::Url::file(d->path());
    present_folder(files::Url::directory(folder), page, true);
  };
  hooks.jump = [w] { w->open_quick_open(); };
  hooks.search_folder = [w] { w->search_folder(); };
  commands_[window.gtk_window()] =
      std::make_unique<gtk::WindowCommands>(window.gtk_window(), std::move(hooks));
  reading_window_made(window.gtk_window());
  window_came_up();
}

void StudioShell::window_gone(GtkWindow* window) {
  locations_.erase(window);
  // The window must still be a valid object here, as its handlers are disconnected. A window that
  // was never registered, such as the Start window, has no entry and is left alone.
  if (commands_.erase(window)) g_signal_handlers_disconnect_by_data(window, this);
  order_.removed(reinterpret_cast<shell::WindowId>(window));
}

void StudioShell::remember_document(const std::string& path) {
  // GTK's recent list is keyed by URI, and GFile does the escaping: a space in the path becomes
  // %20.
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  gtk_recent_manager_add_item(gtk_recent_manager_get_default(), uri);
  g_free(uri);
  g_object_unref(file);
}

// Checks come before showing: a missing folder is reported, and one the application has no access
// to goes to the chooser together with the wanted page. Only then is the folder remembered and
// presented.
void StudioShell::present_folder(const files::Url& folder, std::optional<files::Url> page,
                                 bool new_tab, std::optional<std::string> anchor) {
  auto& registry = s_.folders.registry();
  if (registry.exists(folder) == false) {
    registry.show_not_found(folder);
    return;
  }
  if (!s_.access.folder_covering(folder, std::nullopt)) {
    registry.choose(false, folder, page);
    return;
  }
  // Remote copies stay out of the recent folders, as the Start window lists them separately.
  if (!s_.mirrors || !s_.mirrors->is_in_mirror(folder))
    docfiles::RecentFolders::add(folder, s_.defaults);
  model::FolderTarget target = model::FolderTarget::make(folder, page);
  // An anchor names a spot within a page, so it is left out when there is no page.
  if (page) target.anchor = std::move(anchor);
  registry.present(target, new_tab);
}

void StudioShell::open_file_chooser() {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new("Open", gtk_application_get_active_window(s_.app),
                                  GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
  GtkFileFilter* documents = gtk_file_filter_new();
  gtk_file_filter_set_name(documents, "Markdown and AsciiDoc documents");
  for (const char* type : {"text/markdown", "text/x-markdown", "text/asciidoc", "text/x-asciidoc"})
    gtk_file_filter_add_mime_type(documents, type);
  // A file passes the filter by type or by name, so documents still show up on a system that has
  // no MIME type for them.
  for (const char* pattern : {"*.md", "*.markdown", "*.adoc", "*.asciidoc", "*.txt"})
    gtk_file_filter_add_pattern(documents, pattern);
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), documents);
  g_object_unref(documents);
  g_signal_connect(chooser, "response",
                   G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer self) {
                     if (response == GTK_RESPONSE_ACCEPT)
                       if (GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
                         // A chosen file without a local path gives null, and nothing opens.
                         if (char* path = g_file_get_path(file)) {
                           static_cast<StudioShell*>(self)->s_.open_path(path);
                           g_free(path);
                         }
                         g_object_unref(file);
                       }
                     // Drops the reference from creation, whichever button was pressed. The
                     // chooser is not a widget owned by its parent window, so it has to stay
                     // referenced until the response.
                     g_object_unref(dialog);
                   }),
                   this);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// Without a display there is no clipboard, and the command does nothing.
void StudioShell::copy_build_info() {
  if (GdkDisplay* display = gdk_display_get_default())
    gdk_clipboard_set_text(gdk_display_get_clipboard(display),
                           shell::build_summary(shell::build_facts()).c_str());
}

void StudioShell::open_from_clipboard() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  // The read finishes on a later turn of the loop, so the callback gets the shell together with a
  // way to tell whether it is still alive.
  struct Read {
    StudioShell* shell;
    std::weak_ptr<bool> alive;
  };
  gdk_clipboard_read_text_async(
      gdk_display_get_clipboard(display), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Owns the heap object from here on, so the early returns below free it too.
        std::unique_ptr<Read> read(static_cast<Read*>(data));
        char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
        // A failed read, or a clipboard without text, becomes an empty string and ends in the
        // alert for having nothing to open.
        const std::string copied = text ? text : "";
        g_free(text);
        auto live = read->alive.lock();
        if (!live || !*live) return;
        StudioShell& self = *read->shell;
        namespace clip = shell::clipboard_document;
        if (!clip::has_text(copied)) {
          if (self.s_.alert)
            self.s_.alert(std::string(clip::kNothingTitle), std::string(clip::kNothingDetail));
          return;
        }
        // A lone link into a code host opens as a remote copy; any other text is read as
        // the text it is.
        if (self.s_.open_forge_link && self.s_.open_forge_link(copied)) return;
        // The text is saved as a file first, so that it opens through `open_path` like any other
        // document.
        auto saved = clip::save(clip::default_folder(), copied, std::chrono::system_clock::now());
        if (!saved) {
          kClipboardLog.notice("The clipboard was not saved: {}", saved.error());
          if (self.s_.alert)
            self.s_.alert(std::string(clip::kFailedTitle), std::string(clip::kFailedDetail));
          return;
        }
        self.s_.open_path(saved->string());
      },
      new Read{this, alive_});
}

void StudioShell::show_about() {
  const shell::BuildFacts facts = shell::build_facts();
  GtkWidget* about = adw_about_window_new();
  adw_about_window_set_application_name(ADW_ABOUT_WINDOW(about), "Quarnel Studio");
  adw_about_window_set_application_icon(ADW_ABOUT_WINDOW(about), "studio.quarnel.Studio");
  adw_about_window_set_version(ADW_ABOUT_WINDOW(about), facts.version.c_str());
  adw_about_window_set_comments(ADW_ABOUT_WINDOW(about), shell::build_detail(facts).c_str());
  if (GtkWindow* parent = gtk_application_get_active_window(s_.app))
    gtk_window_set_transient_for(GTK_WINDOW(about), parent);
  // Belonging to the application keeps the process running while this window is open, even if it
  // is the last one.
  gtk_window_set_application(GTK_WINDOW(about), s_.app);
  gtk_window_present(GTK_WINDOW(about));
}

// Runs an action by its full name, with the prefix choosing the group. False means an unknown
// prefix, a missing or disabled action, or no reading window for a `win.` name; true says that the
// action was handed over, not that it had an effect.
bool StudioShell::activate_action(const std::string& name) {
  GActionGroup* group = nullptr;
  std::string bare;
  if (name.starts_with("app.")) {
    group = G_ACTION_GROUP(s_.app);
    bare = name.substr(4);
  } else if (name.starts_with("shell.")) {
    group = G_ACTION_GROUP(shell_actions_);
    bare = name.substr(6);
  } else if (name.starts_with("win.")) {
    GtkWindow* active = gtk_application_get_active_window(s_.app);
    auto it = active ? commands_.find(active) : commands_.end();
    if (it == commands_.end()) {
      // The newest document or folder window, when none is active (no window manager).
      GList* windows = gtk_application_get_windows(s_.app);
      for (GList* l = windows; l && it == commands_.end(); l = l->next)
        it = commands_.find(GTK_WINDOW(l->data));
    }
    // Window commands return here, so the `::` form of a target is not split for them.
    return it != commands_.end() && it->second->activate(name.substr(4));
  }
  if (!group) return false;
  // A target after "::" as GAction's detailed names write it: "shell.appearance::dark".
  GVariant* target = nullptr;
  // For `shell.appearance::dark` the prefix is already gone and `::` is found at 10, which gives
  // the target `dark` and the name `appearance`.
  if (auto at = bare.find("::"); at != std::string::npos) {
    target = g_variant_new_string(bare.substr(at + 2).c_str());
    bare.resize(at);
  }
  if (!g_action_group_has_action(group, bare.c_str()) ||
      !g_action_group_get_action_enabled(group, bare.c_str())) {
    // A new GVariant is floating and normally taken over by the call that receives it. No call
    // does so on this path, so it is claimed and freed here.
    if (target) g_variant_unref(g_variant_ref_sink(target));
    return false;
  }
  // A stateful action with a target is set directly, because `appearance` listens for a change of
  // state and not for activation. The toggles come without a target and `open-favorite` has no
  // state, so both are activated.
  if (target && g_action_group_get_action_state_type(group, bare.c_str()))
    g_action_group_change_action_state(group, bare.c_str(), target);
  else
    g_action_group_activate_action(group, bare.c_str(), target);
  return true;
}

}  // namespace quarnel::app::studio

namespace quarnel::app::studio {

namespace {

// The tab view of a window: a folder window's tabs, or a document window's one page.
AdwTabView* tab_view_in(GtkWidget* widget) {
  // Searches depth first and returns the first tab view found, or null when the window has none.
  if (ADW_IS_TAB_VIEW(widget)) return ADW_TAB_VIEW(widget);
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
       child = gtk_widget_get_next_sibling(child))
    if (AdwTabView* found = tab_view_in(child)) return found;
  return nullptr;
}

bool shown_and_not_minimised(GtkWindow* window) {
  if (!gtk_widget_get_visible(GTK_WIDGET(window))) return false;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  // A window without a surface can't be minimized and passes this test.
  return !(surface && GDK_IS_TOPLEVEL(surface) &&
           (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED));
}

}  // namespace

// Handles the window and tab keys pressed in a preview. True means that the command is known here,
// even when there was nothing to move to; false leaves it to the caller.
bool StudioShell::window_key(const std::string& command, std::int64_t count,
                             const std::optional<std::string>& arg, GtkWindow* window,
                             gtk::DocumentDetail* detail, page_bridge::PreviewHandle& from) {
  if (command == "next-tab" || command == "prev-tab") {
    // A count of 2 moves two tabs on for `next-tab` and becomes -2 for `prev-tab`.
    const std::int64_t step = command == "next-tab" ? count : -count;
    AdwTabView* tabs = window ? tab_view_in(GTK_WIDGET(window)) : nullptr;
    std::optional<std::size_t> target;
    if (tabs) {
      const int n = adw_tab_view_get_n_pages(tabs);
      std::optional<std::size_t> selected;
      if (AdwTabPage* page = adw_tab_view_get_selected_page(tabs))
        selected = static_cast<std::size_t>(adw_tab_view_get_page_position(tabs, page));
      target = shell::tab_after(static_cast<std::size_t>(std::max(n, 0)), selected, step);
    }
    // Covers a null window, a window without tabs and one with no other tab to go to. The message
    // appears in the preview the key came from.
    if (!target) {
      from.key_message(std::string(shell::kNoOtherTabs));
      return true;
    }
    adw_tab_view_set_selected_page(tabs,
                                   adw_tab_view_get_nth_page(tabs, static_cast<int>(*target)));
    bring_forward(window);
    return true;
  }
  if (command == "next-window" || command == "prev-window") {
    std::vector<shell::WindowId> candidates;
    for (shell::WindowId id : order_.front_to_back()) {
      auto* w = reinterpret_cast<GtkWindow*>(id);
      // Membership in `commands_` is tested before the pointer is used as a window, and it also
      // keeps windows other than reading windows out of the cycle.
      if (commands_.contains(w) && shown_and_not_minimised(w)) candidates.push_back(id);
    }
    const std::optional<shell::WindowId> current =
        window ? std::optional(reinterpret_cast<shell::WindowId>(window)) : std::nullopt;
    const auto cycled =
        shell::cycle_windows(candidates, current, command == "next-window" ? count : -count);
    if (!cycled) {
      from.key_message(std::string(shell::kNoOtherWindows));
      return true;
    }
    // The cycle came back to where it started, so nothing is raised or reordered.
    if (current && cycled->front() == *current) return true;
    // Stacked in the carousel's order, the target on top.
    for (auto it = cycled->rbegin(); it != cycled->rend(); ++it)
      bring_forward(reinterpret_cast<GtkWindow*>(*it));
    // Presenting windows can itself trigger the `is-active` handler and shuffle the order. For a
    // cycle of B, C, A the loop raises A, then C, then B, and the order is now set to B, C, A
    // whatever was reported meanwhile.
    order_.restack(*cycled);
    return true;
  }
  if (command == "open-new-tab") {
    if (!arg || !detail || !s_.links) return true;
    bool folder_context = false;
    for (gtk::FolderWindow* w : s_.folders.toplevels())
      if (w->gtk_window() == window) folder_context = true;
    std::weak_ptr<bool> alive = alive_;
    // The path is copied and the tab looked up now, because the answer may come after `detail` has
    // closed or shows another document.
    const std::string origin_path = detail->path();
    std::optional<std::uintptr_t> tab;
    // Only a document window needs the tab. Links in a folder window open in that folder's tabs,
    // or through `show_place`.
    if (!folder_context && s_.tab_showing) tab = s_.tab_showing(from);
    detail->behaviour().open_local_link_in_new_tab(
        *arg, *s_.links,
        [this, alive, folder_context, origin_path, tab](const files::DocumentPlace& place,
                                                        const std::optional<files::Url>& folder) {
          auto live = alive.lock();
          if (!live || !*live) return;
          if (folder) {
            present_folder(*folder, place.url, true, place.anchor);
            return;
          }
          // From a document window: a tab beside the document it was followed from.
          if (tab && s_.open_in_tab) {
            s_.open_in_tab(place, *tab);
            return;
          }
          // Outside the folder window's folder: the place opens as a followed link does, from
          // the page it was followed from.
          const files::DocumentPlace origin{files::Url::file(origin_path), std::nullopt, false};
          // The origin is passed for a folder window only and lives on the stack, so `show_place`
          // can use the pointer only during the call.
          if (s_.show_place) s_.show_place(place, folder_context ? &origin : nullptr);
        });
    return true;
  }
  return false;
}

// Keeps the action and both menu bars in step: the action is enabled or disabled once, while the
// text is set in each bar, as the bars have separate items. Names without the `shell.` prefix are
// ignored.
void StudioShell::set_command_state(std::string_view action, bool enabled, const std::string& title,
                                    const std::string& help) {
  constexpr std::string_view prefix = "shell.";
  if (!action.starts_with(prefix)) return;
  const std::string name(action.substr(prefix.size()));
  if (GAction* a = g_action_map_lookup_action(G_ACTION_MAP(shell_actions_), name.c_str()))
    g_simple_action_set_enabled(G_SIMPLE_ACTION(a), enabled);
  for (GMenuModel* bar : {menu_, start_menu_})
    if (bar) gtk::menu_bar::set_item_text(bar, action, title, help);
}

// Reads back what `set_command_state` set. The answer is empty unless both the action and a menu
// item for it are found.
std::optional<StudioShell::CommandState> StudioShell::command_state(std::string_view action) const {
  constexpr std::string_view prefix = "shell.";
  if (!action.starts_with(prefix) || !menu_) return std::nullopt;
  GAction* a = g_action_map_lookup_action(G_ACTION_MAP(shell_actions_),
                                          std::string(action.substr(prefix.size())).c_str());
  // The Start window's bar is the one filled when no other window has shown.
  auto shown = gtk::menu_bar::item_state(menu_, action);
  if (!shown && start_menu_) shown = gtk::menu_bar::item_state(start_menu_, action);
  if (!a || !shown) return std::nullopt;
  return CommandState{g_action_get_enabled(a) != FALSE, shown->first, shown->second};
}

}  // namespace quarnel::app::studio
