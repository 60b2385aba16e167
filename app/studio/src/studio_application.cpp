/*
 * Runs the GTK application object, which owns the services, the open windows and the wiring
 * between them. The constructor makes just the GApplication, the main-loop executor and the worker
 * pool; startup() builds the rest in dependency order, and the destructor takes it down by hand.
 * Requests from the command line, the bus, links and favorites mostly end in open_path(), which
 * classifies the target and raises a window that shows it already before it makes a new one.
 * Callbacks that can come back later hold a weak pointer to a shared flag, which the destructor
 * turns false. Forge clients, accounts and remote copies are made on first use on the main thread,
 * and workers reach them through a call that waits for that thread.
 */
#include "quarnel/app/studio_application.hpp"

#include "quarnel/app/diagram_renderer.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <cctype>
#include <set>
#include <string_view>
#include <utility>

#include "desktop_platform.hpp"
#include "late_history.hpp"
#include "platform_gtk.hpp"
#include "quarnel/app/alerts.hpp"
#include "quarnel/app/build_info.hpp"
#include "quarnel/app/report_sheet.hpp"
#include "quarnel/app/support.hpp"
#include "support_mail.hpp"
#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/deep_links.hpp"
#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/default_viewer.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/forge_tokens.hpp"
#include "quarnel/app/forges.hpp"
#include "quarnel/app/mirror_finder.hpp"
#include "quarnel/app/remote_accounts.hpp"
#include "quarnel/app/remote_mirrors.hpp"
#include "quarnel/app/secret_service_store.hpp"
#include "quarnel/app/document_registry.hpp"
#include "quarnel/app/document_session.hpp"
#include "quarnel/app/document_steps.hpp"
#include "quarnel/app/folder_sequence.hpp"
#include "quarnel/app/document_window.hpp"
#include "quarnel/app/exported_actions.hpp"
#include "quarnel/app/folder_access.hpp"
#include "quarnel/app/folder_target.hpp"
#include "quarnel/app/launch_policy.hpp"
#include "quarnel/app/installed_fonts.hpp"
#include "quarnel/app/log.hpp"
#include "quarnel/app/compose_email.hpp"
#include "quarnel/app/mockup_view.hpp"
#include "quarnel/app/open_target.hpp"
#include "quarnel/app/preview_services.hpp"
#include "quarnel/app/read_aloud.hpp"
#include "quarnel/app/sandbox_probe.hpp"
#include "quarnel/app/settings_window.hpp"
#include "quarnel/app/shortened_name.hpp"
#include "quarnel/app/theme_catalog.hpp"
#include "quarnel/app/theme_library.hpp"
#include "quarnel/app/web_document.hpp"
#include "studio_favorites.hpp"
#include "studio_folder_windows.hpp"
#include "studio_mirrors.hpp"
#include "studio_remote.hpp"
#include "mpris_server.hpp"
#include "intents_service.hpp"
#include "quarnel/app/listen_intents.hpp"
#include "catalog_watch.hpp"
#include "search_provider.hpp"
#include "studio_catalog.hpp"
#include "quarnel/app/start_window.hpp"
#include "quarnel/app/document_catalog.hpp"
#include "studio_read_aloud.hpp"
#include "studio_restoration.hpp"
#include "studio_shell.hpp"
#include "test_interface.hpp"
#include "core_choice.hpp"
#include <nlohmann/json.hpp>

#include "quarnel/app/bookmark.hpp"
#include "quarnel/app/directory_watcher.hpp"
#include "quarnel/app/received_folder.hpp"
#include "quarnel/app/received_zip.hpp"
#include "quarnel/app/send_to_devices.hpp"
#include "quarnel/app/sent_copies_window.hpp"
#include "quarnel/app/sent_container.hpp"
#include "quarnel/app/sent_sync.hpp"
#include "quarnel/app/book_building.hpp"
#include "quarnel/app/ebook.hpp"
#include "quarnel/app/folder_chooser.hpp"
#include "quarnel/app/folder_chooser_native.hpp"
#include "quarnel/app/folder_window.hpp"
#include "quarnel/app/shared_workspace.hpp"

namespace quarnel::app::studio {

namespace {

constexpr runtime::log::Category kShell{"shell"};
namespace fs = std::filesystem;

// The launch benchmark reads these moments on the monotonic clock it also reads.
// How long an app the bus started stays without windows or calls.
constexpr unsigned kServiceIdleMilliseconds = 10'000;

// The number is in microseconds, the unit of g_get_monotonic_time(). A mark called "painted"
// prints a line such as "painted-monotonic-us 81234567", so whoever reads the output can subtract
// two marks to get a duration.
void print_launch_mark(const char* name) {
  g_print("%s-monotonic-us %lld\n", name, static_cast<long long>(g_get_monotonic_time()));
}

}  // namespace

// Pairs a mockup's toplevel with its viewer. The window pointer doubles as a life mark: the
// destroy handler in show_mockup() sets it to null, and a posted task then erases the entries that
// have none. Code that walks mockups_ therefore checks the pointer before it uses an entry.
struct StudioApplication::MockupWindow {
  GtkWindow* window = nullptr;  // none once it is gone
  std::unique_ptr<gtk::MockupView> view;
};

// Nothing here touches the display or the settings, because GApplication decides only at
// registration whether this process is the first instance. In a process that hands its work to a
// running one, "startup" is not emitted, and the services made there stay null.
StudioApplication::StudioApplication(core_api::CoreApi& core, StudioOptions options)
    : core_(core), options_(std::move(options)) {
  // With this flag GApplication delivers file arguments through the "open" signal, and "activate"
  // comes when there are none. Without it, a launch with files would be refused.
  auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN);
  // A timing run must measure its own window, never hand its file to a running instance.
  if (options_.perf_exit_after_first_paint)
    flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  // adw_application_new() returns a reference that this object owns; the last line of the
  // destructor gives it back.
  app_ = GTK_APPLICATION(adw_application_new(kApplicationId, flags));
  // These two come before all other services, which take references to them, and the destructor
  // lets the pool go after the services that post to it.
  main_ = std::make_unique<runtime::MainLoopExecutor>();
  pool_ = std::make_unique<runtime::BackgroundPool>();

  g_signal_connect_swapped(
      app_, "startup",
      G_CALLBACK(+[](gpointer self) { static_cast<StudioApplication*>(self)->startup(); }), this);
  g_signal_connect_swapped(
      app_, "activate",
      G_CALLBACK(+[](gpointer self) { static_cast<StudioApplication*>(self)->activate(); }), this);
  // Connected without swapping, since the handler needs the file list and its length; the
  // application object then arrives as the last argument.
  g_signal_connect(
      app_, "open",
      G_CALLBACK(+[](GApplication*, GFile** files, gint count, const gchar*, gpointer self) {
        static_cast<StudioApplication*>(self)->open_files(files, count);
      }),
      this);
}

// The flag is set to false by value, because alive_ itself lives until the members are destroyed
// after this body. A late callback can thus still lock its weak pointer during teardown, and the
// false value is what tells it to return. The resets below run users before the things they use:
// windows before the services they were given, subscriptions before the objects they watch, and
// defaults_ near the end, as many of the others refer to it.
StudioApplication::~StudioApplication() {
  *alive_ = false;
  // Forge transfers still running on the pool end now, so that the copies' work, which
  // the copies wait for below, finishes before the accounts it reads go.
  leaving_.cancel();
  test_interface_.reset();
  // The windows closed below must not reach a half-gone application.
  g_signal_handlers_disconnect_by_data(app_, this);
  // These subscriptions call refresh_source_items(), so they end before the shell, the sender and
  // the sync that it reads are reset.
  send_followers_.clear();
  for (auto& m : mockups_)
    if (m->window) {
      // Without this, destroying the window would run the handler from show_mockup(), which writes
      // to the entry and posts a clean-up task in the middle of the teardown.
      g_signal_handlers_disconnect_by_data(m->window, this);
      gtk_window_destroy(m->window);
    }
  mockups_.clear();
  // Goes before the folder and document windows, so that their closing is not saved as a change:
  // windows_changed() does nothing once this is null, and the next launch finds the windows as
  // they were.
  restoration_.reset();
  shell_.reset();
  settings_.reset();
  appearance_follower_.reset();
  sync_follower_.reset();
  sent_window_.reset();
  sender_.reset();
  sent_sync_.reset();
  // A plain pointer to the object that folders_ owns. Cleared first, it makes the "if
  // (studio_folders_)" checks elsewhere skip the folder windows while they are being destroyed.
  studio_folders_ = nullptr;
  folders_.reset();
  windows_.clear();
  favorites_watch_.reset();
  remote_.reset();
  web_documents_.reset();
  favorites_.reset();
  studio_mirrors_.reset();
  history_.reset();
  link_access_.reset();
  folder_access_.reset();
  intents_service_.reset();
  search_provider_.reset();
  catalog_.reset();
  catalog_watch_.reset();
  mpris_.reset();
  voice_preview_.reset();
  reader_.reset();
  speech_.reset();
  desktop_.reset();
  themes_.reset();
  theme_library_.reset();
  fonts_.reset();
  documents_.reset();
  steps_.reset();
  registry_.reset();
  forge_tokens_.reset();
  defaults_.reset();
  // The page bridge holds a plain pointer to the platform object, so it is taken back before that
  // object is destroyed.
  page_bridge::platform::install(nullptr);
  platform_.reset();
  pool_.reset();
  g_object_unref(app_);
}

// Rebuilds an argument list for GApplication and runs the main loop, returning its exit status.
// One case ends early: a request for the Start window that a running instance can serve, where no
// main loop runs in this process.
int StudioApplication::run(const char* program) {
  // The files were read from the command line already; GApplication gets them back as
  // plain arguments after "--" so that none is taken for an option.
  std::vector<std::string> args{program ? program : "quarnel-studio"};
  // With one target "a.md" the list becomes "quarnel-studio", "--", "a.md". The separator also
  // covers a file whose name begins with a dash.
  if (!options_.targets.empty()) {
    args.emplace_back("--");
    args.insert(args.end(), options_.targets.begin(), options_.targets.end());
  }
  // "Start Window" of a running instance: its exported action, run there.
  if (options_.start_window && options_.targets.empty() &&
      g_application_register(G_APPLICATION(app_), nullptr, nullptr) &&
      g_application_get_is_remote(G_APPLICATION(app_))) {
    // Registration found another instance holding the name, so app_ is only a proxy for it here
    // and the action is carried out over there. When this process turns out to be the first
    // instance, the condition fails and the ordinary run below goes on.
    g_action_group_activate_action(G_ACTION_GROUP(app_), "start-window", nullptr);
    g_application_quit(G_APPLICATION(app_));
    return 0;
  }
  if (options_.service) {
    // Goes in straight after the program name, ahead of any "--" and the files that follow it;
    // behind the separator it would be taken for a file name.
    args.insert(args.begin() + 1, "--gapplication-service");
    // The shell asks again as the reader types: the app stays a while between the questions
    // instead of starting anew for each.
    g_application_set_inactivity_timeout(G_APPLICATION(app_), kServiceIdleMilliseconds);
  }
  // The shell's search is on the bus before the name is: the bus starts the app for a call
  // and hands it over as soon as the name is taken, and GApplication takes it while it
  // registers, on this same connection.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // Must come before g_application_run(), which registers the name. The catalog and the shell do
  // not have to exist yet, since the hooks look them up at the moment of a call.
  install_search_provider(bus);
  // g_bus_get_sync() gives a reference of our own, or null when there is no session bus. The
  // connection is shared in the process, so GApplication gets the same one.
  if (bus) g_object_unref(bus);
  // The pointers lead into the strings of args, so args must not change or go until
  // g_application_run() has returned. The closing null is not counted: three arguments give argc 3
  // and four entries in argv.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return g_application_run(G_APPLICATION(app_), static_cast<int>(args.size()), argv.data());
}

// GApplication calls this once, in the first instance, after it has registered and before
// "activate" or "open". The order is a chain of dependencies: a service is made after those it
// takes by reference, while what comes later is reached through lambdas that look at the member
// when they run and often check it for null. When a step is moved, check both kinds of use, and
// the resets in the destructor as well.
void StudioApplication::startup() {
  // The desktop's services are in place before any window exists.
  DesktopWindows desktop;
  desktop.open = [this](const std::string& path) { open_path(path); };
  // A link followed to another document meets it where a window shows it, else its window
  // opens and gets the anchor and the way back once it shows.
  desktop.show = [this](const files::DocumentPlace& place, const files::DocumentPlace* from) {
    // deep_links_ is made late in startup(). Until then the document opens at its top, without
    // anchor or way back. The pointer from is copied into an optional, so it need not outlive the
    // call.
    if (!deep_links_) return open_path(place.url.path());
    deep_links_->show(place, from ? std::optional<files::DocumentPlace>(*from) : std::nullopt);
  };
  desktop.window_showing = [this](page_bridge::PreviewHandle& preview) {
    return window_showing(preview, false);
  };
  desktop.bring_forward = [this](page_bridge::PreviewHandle& preview) {
    window_showing(preview, true);
  };
  desktop.step_document = [this](std::int64_t count, page_bridge::PreviewHandle& preview) {
    // False tells the caller that no window or folder tab shows this preview, so there was nothing
    // to step from.
    gtk::DocumentDetail* detail = detail_showing(preview);
    if (!detail) return false;
    detail->step_document(count);
    return true;
  };
  desktop.registry = [this] { return registry_.get(); };
  desktop.window_key = [this](const std::string& command, std::int64_t count,
                              const std::optional<std::string>& arg,
                              page_bridge::PreviewHandle& preview) {
    if (!shell_) return false;
    return shell_->window_key(command, count, arg, window_showing(preview, false),
                              detail_showing(preview), preview);
  };
  // A folder window's tab is the document's window: closing it leaves the other tabs.
  desktop.close = [this](page_bridge::PreviewHandle& preview) {
    // Both sides are compared as pointers to the same base class. An object with several bases can
    // have a different address for each, so comparing a controller's address with a handle's needs
    // the cast. The same test recurs in window_showing() and detail_showing().
    auto is = [&preview](const model::PreviewController& c) {
      return static_cast<const page_bridge::PreviewHandle*>(&c) == &preview;
    };
    // Document windows are tried first. Each entry of windows_ is one document tab, so close()
    // here concerns that tab and not its neighbours in the same toplevel.
    for (const auto& w : windows_)
      if (is(w->detail().controller())) {
        w->close();
        return true;
      }
    if (studio_folders_)
      for (gtk::FolderWindow* w : studio_folders_->toplevels())
        if (w->close_tab_of(is)) return true;
    return false;
  };
  desktop.error_bell = [this] { error_bell(); };
  desktop.show_mockup = [this](const files::Url& folder, const files::Url& page) {
    show_mockup(folder, page);
  };
  desktop.open_in_editor = [this](const std::string& path, std::int64_t line) {
    // Without an editor nothing happens and nothing is said: the command is a shortcut.
    const auto editor = settings::editor_choice::current(
        defaults_->string(settings::defaults::key::editor_app_path).value_or(""), kApplicationId);
    if (!editor) return;
    if (auto opened = settings::editor_choice::open(*editor, path, line); !opened)
      kShell.notice("The editor did not open a file: {}", runtime::log::Private{opened.error()});
  };
  platform_ = std::make_unique<DesktopPlatform>(std::move(desktop));
  // Installed as a process-wide pointer without ownership; platform_ must outlive its use there.
  // This comes early, so that the previews made later find the desktop in place.
  page_bridge::platform::install(platform_.get());

  // Nearly all that follows reads or writes settings, so the store comes ahead of it. It takes the
  // main executor.
  defaults_ =
      std::make_unique<settings::DefaultsStore>(settings::DefaultsStore::default_file(), *main_);
  // Shared, not borrowed: lambdas keep their own copy of the pointer, among them the job in
  // open_archive() that runs on a worker thread. They ask for the folder when they need it, so a
  // new choice reaches them without being passed round again.
  sync_choice_ = std::make_shared<sent::SyncFolderChoice>();
  sync_choice_->set(defaults_->string(sent::kSyncFolderKey));
  sync_follower_ = defaults_->on_change([this](std::string_view key) {
    // The store reports changes of any key here, so others are dropped at once. For the sync
    // folder, the new value goes into sync_choice_ before the catalog forgets its received section
    // and the sync restarts, since both read the folder through that object.
    if (key != sent::kSyncFolderKey) return;
    sync_choice_->set(defaults_->string(key));
    if (catalog_) catalog_->forget(intents::CatalogSection::received);
    // Another folder: the copies are listed and watched there from now on.
    if (sent_sync_ && sent_sync_->started()) {
      sent_sync_->stop();
      sent_sync_->start();
    }
  });
  // Takes a function that returns the folder, not the folder itself, so a later change of the
  // setting is followed without making this object again.
  received_ = std::make_unique<sent::ReceivedListing>(
      sent::ReceivedFolder::of_sync_folder([choice = sync_choice_] { return choice->get(); }),
      core_.document_extensions());
  // Made before the sync and the sender, which both keep a reference to it.
  sent_core_ = make_sent_core();
  {
    sent::SentSync::Options sync;
    sync.container =
        sent::SentContainer::of_sync_folder([choice = sync_choice_] { return choice->get(); });
    sync.resolve_origin = [](const sent::SentCopyInfo& copy) {
      return sent::bookmarked_origin(copy, files::Bookmark::quiet_resolve_options);
    };
    sync.make_watcher = files::directory_watcher_factory(*main_, 0.1);
    sync.make_bookmark = sent::origin_bookmark;
    sent_sync_ =
        std::make_unique<sent::SentSync>(*main_, *pool_, core_, *sent_core_, std::move(sync));
    sender_ = std::make_unique<sent::SendToDevices>(
        *main_, *pool_, *sent_core_, *sent_sync_,
        [](const sent::SentCopyInfo& copy) {
          return sent::bookmarked_origin(copy, files::Bookmark::quiet_resolve_options);
        },
        sent::origin_bookmark);
    // Read before the saver is set, so that loading writes nothing back.
    if (auto stopped = defaults_->strings(sent::kStoppedCopiesKey))
      sent_sync_->set_stopped({stopped->begin(), stopped->end()});
    // Gets the whole set and writes the whole list. A std::set iterates in order, so the stored
    // list is sorted and the same set gives the same text whatever order the copies were stopped
    // in.
    sent_sync_->on_stopped_change = [this](const std::set<std::string>& ids) {
      const std::vector<std::string> sorted(ids.begin(), ids.end());
      defaults_->set_strings(sent::kStoppedCopiesKey, sorted);
    };
    // Any toplevel coming to the front asks for an activation pass; a new size or
    // maximising is kept for the next launch.
    g_signal_connect(
        app_, "window-added", G_CALLBACK(+[](GtkApplication*, GtkWindow* window, gpointer self) {
          // GTK 4 keeps the default size properties up to date as the reader resizes a window, so
          // they stand for its present size. saved_windows() reads the same values when the state
          // is written.
          for (const char* property :
               {"notify::default-width", "notify::default-height", "notify::maximized"})
            g_signal_connect_swapped(window, property, G_CALLBACK(+[](gpointer app) {
                                       static_cast<StudioApplication*>(app)->windows_changed();
                                     }),
                                     self);
          // The property also changes when a window loses the focus; the check inside lets through
          // just the window that gained it.
          g_signal_connect(window, "notify::is-active",
                           G_CALLBACK(+[](GtkWindow* w, GParamSpec*, gpointer app) {
                             auto* studio = static_cast<StudioApplication*>(app);
                             if (gtk_window_is_active(w) && studio->sent_sync_)
                               studio->sent_sync_->became_active();
                           }),
                           self);
        }),
        this);
  }
  documents_ = std::make_unique<model::DocumentServices>(*main_, *pool_, core_);
  // Every shown document registers its preview while it follows its file, and leaves when its
  // model closes: the registry answers which window shows a file.
  registry_ = std::make_unique<model::DocumentRegistry>();
  // The sequence when a preview begins to follow a file: it enters the registry, a link waiting
  // for this file is matched in arrived(), the window state is marked as changed, and a pending
  // step from another document gets its way back and the window it replaces. steps_ and
  // deep_links_ are made later in startup(), hence the null checks here and in arrived().
  documents_->register_document = [this](const files::Url& file,
                                         const std::shared_ptr<model::DocumentPreview>& preview) {
    registry_->register_document(file, preview);
    arrived(preview, file);
    windows_changed();
    if (steps_)
      if (auto pending = steps_->take_pending(file))
        take_place(preview, pending->way_back, pending->replaces);
  };
  documents_->unregister_document = [this](const model::DocumentPreview& preview) {
    registry_->unregister(preview);
  };
  // The reader's theme files are read in the background; previews re-read their theme
  // when the library has loaded or changed.
  theme_library_ = std::make_unique<settings::ThemeLibrary>(
      settings::theme_library::default_folder(), core_, *main_, *pool_,
      gtk::theme_folder_watch(*main_, pool_.get()));
  theme_library_->start();
  themes_ = std::make_unique<gtk::LibraryThemeCatalog>(*theme_library_);
  fonts_ = std::make_unique<settings::installed_fonts::FontconfigListing>();
  desktop_ = std::make_unique<gtk::GtkPreviewDesktop>();
  // Nothing connects to speech-dispatcher until something is first read aloud.
  {
    // One call makes all three parts, and each moves into its own member. The destructor drops
    // them in the opposite order: voice preview, reader, engine.
    auto read_aloud = make_read_aloud(core_, *main_, *pool_, *defaults_, *documents_);
    speech_ = std::move(read_aloud.engine);
    reader_ = std::move(read_aloud.reader);
    voice_preview_ = std::move(read_aloud.preview);
  }
  // The remote copies' files count as granted; the lookups read their folder alone.
  mirror_finder_ = std::make_unique<mirrors::MirrorFinder>(mirrors::MirrorFinder::default_base());
  folder_access_ = std::make_unique<files::FolderAccess>(
      *defaults_, *main_, files::FolderAccess::Resolver{}, *mirror_finder_);
  catalog_watch_ = std::make_unique<CatalogWatch>(
      [this](intents::CatalogSection section) {
        if (catalog_) catalog_->forget(section);
      },
      [choice = sync_choice_] { return received_folder(choice); });
  // Captures the watch as a plain pointer, so the catalog must go first; the destructor does so.
  // The other direction needs no such care, as the watch reaches the catalog through the member
  // and checks it.
  catalog_ = make_studio_catalog(
      core_, *folder_access_, *defaults_, sync_choice_, [this] { return favorite_documents(); },
      [watch = catalog_watch_.get()](intents::CatalogSection section,
                                     const std::vector<std::string>& paths) {
        return watch->listed(section, paths);
      });
  // The id must be that of the thread that runs the main loop, which startup() is on. It goes with
  // every call of run_on_main_and_wait(), in forges_anywhere() and write_on_main too.
  main_thread_ = std::this_thread::get_id();
  // The store and the clients are made on first use, on the main executor: the pool's
  // previews and comparisons ask for them there.
  studio_mirrors_ = std::make_unique<StudioMirrors>(*main_, *pool_, *mirror_finder_, [this] {
    // The lambda writes to this local through a reference. That holds because the call below does
    // not return before the lambda has run.
    mirrors::RemoteMirrors* got = nullptr;
    run_on_main_and_wait(*main_, main_thread_, [&] { return (got = remote_mirrors()) != nullptr; });
    return got;
  });
  // The notes of a copy's documents live outside the copies.
  documents_->mirror_containing = [finder = mirror_finder_.get()](const files::Url& file) {
    return StudioMirrors::notes_of(*finder, file);
  };
  documents_->prepare_remote_notes = [](const std::string& notes_path) {
    return mirrors::RemoteNotes::prepare(files::Url::file(notes_path));
  };
  // The services are given by position, so their order must match the struct. The getters are
  // functions, which keeps accounts and clients unmade until something remote is used. Two of them
  // call forges() or forge_tokens() for the side effect: forge_routing_ and forge_hosts_ come into
  // being there, and reading the members without the call could give null.
  remote_ = std::make_unique<StudioRemote>(StudioRemote::Services{
      core_, *defaults_, *studio_mirrors_, forge::Endpoints::from_build(),
      [this] { return forge_tokens(); },
      [this]() -> forge::AccountRouting* { return forges() ? forge_routing_.get() : nullptr; },
      [this]() -> const forge::ForgeHost* { return forge_tokens() ? forge_hosts_.get() : nullptr; },
      [this](const std::string& path) { open_path(path); },
      [this](const model::FolderTarget& target) {
        if (!studio_folders_) return;
        auto& registry = studio_folders_->registry();
        // A folder that is known to be gone gets the not-found message, and no window is made for
        // it.
        if (registry.exists(target.folder) == false) return registry.show_not_found(target.folder);
        registry.present(target, false);
      },
      [this](const std::string& title, const std::string& detail) {
        error_bell();
        alert(title, detail);
      }});
  remote_->confirm = [this](const std::string& title, const std::string& detail,
                            const std::string& button, std::function<void(bool)> done) {
    confirm(title, detail, button, std::move(done));
  };
  // favorites_ is made further down, in make_favorites_and_web_documents(). Before that a place
  // simply counts as no favorite, and toggling does nothing.
  remote_->is_favorite = [this](const files::Url& place) {
    return favorites_ && favorites_->current(place).has_value();
  };
  remote_->toggle_favorite = [this](const files::Url& place, bool is_folder) {
    if (favorites_) favorites_->toggle(place, is_folder);
  };
  folder_access_->set_own_folder(files::runs_in_sandbox() ? files::FolderAccess::OwnFolder::asks
                                                          : files::FolderAccess::OwnFolder::covers);
  link_access_ = std::make_unique<model::GrantedLinkAccess>(*folder_access_);
  // Notes, watched images and chart data are held to the granted folders, as links are.
  documents_->folder_covering = [access = folder_access_.get()](const files::Url& target,
                                                                const files::Url& from) {
    return access->folder_covering(target, from);
  };
  // Steps from a document window go to its folder's neighbour, once a granted folder covers
  // the document's folder.
  steps_ = std::make_unique<model::DocumentSteps>(model::DocumentSteps::Services{
      *registry_,
      [access = folder_access_.get()](const files::Url& folder, const files::Url& document) {
        return access->folder_covering(folder, document);
      },
      [this](const files::Url& document, std::int64_t by,
             std::function<void(model::DocumentSequence::Target)> done) {
        // The neighbour is looked for through the pool, as reading a large folder would stall the
        // windows; the main executor is passed along for the answer.
        model::DocumentSequence::neighbour(
            core_,
            [pool = pool_.get()](runtime::Priority priority, runtime::Job job) {
              pool->post(priority, std::move(job));
            },
            *main_, document, by, std::move(done));
      },
      [this](const files::Url& document) { open_path(document.path()); },
      [this](model::DocumentPreview& shown) {
        if (auto* preview = dynamic_cast<page_bridge::PreviewHandle*>(&shown))
          window_showing(*preview, true);
      }});
  // Stands in for the reading history until the store has been opened in the background. Windows
  // made meanwhile hold this object, and store() gives null until opened() delivers the real one.
  history_ = std::make_unique<LateReadingHistory>();
  // open_document_window() puts together the same set for document windows. A service that both
  // kinds of window should have must be added in both places.
  gtk::DocumentWindowServices folder_documents{
      core_,          *main_,      *pool_,   *defaults_,           *documents_,
      *themes_,       *desktop_,   *reader_, folder_access_.get(), link_access_.get(),
      history_.get(), steps_.get()};
  folder_documents.reports = report_services();
  studio_mirrors_->wire(folder_documents, [this] { return forges_anywhere(); });
  folder_documents.remote = remote_->source_services();
  folder_documents.reviewed = reviewed();
  folder_documents.record_review = record_review();
  auto folders = std::make_unique<StudioFolderWindows>(StudioFolderWindows::Services{
      app_, folder_documents, *folder_access_, [this] { return history_->store(); },
      [this](const std::string& title, const std::string& detail) { alert(title, detail); },
      [](GtkWindow* parent, const std::string& uri) { open_external_uri(parent, uri); },
      // The launch benchmark's mark: a folder window's first document counts as a window's.
      [this](GtkWindow* window) { first_paint(window); },
      [this](model::PreviewController& shown) {
        // Records which document was used last before the shell and the saved state are updated,
        // just as the activated hook of a document window does.
        registry_->activated(shown);
        if (shell_) shell_->document_or_folder_window_active();
        windows_changed();
      },
      [this](gtk::FolderWindow& window) {
        if (shell_) shell_->folder_window_made(window);
        // The tab bar exists by the time a folder window is reported as made, so its order can be
        // watched from here.
        watch_tab_order(window.gtk_window());
        windows_changed();
      },
      [this](GtkWindow* window) {
        if (shell_) shell_->window_gone(window);
        windows_changed();
      },
      studio_mirrors_.get(), received_.get()});
  // Taken before the move, since the local pointer is empty after it. folders_ owns the object,
  // and studio_folders_ gives access to it as the type made here.
  studio_folders_ = folders.get();
  folders_ = std::move(folders);
  // Must stand between two steps: it sets callbacks on remote_ and documents_, made above, and the
  // shell below is given favorites_.get(), which would still be null without it.
  make_favorites_and_web_documents();
  shell_ = std::make_unique<StudioShell>(StudioShell::Services{
      app_,
      *main_,
      *defaults_,
      *studio_folders_,
      *folder_access_,
      [this](const std::string& path) { open_path(path); },
      [this] {
        // Counts document tabs singly, since windows_ has one entry for each: a window with three
        // tabs adds 3. A folder window adds 1 however many tabs it has, and one that is neither
        // visible nor minimised adds nothing.
        std::size_t count = windows_.size();
        for (gtk::FolderWindow* w : studio_folders_->toplevels())
          if (w->visible() || w->minimised()) ++count;
        return count;
      },
      [this] { present_newest(); },
      link_access_.get(),
      [this](const files::DocumentPlace& place, const files::DocumentPlace* from) {
        platform_->show(place, from);
      },
      [this](const std::string& title, const std::string& detail) {
        error_bell();
        alert(title, detail);
      },
      [this](GtkWindow* window) {
        if (!options_.perf_exit_after_first_paint || painted_) return;
        // A launch without files: the benchmark times the Start window as it would a
        // document's, from the moment the launch decided to show it.
        print_launch_mark("decided");
        // The frame clock is asked for on "map" because a widget has none before it is realized.
        // The "after-paint" handler runs on every frame, so painted_ holds it to the first, after
        // which the application quits.
        g_signal_connect(window, "map", G_CALLBACK(+[](GtkWidget* w, gpointer self) {
                           print_launch_mark("mapped");
                           GdkFrameClock* clock = gtk_widget_get_frame_clock(w);
                           g_signal_connect_swapped(
                               clock, "after-paint", G_CALLBACK(+[](gpointer app) {
                                 auto* a = static_cast<StudioApplication*>(app);
                                 if (a->painted_) return;
                                 a->painted_ = true;
                                 print_launch_mark("painted");
                                 g_application_quit(G_APPLICATION(a->app_));
                               }),
                               self);
                         }),
                         this);
      },
      [this](page_bridge::PreviewHandle& preview) -> std::optional<std::uintptr_t> {
        // The address of the tab's DocumentWindow serves as an opaque id. It is not turned back
        // into a pointer: window_by_tab() compares it with the windows that exist, and a tab that
        // has closed is simply not found.
        for (const auto& w : windows_)
          if (static_cast<page_bridge::PreviewHandle*>(&w->detail().controller()) == &preview)
            return reinterpret_cast<std::uintptr_t>(w.get());
        return std::nullopt;
      },
      [this](const files::DocumentPlace& place, std::uintptr_t beside) {
        if (!deep_links_) return;
        // The tab went meanwhile: the place opens as a followed link does.
        if (!window_by_tab(beside)) return deep_links_->show(place, std::nullopt);
        deep_links_->open_in_new_tab(place, beside);
      },
      studio_mirrors_.get(),
      [this] { send_to_devices(); },
      [this] { show_sent_copies(); },
      [this] { open_in_ebook_reader(); },
      [this] { send_feedback(); },
      [this](GtkWindow* parent) {
        if (remote_) remote_->run_open_url_sheet(parent);
      },
      [this](const std::string& text) { return remote_ && remote_->open_if_forge_link(text); },
      favorites_.get()});
  // The send and e-book items follow the sync folder's state, a send under way and the
  // window in front.
  send_followers_.push_back(sent_sync_->state().subscribe([this] { refresh_source_items(); }));
  // A send under way changes the wording and state of the item, and set_sending() in send_source()
  // is what triggers this. The subscriptions stay in send_followers_ for as long as the
  // application runs.
  send_followers_.push_back(sender_->sending().subscribe([this] { refresh_source_items(); }));
  g_signal_connect(app_, "notify::active-window",
                   G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                     static_cast<StudioApplication*>(self)->refresh_source_items();
                   }),
                   this);
  refresh_source_items();
  // Extensions are put in lower case, so "MD" and "md" become one entry of the set.
  std::set<std::string> extensions;
  for (std::string ext : core_.document_extensions()) {
    // The cast to unsigned char matters: std::tolower() is undefined for negative values, which a
    // plain char above 127 can have.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    extensions.insert(std::move(ext));
  }
  deep_links_ = std::make_unique<shell::DeepLinks>(shell::DeepLinks::Services{
      runtime::ContinuousClock::shared(),
      [this](const files::Url& file) {
        // A preview may be registered without a window, as when a document was opened only for
        // listening. Such a file counts as not shown, so the link opens a window for it.
        auto shown = registry_->controller_for(file);
        auto* preview = dynamic_cast<page_bridge::PreviewHandle*>(shown.get());
        return preview && window_showing(*preview, false);
      },
      [this](const files::Url& url) { return folder_access_->folder_covering(url).has_value(); },
      [this](const files::Url& url) { return studio_folders_->registry().exists(url); },
      [](const std::string& path) -> std::optional<bool> {
        struct stat st {};
        // stat() follows symbolic links, so a link to a folder counts as a folder. A failed call
        // gives no answer at all, which keeps "could not be read" apart from "is a file".
        if (::stat(path.c_str(), &st) != 0) return std::nullopt;
        return S_ISDIR(st.st_mode);
      },
      [this](const files::Url& folder) {
        return studio_folders_->registry().window_for(folder).has_value();
      },
      [](const files::Url& folder) {
        return files::BroadFolder::is_broad(folder, files::BroadFolder::real_home());
      },
      std::move(extensions),
      [this](const std::string& title, const std::string& message, const std::string& button,
             std::function<void(bool)> done) { confirm(title, message, button, std::move(done)); },
      [this](const std::string& title, const std::string& message) { alert(title, message); },
      [this](const files::Url& url) { studio_folders_->registry().show_not_found(url); },
      [this](const files::Url& file, const std::optional<std::string>& anchor, bool history,
             const std::optional<files::DocumentPlace>& from) {
        reveal(file, anchor, history, from);
      },
      [this](const files::Url& file) { open_path(file.path()); },
      [this](const files::Url& folder) { shell_->present_folder(folder, std::nullopt, false); },
      [this](const files::Url& folder) {
        studio_folders_->registry().choose(false, folder, std::nullopt);
      },
      [this](const files::DocumentPlace& place) { return tab_reached_from(place); },
      [this](const files::Url& file) { return registry_->take_replaced(file); },
      [this](const files::Url& file, std::uintptr_t beside, bool replaces) {
        open_beside(file.path(), beside, replaces);
      },
      [this](const std::string& url) {
        if (remote_) remote_->open_from_outside(url);
      }});
  g_signal_connect_swapped(app_, "shutdown", G_CALLBACK(+[](gpointer self) {
                             // Runs after the main loop has ended, while the windows still exist.
                             // The state is dealt with first, since saved_windows() lists the
                             // folder windows that the next line tells to quit.
                             auto* app = static_cast<StudioApplication*>(self);
                             // The windows as they are at quit come back at the next launch.
                             if (app->restoration_) app->restoration_->quit();
                             if (app->studio_folders_) app->studio_folders_->quit();
                           }),
                           this);
  // Opening and trimming the history can take long; the first window does not wait.
  std::weak_ptr<bool> alive = alive_;
  // The callback comes on the main executor, perhaps after the application has begun to go, so it
  // tests the flag before it touches history_. In that case the store is destroyed with the
  // callback.
  docfiles::ReadingHistoryStore::open_in_background(
      core_, docfiles::ReadingHistoryStore::default_directory(), *defaults_, *pool_, *main_,
      [this, alive](std::unique_ptr<docfiles::ReadingHistoryStore> store) {
        auto live = alive.lock();
        if (live && *live) history_->opened(std::move(store));
      });
  // Applied before the first window is made, so that none appears in the wrong colour scheme and
  // then switches.
  gtk::settings_window::apply_appearance(*defaults_);
  // Whoever writes the setting (the settings window, another instance's defaults file),
  // every window follows at once.
  appearance_follower_ = defaults_->on_change([this](std::string_view key) {
    if (key == settings::defaults::key::appearance)
      gtk::settings_window::apply_appearance(*defaults_);
  });

  // Only the actions of kExportedAppActions live on the application, which GApplication
  // exports on the bus; a window's own commands stay in its widget groups.
  GSimpleAction* quit = g_simple_action_new("quit", nullptr);
  // The handler's data is app_ itself, so the destructor's disconnect, which goes by this object,
  // does not concern it.
  g_signal_connect_swapped(
      quit, "activate", G_CALLBACK(+[](gpointer app) { g_application_quit(G_APPLICATION(app)); }),
      app_);
  // Ties the action to the list of exported ones at compile time: an action taken off that list
  // stops the build here instead of staying on the bus unnoticed.
  static_assert(is_exported_app_action("quit"));
  g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(quit));
  // The action map took a reference of its own, so ours can go; the same holds for each action
  // added below.
  g_object_unref(quit);
  const char* quit_accels[] = {"<Control>q", nullptr};
  gtk_application_set_accels_for_action(app_, "app.quit", quit_accels);

  GSimpleAction* preferences = g_simple_action_new("preferences", nullptr);
  g_signal_connect_swapped(preferences, "activate", G_CALLBACK(+[](gpointer self) {
                             static_cast<StudioApplication*>(self)->show_settings();
                           }),
                           this);
  static_assert(is_exported_app_action("preferences"));
  g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(preferences));
  g_object_unref(preferences);
  const char* preferences_accels[] = {"<Control>comma", nullptr};
  gtk_application_set_accels_for_action(app_, "app.preferences", preferences_accels);
  install_intent_actions();

  // A document handed to the media controls is read; one no window shows is opened only
  // for listening, with a preview that shows nothing, and closed when its reading ends.
  mpris_ = std::make_unique<MprisServer>(
      *reader_, g_application_get_dbus_connection(G_APPLICATION(app_)),
      [this](const std::string& path) {
        reader_->listen_to(files::Url::file(path),
                           [this](const files::Url& file) { return open_for_listening(file); });
      });
  const char* read_aloud_accels[] = {"<Control><Alt>r", nullptr};
  // Only the key is set on the application. The "win." prefix sends it to an action of the focused
  // window, so it does nothing where a window has no such action.
  gtk_application_set_accels_for_action(app_, "win.read-aloud", read_aloud_accels);
  // Charts drawn for earlier exports that are too old or too many are let go, off the main loop.
  pool_->post(runtime::Priority::background, [&core = core_] {
    // Captures the core by reference and nothing of this object. The core belongs to the caller,
    // so the job does not depend on how far the application has got.
    core.prune_diagram_cache(webkit::DiagramRenderer::default_cache_folder());
  });
  // From here on windows_changed() has an effect; earlier calls during startup() were ignored, so
  // a half-built state is not written over that of the last run.
  restoration_ = std::make_unique<StudioRestoration>(
      *main_, *pool_, shell::restoration::default_file(), [this] { return saved_windows(); });
  shell_->start();
  // Started by the bus for the shell's search or an action: the launch is not the reader's,
  // so it shows no Start window of its own.
  if (options_.service) shell_->opened_from_outside();
  if (options_.start_window) shell_->show_start_window();
  // The copies sent earlier are brought up to date once the launch has finished.
  main_->post([this, alive] {
    // Posted, so it runs when the main loop turns, after startup() has returned. Launch work that
    // the first window does not need belongs here.
    auto live = alive.lock();
    if (live && *live && sent_sync_) sent_sync_->start();
    // Books of earlier runs more than a day old go; a book stays for the rest of its run.
    if (auto books = exports::ebook::books_folder())
      exports::ebook::clean_up(*books, exports::ebook::kKeptFor, std::chrono::system_clock::now());
  });
  // Copies not opened for a week go once the launch has settled; what a window shows stays.
  studio_mirrors_->schedule_prune([this] {
    // Names what must be kept: the file of each document tab and the folder of each folder window.
    // The list is built when the function is called, not now, so windows opened meanwhile are in
    // it.
    std::vector<files::Url> shown;
    for (const auto& w : windows_) shown.push_back(files::Url::file(w->path()));
    constexpr std::string_view prefix = "folder:";
    // The identifier carries the folder behind a prefix: "folder:/home/ada/notes" gives
    // "/home/ada/notes" once its first 7 characters are cut. A window with another kind of
    // identifier adds nothing.
    for (gtk::FolderWindow* w : studio_folders_->toplevels())
      if (w->identifier().starts_with(prefix))
        shown.push_back(files::Url::directory(w->identifier().substr(prefix.size())));
    return shown;
  });

  // Comes after the shell and its launch decisions are in place, because restoring makes windows
  // that report to it. The two are told only when something was brought back.
  if (restore_windows()) {
    shell_->restoration_finished();
    studio_mirrors_->restoration_finished();
  }

  // Last, as it gives a test driver access to this object and expects the services to be there.
  test_interface_ = TestInterface::export_if_enabled(
      *this, g_application_get_dbus_connection(G_APPLICATION(app_)));
}

// Makes the window on first use, or brings the present one forward, and returns it. Null means
// that startup() has not yet made the settings or the theme library.
gtk::SettingsWindow* StudioApplication::show_settings() {
  if (!defaults_ || !theme_library_) return nullptr;
  // A window made while the history was still opening has no history to size or clear.
  if (settings_ && settings_without_history_ && history_->store()) settings_.reset();
  if (!settings_) {
    gtk::SettingsServices services{*defaults_, *theme_library_, *fonts_, core_,
                                   desktop_->appearance()};
    services.history = history_->store();
    services.folder_access = folder_access_.get();
    services.reader = reader_.get();
    services.voices = [this] {
      return speech_ ? speech_->voices() : std::vector<readaloud::Voice>{};
    };
    services.voice_preview = voice_preview_.get();
    services.accounts = account_services();
    services.send_feedback = [this] { send_feedback(); };
    services.app_id = kApplicationId;
    services.open_folder = [this](const std::string& folder) {
      GFile* file = g_file_new_for_path(folder.c_str());
      char* uri = g_file_get_uri(file);
      g_object_unref(file);
      open_external_uri(settings_ ? settings_->window() : nullptr, uri);
      g_free(uri);
    };
    services.reveal = [this](const std::string& file) {
      reveal_files(settings_ ? settings_->window() : nullptr, {file});
    };
    services.open_url = [this](const std::string& url) {
      open_external_uri(settings_ ? settings_->window() : nullptr, url);
    };
    // Must be read before services is moved away on the next line. It lets a later call tell that
    // this window was built too early and should be made again once the history has opened.
    settings_without_history_ = services.history == nullptr;
    settings_ = std::make_unique<gtk::SettingsWindow>(std::move(services), app_);
    // A hidden window still holds the application: closed, it is dropped, so the app
    // ends with its last document window as before. Dropped from the loop, after the
    // window's own handlers have run.
    g_signal_connect_swapped(settings_->window(), "hide", G_CALLBACK(+[](gpointer self) {
                               auto* app = static_cast<StudioApplication*>(self);
                               std::weak_ptr<bool> alive = app->alive_;
                               app->main_->post([app, alive] {
                                 auto live = alive.lock();
                                 if (live && *live && app->settings_ &&
                                     !gtk_widget_get_visible(GTK_WIDGET(app->settings_->window())))
                                   app->settings_.reset();
                               });
                             }),
                             this);
  }
  // The posted drop above also checks that the window is still hidden, so a window closed and
  // asked for again before the task runs is kept and shown here.
  settings_->present();
  return settings_.get();
}

void StudioApplication::activate() {
  // Reached without files: at launch the shell decides about the Start window; later a
  // document or folder window comes forward, else the Start window.
  if (shell_) {
    shell_->activate();
    return;
  }
  present_newest();
}

// The newest is the one opened last, not the one last used: windows are appended, so it stands at
// the back. Document windows go before folder windows, and with neither nothing happens.
void StudioApplication::present_newest() {
  if (!windows_.empty()) {
    windows_.back()->present();
    return;
  }
  if (studio_folders_ && !studio_folders_->toplevels().empty()) {
    studio_folders_->toplevels().back()->present();
    return;
  }
}

// Runs before startup(), so catalog_, shell_ and the rest are still null. The hooks therefore
// capture this object and read the members on each call. Storing catalog_.get() here would fix a
// null pointer for the whole run.
void StudioApplication::install_search_provider(GDBusConnection* bus) {
  SearchProvider::Hooks hooks;
  hooks.catalog = [this] { return catalog_.get(); };
  hooks.open = [this](const std::string& path) {
    // Told before the path is opened, as in open_files(), so that the shell knows something from
    // outside is coming and does not treat this as the reader's own bare launch.
    if (shell_) shell_->opened_from_outside();
    open_path(path);
  };
  hooks.unavailable = [this] { alert("That document isn't available any more.", ""); };
  hooks.launch_search = [this](const std::string& terms) {
    if (!shell_) return;
    // The Start window has to be shown first, since there may be none yet to take the filter.
    shell_->show_start_window();
    if (auto* start = shell_->start_window()) start->set_filter(terms);
  };
  // A hold keeps an application without windows running while a question is being answered. Holds
  // are counted, so each needs its release; one too few would keep the process from ending.
  hooks.hold = [this] { g_application_hold(G_APPLICATION(app_)); };
  hooks.release = [this] { g_application_release(G_APPLICATION(app_)); };
  search_provider_ = std::make_unique<SearchProvider>(bus, std::move(hooks));
  intents_service_ = std::make_unique<IntentsService>(
      bus, [this](const intents::Invocation& invocation, intents::ReplyOnce reply) {
        return perform_intent(invocation, std::move(reply));
      });
}

// Success means that the action was taken on, not that it has finished: the text comes later
// through reply. On the error path reply is not called here, and the caller passes the message on.
// The order of the tests matters, since "open-document" is handled by name before the general
// kinds.
std::expected<void, std::string> StudioApplication::perform_intent(
    const intents::Invocation& invocation, intents::ReplyOnce reply) {
  const std::string_view name = invocation.action->name;
  if (name == "open-document") {
    open_document_intent(invocation.argument, reply);
    return {};
  }
  if (invocation.action->front) {
    std::weak_ptr<bool> alive = alive_;
    // The function is handed on and may be called later, so it looks up the front document at that
    // moment and does nothing if the application is going or no document is in front.
    auto front = intents::front_document([this, alive] {
      auto live = alive.lock();
      if (!live || !*live) return;
      if (auto controller = model::PreviewController::front()) window_showing(*controller, true);
    });
    intents::perform_front_action(invocation, front, core_, *main_, std::move(reply));
    return {};
  }
  // Without a reader, as before startup() has made it, a listening action falls through to the
  // error at the end.
  if (intents::is_listen_action(name) && reader_) {
    std::weak_ptr<bool> alive = alive_;
    intents::ListenHost host;
    host.open = [this](const files::Url& file) { return open_for_listening(file); };
    // The document read comes on screen: its window, or a new one taking over the reading.
    host.show = [this, alive](const files::Url& file) {
      auto live = alive.lock();
      if (live && *live) open_path(file.path());
    };
    host.copy = [](const std::string& text) {
      if (GdkDisplay* display = gdk_display_get_default())
        gdk_clipboard_set_text(gdk_display_get_clipboard(display), text.c_str());
    };
    intents::perform_listen_action(invocation, *reader_, core_, catalog_.get(), host,
                                   std::move(reply));
    return {};
  }
  return std::unexpected(std::string(name) + " can't be run in this version of Quarnel Studio.");
}

void StudioApplication::install_intent_actions() {
  // The actions on the document in front and the launcher's reading shortcuts go on the bus
  // beside the harmless set: they read, move, zoom or find, and "open-document" asks before
  // it opens a file no folder covers. A reply cannot be printed there, so it goes out as the
  // app's one notification.
  for (const auto& action : intents::all_actions()) {
    if (!action.exported) continue;
    const std::string name(action.name);
    // A null type declares an action without parameter, otherwise it takes a string. GIO compares
    // the type before it emits "activate", so the handler sees a string or null and nothing else.
    GSimpleAction* gaction = g_simple_action_new(
        name.c_str(), action.argument.empty() ? nullptr : G_VARIANT_TYPE_STRING);
    g_signal_connect(gaction, "activate",
                     G_CALLBACK(+[](GSimpleAction* a, GVariant* parameter, gpointer self) {
                       static_cast<StudioApplication*>(self)->run_intent_action(
                           g_action_get_name(G_ACTION(a)),
                           parameter ? g_variant_get_string(parameter, nullptr) : nullptr);
                     }),
                     this);
    g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(gaction));
    g_object_unref(gaction);
  }
}

// The entry for actions that arrive over the bus. check_invocation() vets the name and argument
// before anything runs, and a refusal goes to the log without bothering the reader. An empty reply
// makes no notification, so a document opened with success, which answers "", stays quiet.
void StudioApplication::run_intent_action(const char* name, const char* argument) {
  auto invocation = intents::check_invocation(
      name ? name : "", argument ? std::optional<std::string_view>(argument) : std::nullopt, false);
  if (!invocation) {
    kShell.notice("Ignored an action from the bus: {}", invocation.error());
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  intents::ReplyOnce reply([this, alive](std::string text) {
    auto live = alive.lock();
    if (!live || !*live || text.empty()) return;
    // One notification, replaced by the next reply.
    GNotification* n = g_notification_new("Quarnel Studio");
    g_notification_set_body(n, text.c_str());
    g_application_send_notification(G_APPLICATION(app_), "intent-reply", n);
    g_object_unref(n);
  });
  // Passes a copy of the reply, because the original is still needed for the error below.
  // perform_intent() does not use its copy when it returns an error, so one text goes out.
  auto ran = perform_intent(*invocation, reply);
  if (!ran) reply(ran.error());
}

// Takes a path from outside and sorts it into four outcomes: refused as not absolute, refused as
// missing, opened directly, or put to the reader as a question. The empty reply at the end says
// that the request was accepted; the question may still be open then.
void StudioApplication::open_document_intent(const std::string& path,
                                             const intents::ReplyOnce& reply) {
  if (path.empty() || !g_path_is_absolute(path.c_str())) {
    reply(std::string(intents::kNoLongerAvailable));
    return;
  }
  // Documents in the catalog skip the stat() test and the question, as the application listed them
  // itself. If such a file has gone since, open_path() reports it.
  const auto listed = catalog_ ? catalog_->entry(path) : std::nullopt;
  struct stat st {};
  if (!listed && ::stat(path.c_str(), &st) != 0) {
    reply(std::string(intents::kNoLongerAvailable));
    return;
  }
  if (shell_) shell_->opened_from_outside();
  // For a listed document its catalog id is the path to open, not the spelling that came in.
  const files::Url file = files::Url::file(listed ? listed->id : path);
  if (listed || (folder_access_ && folder_access_->folder_covering(file))) {
    open_path(file.path());
  } else if (deep_links_) {
    // The same question a link to an uncovered file asks before it opens anything.
    shell::LinkRequest link;
    link.kind = shell::LinkRequest::Kind::open;
    link.target = file;
    deep_links_->handle(link);
  }
  reply("");
}

void StudioApplication::open_files(GFile** files, int count) {
  if (shell_) shell_->opened_from_outside();
  for (int i = 0; i < count; ++i) {
    // A GFile without a local path gives null here, which is how links in the application's own
    // scheme arrive; those go to open_uri() as text. Both strings belong to us and are freed.
    if (char* path = g_file_get_path(files[i])) {
      open_path(path);
      g_free(path);
    } else {
      char* uri = g_file_get_uri(files[i]);
      open_uri(uri ? uri : "");
      g_free(uri);
    }
  }
}

// Handles what has no local path. A link of the application's own is read first and handed to
// deep_links_ only when it can be read. Other addresses end in a log line and the bell, and
// nothing is opened.
void StudioApplication::open_uri(const std::string& uri) {
  if (shell::is_deep_link(uri)) {
    if (!deep_links_) return;
    // A link that reads as nothing is ignored; the log says why, never what it said.
    auto link = shell::read_deep_link(uri, core_);
    if (!link) {
      kShell.notice("Ignored a link: {}", shell::describe(link.error()));
      return;
    }
    deep_links_->handle(*link);
    return;
  }
  kShell.notice("Ignored an address that is not a local file");
  error_bell();
}

// Finds the one right place for a path. Folders go to the folder windows, archives are unpacked
// and then shown as folders, and what cannot be opened gives an alert. For a document a window or
// tab that shows it is raised, and only when there is none is a window made. Below the first line
// target.path is used in place of path, because window_for() compares canonical paths as plain
// text.
void StudioApplication::open_path(const std::string& path) {
  const OpenTarget target = classify_open_target(path);
  switch (target.kind) {
    case OpenTargetKind::unavailable:
      kShell.error("Couldn't open {}: {}", runtime::log::Private{path}, target.error);
      // The full path is passed along only when the title had to shorten the name; alert() then
      // offers a button that copies it.
      alert(couldnt_open_title(path), target.error,
            runtime::name_is_shortened(path) ? path : std::string());
      return;
    case OpenTargetKind::folder: {
      // The home folder, the root or a mount point is granted whole only when the reader says
      // so; declined, it is skipped.
      const files::Url folder = files::Url::directory(target.path);
      if (!files::BroadFolder::is_broad(folder, files::BroadFolder::real_home())) {
        folders_->open(target.path);
        return;
      }
      std::weak_ptr<bool> alive = alive_;
      confirm(shell::DeepLinks::confirm_broad_title(folder),
              std::string(shell::DeepLinks::confirm_broad_message()), "Give Access",
              [this, alive, path = target.path](bool granted) {
                auto live = alive.lock();
                if (granted && live && *live) folders_->open(path);
              });
      return;
    }
    case OpenTargetKind::archive:
      open_archive(target.path);
      return;
    case OpenTargetKind::document:
      break;
  }
  // Cheap test by path first. The registry below also knows documents in folder tabs and those
  // whose file was renamed.
  if (gtk::DocumentWindow* existing = window_for(target.path)) {
    existing->present();
    return;
  }
  // Shown already in a tab of a folder window, or in a window that followed it to its name:
  // that one comes forward.
  if (auto shown = registry_->controller_for(files::Url::file(target.path)))
    if (auto* preview = dynamic_cast<page_bridge::PreviewHandle*>(shown.get()))
      if (window_showing(*preview, true)) return;
  // Also reached when the registry knows the file but no window shows it, as for a document opened
  // only for listening. The new window then takes over that session through reader_->adopt().
  open_document_window(target.path, nullptr);
}

// With beside null the document gets a window of its own; otherwise it becomes a tab in the window
// of beside. Callers rule out a document that already has a window first, since nothing here
// checks for one.
void StudioApplication::open_document_window(const std::string& path, gtk::DocumentWindow* beside) {
  // The hooks learn their window once it exists.
  auto slot = std::make_shared<gtk::DocumentWindow*>(nullptr);
  // The hooks share the slot by value, so it lives as long as any of them, and they go through it
  // because the window pointer is not known before the constructor returns.
  gtk::DocumentWindowHooks hooks;
  hooks.closed = [this, slot] { close_window(*slot); };
  hooks.open_link = [slot](const std::string& uri) {
    open_external_uri((*slot)->gtk_window(), uri);
  };
  hooks.first_paint = [this, slot] { first_paint((*slot)->gtk_window()); };
  // A tab added to the active window is selected, and so activated, while it is being made.
  hooks.activated = [this, slot] {
    // Drops that early activation: the slot is still null until the constructor has returned.
    if (!*slot) return;
    registry_->activated((*slot)->detail().controller());
    if (shell_) shell_->document_or_folder_window_active();
    windows_changed();
  };
  // Made anew for each window from the present members, mostly as references and plain pointers.
  // The windows must therefore be gone before these services, which the destructor sees to.
  gtk::DocumentWindowServices services{
      core_,          *main_,      *pool_,   *defaults_,           *documents_,
      *themes_,       *desktop_,   *reader_, folder_access_.get(), link_access_.get(),
      history_.get(), steps_.get()};
  services.reports = report_services();
  studio_mirrors_->wire(services, [this] { return forges_anywhere(); });
  if (remote_) services.remote = remote_->source_services();
  services.reviewed = reviewed();
  services.record_review = record_review();
  studio_mirrors_->window_shows(files::Url::file(path));
  // The window tells read aloud when its session is on screen; read aloud hands the window
  // the session it reads this file in when it opened that only for listening.
  hooks.session_shown = [this](const std::shared_ptr<model::DocumentSession>& session) {
    reader_->page_shows(session);
  };
  hooks.session_left = [this](const model::DocumentSession& session) {
    reader_->page_left(session);
  };
  auto window = std::make_unique<gtk::DocumentWindow>(
      app_, services, path, std::move(hooks), beside, reader_->adopt(files::Url::file(path)));
  *slot = window.get();
  // The mark is wanted once, for the first window of a timing run; at this point the new window is
  // not in windows_ yet, so an empty list means the first.
  if (options_.perf_exit_after_first_paint && windows_.empty())
    g_signal_connect(window->gtk_window(), "map",
                     G_CALLBACK(+[](GtkWidget*, gpointer) { print_launch_mark("mapped"); }),
                     nullptr);
  if (shell_) shell_->document_window_made(*window);
  // A tab put beside another shares that window's tab view, which was hooked when its first tab
  // was made. Hooking it again would report each reordering twice.
  if (!beside) watch_tab_order(window->gtk_window());
  // Appended before it is presented, so that a handler run by present() finds it in the list.
  // present_newest() and restore_windows() rely on the newest being at the back.
  windows_.push_back(std::move(window));
  windows_.back()->present();
}

// Three steps, each of which can end in an alert: the pool unpacks the archive, the main loop
// grants access to the new folder, and the shell shows it, with the entry document selected if the
// archive had one.
void StudioApplication::open_archive(const std::string& path) {
  // Unpacked off the main loop into a folder of its own; the archive stays where it was.
  std::weak_ptr<bool> alive = alive_;
  // The job captures the path, the unpacker and the folder choice by value and nothing of this
  // object, so it can finish on its own thread even if the application goes. Only the second
  // lambda, which runs on the main executor, uses this object, after its test.
  runtime::run_in_background(
      *pool_, runtime::Priority::user_initiated, *main_,
      [path, unpack = make_unpacker(), choice = sync_choice_] {
        const auto received =
            sent::ReceivedFolder::of_sync_folder([choice] { return choice->get(); });
        return shell::received_zip::receive(path, received.destination().folder, unpack);
      },
      [this, alive, path](std::expected<shell::received_zip::Unpacked, std::string> unpacked) {
        auto live = alive.lock();
        if (!live || !*live) return;
        if (!unpacked) {
          kShell.notice("A zip was not unpacked: {}", runtime::log::Private{unpacked.error()});
          alert(couldnt_open_quoted_title(path), unpacked.error());
          return;
        }
        const files::Url folder = files::Url::directory(unpacked->folder.string());
        // The folder is granted before it is shown, because links, notes and images in its
        // documents are held to granted folders.
        if (auto granted = folder_access_->grant(folder); !granted) {
          alert(couldnt_open_quoted_title(path), granted.error().message);
          return;
        }
        std::optional<files::Url> page;
        if (unpacked->entry_document) page = files::Url::file(unpacked->entry_document->string());
        if (shell_) shell_->present_folder(folder, page, false);
      });
}

// Made once and then kept, so later calls just bring it forward. The listing function holds copies
// of the folder choice and the extensions and asks for the folder each time, so a folder chosen in
// this very window counts from the next listing.
void StudioApplication::show_sent_copies() {
  if (!sent_sync_ || !sender_) return;
  if (!sent_window_) {
    std::vector<std::string> extensions;
    for (std::string ext : core_.document_extensions()) {
      std::transform(ext.begin(), ext.end(), ext.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      extensions.push_back(std::move(ext));
    }
    sent_window_ = std::make_unique<gtk::SentCopiesWindow>(gtk::SentCopiesWindow::Services{
        app_, *main_, *pool_, *sent_sync_, *sender_,
        [choice = sync_choice_, extensions] {
          std::vector<std::string> out;
          const auto received =
              sent::ReceivedFolder::of_sync_folder([choice] { return choice->get(); });
          for (const auto& p : received.documents(extensions)) out.push_back(p.string());
          return out;
        },
        [this](const std::string& folder) { defaults_->set_string(sent::kSyncFolderKey, folder); },
        [this](const std::string& title, const std::string& detail) { alert(title, detail); },
        [](const sent::SentCopyInfo& copy) -> std::optional<std::string> {
          auto origin = sent::bookmarked_origin(copy, files::Bookmark::resolve_options);
          if (!origin) return std::nullopt;
          return origin->path.string();
        },
        [this](const std::string& path) {
          reveal_files(sent_window_ ? sent_window_->gtk_window() : nullptr, {path});
        },
        [this](const std::string& path) { open_path(path); }});
  }
  sent_window_->present();
}

// Works out what the send and e-book commands act on. A document window gives its file, a folder
// window gives its whole folder together with the page selected in it. Nothing comes back when the
// window in front is of another kind, such as the settings, or has no document or folder yet.
std::optional<StudioApplication::Source> StudioApplication::focused_source() const {
  GtkWindow* active = gtk_application_get_active_window(app_);
  auto of_document = [](gtk::DocumentWindow& w) -> std::optional<Source> {
    if (w.path().empty()) return std::nullopt;
    return Source{w.path(), false, &w.detail(), nullptr};
  };
  auto of_folder = [](gtk::FolderWindow& w) -> std::optional<Source> {
    auto workspace = w.selected_workspace();
    if (!workspace) return std::nullopt;
    return Source{workspace->folder().path(), true, w.selected_detail(), &w};
  };
  // Without a window manager no window may be the active one: the newest counts then, as
  // for the window commands.
  if (!active)
    for (GList* l = gtk_application_get_windows(app_); l && !active; l = l->next) {
      // GTK lists the windows with the last focused first, so the first one found here is the best
      // guess. Windows of other kinds are passed over, and the loop ends with the first match.
      for (const auto& w : windows_)
        if (w->gtk_window() == l->data) active = GTK_WINDOW(l->data);
      if (studio_folders_)
        for (gtk::FolderWindow* w : studio_folders_->toplevels())
          if (w->gtk_window() == l->data) active = GTK_WINDOW(l->data);
    }
  if (!active) return std::nullopt;
  for (const auto& w : windows_)
    if (w->gtk_window() == active) return of_document(*w);
  if (studio_folders_)
    for (gtk::FolderWindow* w : studio_folders_->toplevels())
      if (w->gtk_window() == active) return of_folder(*w);
  return std::nullopt;
}

// Brings both menu items in line with the present state. It is called from many places and early
// in the launch, so it returns when one of its parts is missing. The e-book item is enabled when
// there is a source and no book is being made, and while one is made its help text says so.
void StudioApplication::refresh_source_items() {
  if (!shell_ || !sender_ || !sent_sync_) return;
  const bool has_source = focused_source().has_value();
  const auto send =
      sent::send_availability(sent_sync_->state().peek(), has_source, sender_->sending().peek());
  shell_->set_command_state("shell.send-to-devices", send.enabled, send.title, send.help);
  shell_->set_command_state("shell.open-in-ebook-reader", has_source && !book_building_,
                            "Open in E-book Reader\u2026",
                            book_building_ ? std::string(exports::ebook::kBuildingText) : "");
}

// Returns at once while a send is running or the access question is open, so a second press cannot
// start a second send or stack another chooser. With access in hand it goes straight to
// send_source(); otherwise that call is made from the chooser's answer.
void StudioApplication::send_to_devices() {
  if (!sender_ || sender_->sending().peek() || asking_for_access_) return;
  const auto source = focused_source();
  if (!source) return;
  // The original's folder must be granted before anything is written beside it.
  const files::Url readable =
      source->folder ? files::Url::directory(source->path)
                     : files::Url::directory(fs::path(source->path).parent_path().string());
  // For the document "/home/ada/notes/plan.md" the folder tested is "/home/ada/notes"; for a
  // folder source it is the folder itself.
  if (folder_access_->folder_covering(readable)) return send_source(*source);
  asking_for_access_ = true;
  // Kept as a member, since the request below goes on using it by reference after this method has
  // returned.
  if (!access_chooser_)
    access_chooser_ = std::make_unique<gtk::NativeFolderChooser>(
        [this] { return gtk_application_get_active_window(app_); });
  std::weak_ptr<bool> alive = alive_;
  model::request_folder_access(
      readable, model::FolderAccessReason::sent_copies, *access_chooser_, *folder_access_,
      [this, alive, readable, source = *source](model::FolderAccessOutcome outcome) {
        auto live = alive.lock();
        if (!live || !*live) return;
        // Cleared before the outcome is looked at, so that every branch, cancelling included,
        // leaves the command usable again.
        asking_for_access_ = false;
        using Kind = model::FolderAccessOutcome::Kind;
        const std::string title = "Not sent to Other Devices";
        switch (outcome.kind) {
          case Kind::cancelled:
            return;
          case Kind::not_covering:
            return alert(title, model::not_covering_message(readable));
          case Kind::failed:
            return alert(title, outcome.message);
          case Kind::granted:
            break;
        }
        // Tested a second time because a send may have started while the chooser was open.
        if (sender_->sending().peek()) return;
        send_source(source);
      });
}

// Raises the sending state before the work begins, which disables the menu item through its
// follower. The state falls again when the alert with the outcome is dismissed, so a send counts
// as running until then.
void StudioApplication::send_source(const Source& source) {
  sender_->set_sending(true);
  std::weak_ptr<bool> alive = alive_;
  sender_->send(source.path, [this, alive](sent::SendOutcome outcome) {
    auto live = alive.lock();
    if (!live || !*live) return;
    // Keeps the text in the same form as alert() does, title and detail with a line break between,
    // since this alert is shown without going through that method.
    last_alert_ = outcome.title() + "\n" + outcome.detail();
    // Sending stays under way until the outcome has been read.
    gtk::alerts::show(outcome.title(), outcome.detail(), gtk_application_get_active_window(app_),
                      [this, alive] {
                        if (auto l = alive.lock(); l && *l && sender_) sender_->set_sending(false);
                      });
  });
}

void StudioApplication::open_in_ebook_reader() {
  if (book_building_) return;
  const auto source = focused_source();
  if (!source) return;
  // A document window leaves no choice, so its page is made into a book without a question.
  if (!source->folder_window) return build_book(*source, false);
  // Decides both the wording of the question and the set passed beside the buttons: without a
  // page, index 0, "This Page", is in that set.
  const bool has_page = source->detail && !source->detail->path().empty();
  std::weak_ptr<bool> alive = alive_;
  gtk::alerts::ask(
      "Open in E-book Reader",
      has_page ? "Open this page, or the whole folder as one book?"
               : "Open the whole folder as one book?",
      {"This Page", "Whole Folder", "Cancel"}, has_page ? std::set<int>{} : std::set<int>{0},
      [this, alive, source = *source](int answer) {
        auto live = alive.lock();
        // The answer is the index of the button: 0 is the page, 1 the whole folder. Any other
        // number ends here, the Cancel button's 2 included.
        if (!live || !*live || (answer != 0 && answer != 1)) return;
        build_book(source, answer == 1);
      },
      gtk_application_get_active_window(app_));
}

// The pointers in source may be stale by now, so they are only compared with the windows that
// exist. What is used afterwards, detail and folder_window, is set when a living window matched.
// If the wanted one is gone, the method ends without a message.
void StudioApplication::build_book(const Source& source, bool whole_folder) {
  if (book_building_) return;
  // The windows may have changed while the question was open.
  gtk::DocumentDetail* detail = nullptr;
  gtk::FolderWindow* folder_window = nullptr;
  for (const auto& w : windows_)
    if (&w->detail() == source.detail) detail = source.detail;
  if (studio_folders_)
    for (gtk::FolderWindow* w : studio_folders_->toplevels())
      if (w == source.folder_window) {
        folder_window = w;
        if (w->selected_detail() == source.detail) detail = source.detail;
      }
  if (whole_folder ? !folder_window : !detail) return;
  auto folder = exports::ebook::books_folder();
  if (!folder) return alert("The book couldn't be made.", folder.error());
  // Set after the last early return, so that the flag cannot stay up with no book under way; the
  // done function lowers it on success and on failure.
  book_building_ = true;
  refresh_source_items();
  std::weak_ptr<bool> alive = alive_;
  auto done = [this, alive](std::expected<fs::path, exports::ebook::BookError> book) mutable {
    auto live = alive.lock();
    if (!live || !*live) return;
    book_building_ = false;
    refresh_source_items();
    if (!book) {
      const auto& error = book.error();
      // An error from the core that has a sentence of its own is shown under the refusal title.
      // Other errors, and those without such a sentence, get the general title with the raw
      // message.
      if (auto sentence = error.core ? exports::ebook::refusal(*error.core) : std::nullopt)
        return alert(std::string(exports::ebook::kRefusalTitle), *sentence);
      return alert("The book couldn't be made.", error.message);
    }
    kShell.info("A book was made for the e-book reader: {}", runtime::log::Private{book->string()});
    // Inside a sandbox the host's applications are the portal's to choose among.
    if (files::runs_in_sandbox()) {
      char* uri = g_filename_to_uri(book->c_str(), nullptr, nullptr);
      if (uri) open_external_uri(gtk_application_get_active_window(app_), uri);
      g_free(uri);
      return;
    }
    if (auto opened = gtk::book::open_in_reader(nullptr, *book); !opened) {
      // This error text is already a complete title, so it stands alone with no detail under it.
      if (opened.error() == exports::ebook::kNoReaderTitle) return alert(opened.error(), "");
      alert("The book couldn't be opened.", opened.error());
    }
  };
  // A single page is made by the detail that shows it. A whole folder takes the path below,
  // through the folder window's selected workspace.
  if (!whole_folder) return detail->make_book(*folder, std::move(done));
  gtk::DocumentDetail* shown = folder_window->selected_detail();
  // The badge goes up on the page that is selected now, and it may be null when no page is open.
  if (shown) shown->show_book_badge(true);
  gtk::book::make_folder_book(
      {core_, *pool_, *main_}, *defaults_, folder_window->selected_workspace(), *folder,
      [this, alive, shown, folder_window, done = std::move(done)](auto book) mutable {
        // The window or the tab may have gone or changed during the work, so the old pointers are
        // again just compared. The badge is taken down only where the same detail is still on
        // show, and done runs in any case.
        if (auto live = alive.lock(); live && *live && studio_folders_)
          for (gtk::FolderWindow* w : studio_folders_->toplevels())
            if (w == folder_window && w->selected_detail() == shown && shown)
              shown->show_book_badge(false);
        done(std::move(book));
      });
}

// Takes the closed document out of windows_, which destroys its object. The pointer is used for
// comparison alone, so a second report for the same window finds nothing and returns.
void StudioApplication::close_window(gtk::DocumentWindow* window) {
  // Dropped from an idle so that the window's own signal handler has returned first.
  main_->post([this, window] {
    auto it =
        std::find_if(windows_.begin(), windows_.end(), [&](auto& w) { return w.get() == window; });
    if (it == windows_.end()) return;
    // The window goes with its last tab.
    if (shell_ && (*it)->tabs_in_window() == 1) shell_->window_gone((*it)->gtk_window());
    windows_.erase(it);
    windows_changed();
  });
}

// Turns a tab id back into a window by comparing addresses. The id itself is not dereferenced, so
// one kept across a posted task gives null when its tab has closed in the meantime.
gtk::DocumentWindow* StudioApplication::window_by_tab(std::uintptr_t tab) const {
  for (const auto& w : windows_)
    if (reinterpret_cast<std::uintptr_t>(w.get()) == tab) return w.get();
  return nullptr;
}

// Opens a document as a tab next to the one named by the id. It falls back to open_path() when the
// target is not a document, the tab has closed, or the document already has a tab of its own.
void StudioApplication::open_beside(const std::string& path, std::uintptr_t tab, bool replaces) {
  const OpenTarget target = classify_open_target(path);
  gtk::DocumentWindow* beside = window_by_tab(tab);
  if (target.kind != OpenTargetKind::document || !beside || window_for(target.path))
    return open_path(path);
  open_document_window(target.path, beside);
  // Going back: the document stands where the one reached from it stood, which goes.
  if (!replaces) return;
  std::weak_ptr<bool> alive = alive_;
  // The old tab closes from a posted task and is looked up again by its id, since the caller may
  // still be working inside it and it may have closed by itself before the task runs.
  main_->post([this, alive, tab] {
    if (alive.expired()) return;
    if (gtk::DocumentWindow* left = window_by_tab(tab)) left->close();
  });
}

void StudioApplication::show_mockup(const files::Url& folder, const files::Url& page) {
  auto made = std::make_unique<MockupWindow>();
  // Stays valid after made is moved into mockups_, because the move hands over the pointer and
  // leaves the object where it is on the heap.
  MockupWindow* raw = made.get();
  GtkWindow* window = GTK_WINDOW(adw_application_window_new(app_));
  raw->window = window;
  gtk_window_set_default_size(window, 1000, 760);
  gtk_window_set_title(window, gtk::MockupView::title_for(page.path()).c_str());
  gtk::MockupView::Hooks hooks;
  // The hooks hold the window pointer, which is good for as long as the viewer is used in that
  // window.
  hooks.open_link = [window](const std::string& url) { open_external_uri(window, url); };
  hooks.show_in_files = [window](const std::string& file) { reveal_files(window, {file}); };
  hooks.email = [window](const std::string& file) {
    gtk::compose_email(window, "", std::filesystem::path(file).filename().string(), "", {file},
                       nullptr);
  };
  raw->view =
      std::make_unique<gtk::MockupView>(window, folder.path(), page.path(), std::move(hooks));
  adw_application_window_set_content(ADW_APPLICATION_WINDOW(window), raw->view->content());
  // Closed, the window and its viewer go, and with them all the reader allowed there.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer self) {
                     auto* app = static_cast<StudioApplication*>(self);
                     // Clearing the pointer is all that happens inside the signal. The entry with
                     // its viewer is erased from a posted task, so the viewer is not destroyed
                     // while GTK is still taking down its widgets.
                     for (auto& m : app->mockups_)
                       if (m->window == GTK_WINDOW(w)) m->window = nullptr;
                     std::weak_ptr<bool> alive = app->alive_;
                     app->main_->post([app, alive] {
                       if (alive.expired()) return;
                       std::erase_if(app->mockups_, [](const auto& m) { return !m->window; });
                     });
                   }),
                   this);
  mockups_.push_back(std::move(made));
  gtk_window_present(window);
  raw->view->shown();
}

// Closing a window can run the destroy handler inside this loop. That handler only sets a pointer
// to null and posts the erase, so mockups_ keeps its length while it is walked.
void StudioApplication::close_mockups() {
  for (const auto& m : mockups_)
    if (m->window) gtk_window_close(m->window);
}

std::vector<gtk::MockupView*> StudioApplication::mockups() const {
  std::vector<gtk::MockupView*> out;
  for (const auto& m : mockups_)
    if (m->window) out.push_back(m->view.get());
  return out;
}

// Walks the widget tree with a stack of its own to find the tab views, wherever the window keeps
// them. It does not go into a tab view, so the content of the pages is left alone. The walk
// happens once, so the tab view has to be in the window already when this is called.
void StudioApplication::watch_tab_order(GtkWindow* window) {
  // A tab dragged to another place in its bar is kept in that order for the next launch.
  std::vector<GtkWidget*> todo{GTK_WIDGET(window)};
  while (!todo.empty()) {
    GtkWidget* widget = todo.back();
    todo.pop_back();
    if (ADW_IS_TAB_VIEW(widget)) {
      g_signal_connect_swapped(widget, "page-reordered", G_CALLBACK(+[](gpointer self) {
                                 static_cast<StudioApplication*>(self)->windows_changed();
                               }),
                               this);
      continue;
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child))
      todo.push_back(child);
  }
}

// The one place through which changes reach the saved state. Before restoration_ is made, and
// after the destructor has dropped it, calls have no effect.
void StudioApplication::windows_changed() {
  if (restoration_) restoration_->changed();
}

// Describes the open windows for the next launch. It first collects the toplevels in order, each
// once, and then lets add() turn each into a record with its kind, tabs, selected tab and shape.
// Three document tabs in one window are three entries in windows_ but give a single record with
// three tabs.
std::vector<shell::restoration::SavedWindow> StudioApplication::saved_windows() const {
  using shell::restoration::SavedWindow;
  std::vector<SavedWindow> out;
  auto shape = [](GtkWindow* window, SavedWindow& saved) {
    gtk_window_get_default_size(window, &saved.width, &saved.height);
    saved.maximised = gtk_window_is_maximized(window);
  };
  auto add = [&](GtkWindow* window) {
    for (const auto& w : windows_)
      if (w->gtk_window() == window) {
        SavedWindow saved;
        saved.kind = SavedWindow::Kind::document;
        const gtk::DocumentWindow* selected = w->selected_in_window();
        for (gtk::DocumentWindow* tab : w->window_tabs()) {
          // Taken before the tab is added, so the length of the list is this tab's index: for the
          // third tab it is 2.
          if (tab == selected) saved.selected = saved.tabs.size();
          saved.tabs.push_back(tab->path());
        }
        shape(window, saved);
        out.push_back(std::move(saved));
        // Returns at the first tab that belongs to the window, as the other tabs were gathered in
        // the same pass.
        return;
      }
    if (studio_folders_)
      for (gtk::FolderWindow* w : studio_folders_->toplevels())
        if (w->gtk_window() == window) {
          SavedWindow saved;
          saved.kind = SavedWindow::Kind::folder;
          for (const model::FolderTarget& target : w->targets())
            saved.tabs.push_back(model::encode(target));
          saved.selected = w->selected_index();
          shape(window, saved);
          out.push_back(std::move(saved));
          return;
        }
  };
  // Most recent first, as the shell keeps them; a window it has not seen yet comes last.
  std::vector<GtkWindow*> seen;
  // The shell's window ids are the addresses of the GtkWindows, turned back into pointers here to
  // be compared with those of the known windows.
  if (shell_)
    for (shell::WindowId id : shell_->order().front_to_back())
      seen.push_back(reinterpret_cast<GtkWindow*>(id));
  for (const auto& w : windows_)
    if (std::find(seen.begin(), seen.end(), w->gtk_window()) == seen.end())
      seen.push_back(w->gtk_window());
  if (studio_folders_)
    for (gtk::FolderWindow* w : studio_folders_->toplevels())
      if (std::find(seen.begin(), seen.end(), w->gtk_window()) == seen.end())
        seen.push_back(w->gtk_window());
  // A toplevel that is neither a document nor a folder window, such as the Start window, matches
  // nothing in add() and leaves no record.
  for (GtkWindow* window : seen) add(window);
  return out;
}

// Brings back the windows of the last run and returns true when there were some to bring back. It
// gives false when the reader chose the Start window for launches. The first function passed to
// last_run() keeps only paths that still exist as the right kind; the second reads the folder path
// out of an encoded tab.
bool StudioApplication::restore_windows() {
  if (!restoration_ || shell::at_launch_saved(*defaults_) == shell::AtLaunch::start) return false;
  using shell::restoration::SavedWindow;
  auto windows = restoration_->last_run(
      [](const std::string& path, bool folder) {
        const OpenTarget target = classify_open_target(path);
        return folder ? target.kind == OpenTargetKind::folder
                      : target.kind == OpenTargetKind::document;
      },
      [](const std::string& coded) {
        auto target = model::decode_folder_target(coded);
        return target ? target->folder.path() : std::string();
      });
  if (windows.empty()) return false;
  auto shape = [](const SavedWindow& saved) {
    return [width = saved.width, height = saved.height, max = saved.maximised](GtkWindow* w) {
      // A width or height of 0 or less leaves the window at its own default. Size and maximised
      // state are separate, so a maximised window still has a size to go back to.
      if (width > 0 && height > 0) gtk_window_set_default_size(w, width, height);
      if (max) gtk_window_maximize(w);
    };
  };
  // The least recent first, so the most recent ends in front.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const SavedWindow& saved = *it;
    if (saved.kind == SavedWindow::Kind::folder) {
      std::vector<model::FolderTarget> tabs;
      for (const std::string& coded : saved.tabs)
        if (auto target = model::decode_folder_target(coded)) tabs.push_back(std::move(*target));
      // The shape is passed as a function, because the folder window it applies to is made inside
      // restore().
      if (studio_folders_) studio_folders_->restore(tabs, saved.selected, shape(saved));
      continue;
    }
    // previous starts as null, so the first tab opens a window of its own; each later tab is put
    // beside the one before it, which keeps their order.
    gtk::DocumentWindow* previous = nullptr;
    gtk::DocumentWindow* selected = nullptr;
    for (std::size_t i = 0; i < saved.tabs.size(); ++i) {
      const std::string path = classify_open_target(saved.tabs[i]).path;
      // Another window of the last run shows it already: a document has one place.
      if (window_for(path)) continue;
      open_document_window(path, previous);
      previous = windows_.back().get();
      // Compared with the saved index and not with the number of tabs opened. With tabs 0 to 2
      // saved, 2 selected and 0 shown elsewhere already, tab 2 is still the one selected.
      if (i == saved.selected) selected = previous;
    }
    // All tabs of this window were shown by others, so no window was made and there is nothing to
    // shape.
    if (!previous) continue;
    shape(saved)(previous->gtk_window());
    // Comes last, since open_document_window() presents every tab as it is made and would leave
    // the last one in front.
    if (selected) selected->present();
  }
  return true;
}

// Called at the first paint of document and folder windows. An ordinary run just notes it. A
// timing run waits until each document window has painted: with three open, the first two calls
// return in the loop and the third prints the mark and quits. With no document window, the first
// folder window's paint is enough.
void StudioApplication::first_paint(GtkWindow* window) {
  if (painted_) return;
  if (!options_.perf_exit_after_first_paint) {
    painted_ = true;
    return;
  }
  // A launch that opens several document windows, handed over or brought back from the last
  // run, has painted once every one of them has.
  painted_windows_.insert(window);
  for (const auto& w : windows_)
    if (!painted_windows_.contains(w->gtk_window())) return;
  painted_ = true;
  // The page has loaded the document; the benchmark's bare web view stops at the same point.
  print_launch_mark("painted");
  g_application_quit(G_APPLICATION(app_));
}

// The pointers are borrowed: they hold until the window closes and a posted task erases it from
// windows_.
std::vector<gtk::DocumentWindow*> StudioApplication::windows() const {
  std::vector<gtk::DocumentWindow*> out;
  for (const auto& w : windows_) out.push_back(w.get());
  return out;
}

// Compares the text of the paths, so the caller passes one that classify_open_target() has made
// canonical. Another spelling of the same file would not be found.
gtk::DocumentWindow* StudioApplication::window_for(const std::string& canonical_path) const {
  for (const auto& w : windows_)
    if (w->path() == canonical_path) return w.get();
  return nullptr;
}

// Finds the toplevel that shows a preview, among the document windows first and then the tabs of
// the folder windows. With raise false it is a plain question; with raise true the tab is also
// brought up and its window presented. Null means that no window shows the preview, though it may
// exist.
GtkWindow* StudioApplication::window_showing(const page_bridge::PreviewHandle& preview,
                                             bool raise) {
  for (const auto& w : windows_)
    if (static_cast<const page_bridge::PreviewHandle*>(&w->detail().controller()) == &preview) {
      if (raise) w->present();
      return w->gtk_window();
    }
  if (studio_folders_)
    for (gtk::FolderWindow* w : studio_folders_->toplevels())
      if (w->show_tab_of(
              [&preview](const model::PreviewController& c) {
                return static_cast<const page_bridge::PreviewHandle*>(&c) == &preview;
              },
              raise)) {
        if (raise) w->present();
        return w->gtk_window();
      }
  return nullptr;
}

// The companion of window_showing() for callers that need the document's own view, to step, jump
// or set its origin, and not its toplevel. It raises nothing.
gtk::DocumentDetail* StudioApplication::detail_showing(
    const page_bridge::PreviewHandle& preview) const {
  auto is = [&preview](const model::PreviewController& c) {
    return static_cast<const page_bridge::PreviewHandle*>(&c) == &preview;
  };
  for (const auto& w : windows_)
    if (is(w->detail().controller())) return &w->detail();
  if (studio_folders_)
    for (gtk::FolderWindow* w : studio_folders_->toplevels())
      if (gtk::DocumentDetail* detail = w->detail_of(is)) return detail;
  return nullptr;
}

// Finishes a step from one document to the next. It finds the window of the new document and the
// one the step came from, stores the way back and lets the new one take the old one's place. Note
// that replaces is the address of a GtkWindow here, while the tab ids used elsewhere are addresses
// of DocumentWindows.
void StudioApplication::take_place(const std::shared_ptr<model::DocumentPreview>& preview,
                                   const files::DocumentPlace& way_back, std::uintptr_t replaces) {
  gtk::DocumentWindow* stepped = nullptr;
  gtk::DocumentWindow* left = nullptr;
  for (const auto& w : windows_) {
    if (static_cast<model::DocumentPreview*>(&w->detail().controller()) == preview.get())
      stepped = w.get();
    // The step came from the tab its window shows.
    else if (reinterpret_cast<std::uintptr_t>(w->gtk_window()) == replaces &&
             w->selected_in_window() == w.get())
      left = w.get();
  }
  // Shown in a folder window's tab instead, the document keeps to that window's history.
  if (!stepped) return;
  // Set even when no old window is found, so that going back works in either case.
  stepped->detail().behaviour().origin = way_back;
  if (!left) return;
  // The new window stands where the old one stood, at its size, and the old one goes.
  GtkWindow* old_window = left->gtk_window();
  GtkWindow* new_window = stepped->gtk_window();
  // Reads the size the old window has on screen at this moment, which becomes the default size of
  // the new one. A window not laid out yet reports 0 and is passed over.
  const int width = gtk_widget_get_width(GTK_WIDGET(old_window));
  const int height = gtk_widget_get_height(GTK_WIDGET(old_window));
  if (width > 0 && height > 0) gtk_window_set_default_size(new_window, width, height);
  if (gtk_window_is_maximized(old_window)) gtk_window_maximize(new_window);
  gtk_window_present(new_window);
  std::weak_ptr<bool> alive = alive_;
  // Keeps the old tab as an id and looks it up again in the task, since the reader may have closed
  // it by then. It closes after the new window has been presented, so the application is not
  // without a window in between.
  main_->post([this, alive, left = reinterpret_cast<std::uintptr_t>(left)] {
    if (alive.expired()) return;
    if (gtk::DocumentWindow* w = window_by_tab(left)) w->close();
  });
}

// Prefers the active window, where GTK can ring or flash as the desktop is set. Without one it
// beeps on the display, and without a display it does nothing.
void StudioApplication::error_bell() {
  GtkWindow* active = gtk_application_get_active_window(app_);
  if (active)
    gtk_widget_error_bell(GTK_WIDGET(active));
  else if (GdkDisplay* display = gdk_display_get_default())
    gdk_display_beep(display);
}

void StudioApplication::alert(const std::string& title, const std::string& detail,
                              const std::string& full_name) {
  last_alert_ = title + "\n" + detail;
  if (full_name.empty()) {
    gtk::alerts::inform(title, detail);
    return;
  }
  // Button 1 is "Copy Name". The lambda holds its own copy of the name, as the alert outlives this
  // call.
  gtk::alerts::ask(title, detail, {"OK", "Copy Name"}, {}, [full_name](int chosen) {
    if (chosen != 1) return;
    if (GdkDisplay* display = gdk_display_get_default())
      gdk_clipboard_set_text(gdk_display_get_clipboard(display), full_name.c_str());
  });
}

// Asks a yes-or-no question whose answer arrives later through done, so callers capture by value
// what they need and test the alive flag themselves.
void StudioApplication::confirm(const std::string& title, const std::string& detail,
                                const std::string& button, std::function<void(bool)> done) {
  last_alert_ = title + "\n" + detail;
  gtk::alerts::confirm(title, detail, button, std::move(done));
}

// Delivers what a followed link left for a document that was not open yet. The request is taken
// from deep_links_ now, but it is applied from a posted task, once the window is in windows_ and
// detail_showing() can find it.
void StudioApplication::arrived(const std::shared_ptr<model::DocumentPreview>& preview,
                                const files::Url& file) {
  if (!deep_links_) return;
  auto arrival = deep_links_->registered(file);
  if (arrival.empty()) return;
  // The preview registers while its window is being made: the window is asked for once it
  // is among the application's.
  std::weak_ptr<model::DocumentPreview> weak = preview;
  std::weak_ptr<bool> alive = alive_;
  main_->post([this, alive, weak, arrival = std::move(arrival)] {
    // Held weakly so that the waiting task does not keep a document alive. If its window was
    // closed before the task runs, the anchor and origin are dropped.
    auto shown = weak.lock();
    if (alive.expired() || !shown) return;
    auto* handle = dynamic_cast<page_bridge::PreviewHandle*>(shown.get());
    gtk::DocumentDetail* detail = handle ? detail_showing(*handle) : nullptr;
    if (!detail) return;
    if (arrival.origin) detail->behaviour().origin = arrival.origin;
    // False leaves this jump out of the document's history, as the reader arrives here and has no
    // earlier position in it to go back to.
    if (arrival.anchor) detail->behaviour().jump_to(*arrival.anchor, false);
  });
}

// Looks for a tab whose origin, the place its reader came from, equals the given place. The result
// is an id for open_beside() and window_by_tab(), or nothing when no tab was reached from there.
std::optional<std::uintptr_t> StudioApplication::tab_reached_from(
    const files::DocumentPlace& place) const {
  // The active window's tab first, else the first of them.
  std::optional<std::uintptr_t> found;
  for (const auto& w : windows_) {
    const auto& origin = w->detail().behaviour().origin;
    if (!origin || *origin != place) continue;
    const auto id = reinterpret_cast<std::uintptr_t>(w.get());
    if (gtk_window_is_active(w->gtk_window()) && w->selected_in_window() == w.get()) return id;
    if (!found) found = id;
  }
  return found;
}

// The counterpart of arrived() for a document that a window shows already. The window is raised
// first, then the origin is set and the jump made; a file without a shown preview is left alone.
// Here the caller decides whether the jump goes into the history.
void StudioApplication::reveal(const files::Url& file, const std::optional<std::string>& anchor,
                               bool record_history,
                               const std::optional<files::DocumentPlace>& from) {
  auto shown = registry_->controller_for(file);
  auto* handle = dynamic_cast<page_bridge::PreviewHandle*>(shown.get());
  if (!handle) return;
  window_showing(*handle, true);
  gtk::DocumentDetail* detail = detail_showing(*handle);
  if (!detail) return;
  if (from) detail->behaviour().origin = from;
  if (anchor) detail->behaviour().jump_to(*anchor, record_history);
}

// Gives the paths of the favorites that the catalog can list among the recent documents. Before
// the favorites exist the list is empty.
std::vector<std::string> StudioApplication::favorite_documents() {
  std::vector<std::string> out;
  if (!favorites_) return out;
  // A remote place, a folder, or one that no longer resolves to a local file is no document
  // to offer. A copy: resolving renews a stale bookmark, which rewrites the list.
  const std::vector<remote::Favorite> items = favorites_->store().items().peek();
  for (const auto& favorite : items) {
    const auto* local = favorite.local();
    if (!local || local->is_folder) continue;
    // Resolving follows the stored bookmark to where the file is now, so the path returned can
    // differ from the one saved with the favorite.
    const auto target = favorites_->store().resolve(favorite);
    if (target.kind == remote::FavoriteTarget::Kind::local && target.url.is_file() &&
        !target.url.is_directory())
      out.push_back(target.url.path());
  }
  return out;
}

// Makes two services that lean on each other's neighbours and hooks them into remote_ and
// documents_, which must exist already. The shell is made after this, so its uses here are checked
// when they run.
void StudioApplication::make_favorites_and_web_documents() {
  const forge::Endpoints hosts = forge::Endpoints::from_build();
  favorites_ = std::make_unique<StudioFavorites>(StudioFavorites::Services{
      *defaults_, core_, studio_mirrors_.get(),
      [this] {
        // Asking for the accounts creates the token store on first use, which is why this is a
        // function and not a list handed over now.
        forge::ForgeTokens* tokens = forge_tokens();
        return tokens ? tokens->accounts() : std::vector<forge::ForgeAccount>{};
      },
      [this](const std::string& title, const std::string& detail) { alert(title, detail); },
      [this](const std::string& title, const std::string& detail, const std::string& button,
             std::function<void(bool)> done) { confirm(title, detail, button, std::move(done)); },
      [this] { error_bell(); },
      [this](const files::Url& folder) -> std::expected<void, std::string> {
        auto granted = folder_access_->grant(folder);
        if (!granted) return std::unexpected(granted.error().message);
        return {};
      },
      [this](const files::Url& folder) {
        if (shell_) shell_->present_folder(folder, std::nullopt, false);
      },
      [this](const std::string& path) { open_path(path); },
      [this](const core_api::RemoteLinkRecord& link) {
        if (remote_) remote_->open_link(link);
      },
      hosts});
  // Filled by position. The four empty entries at the end are the callbacks set one by one below,
  // all before the struct is moved into WebDocuments.
  remote::WebDocuments::Services web{*main_,
                                     *pool_,
                                     *defaults_,
                                     remote::WebDocumentStore::default_folder(),
                                     remote::web_document::session(),
                                     {},
                                     {},
                                     {},
                                     {}};
#ifdef QUARNEL_TEST_INTERFACE
  // A test run's local servers have their own certificate authority.
  if (const char* test = std::getenv("QUARNEL_STUDIO_TEST"); test && std::string_view(test) == "1")
    if (const char* ca = std::getenv("QUARNEL_FORGE_CA_FILE"); ca && *ca)
      web.session = remote::web_document::session(std::string(ca));
#endif
  web.confirm = [this](const std::string& title, const std::string& detail,
                       std::function<void(bool)> answer) {
    // A question can come up when a download ends, long after the reader asked for it, so the
    // active window is brought forward first.
    if (GtkWindow* active = gtk_application_get_active_window(app_)) gtk_window_present(active);
    confirm(title, detail, "Open", std::move(answer));
  };
  web.alert = [this](const std::string& title, const std::string& detail) {
    error_bell();
    alert(title, detail);
  };
  web.open = [this](const files::Url& file) { open_path(file.path()); };
  web.project_like = [this](const std::string& url) {
    return remote_ && remote_->policy().looks_like_project(url);
  };
  web_documents_ = std::make_unique<remote::WebDocuments>(std::move(web));
  remote_->open_web_document = [this](const std::string& url) {
    if (web_documents_) web_documents_->fetch_and_open(url);
  };
  // Every Reload (the key, the menu, the page's menu, in document and folder windows) gets
  // a downloaded web document again from its source and brings a copy's files up to date.
  documents_->reload_elsewhere = [this](const files::Url& file) {
    // A downloaded web document is tried first, then a file of a remote copy. True means that one
    // of the two took the reload on; false tells the caller that the file is neither.
    if (web_documents_ && web_documents_->reload(file)) return true;
    if (!remote_) return false;
    auto copy = remote_->sources().mirror_for(file);
    if (!copy) return false;
    remote_->sources().refresh(*copy);
    return true;
  };
  // The stars of the source bars follow the favorites, however they changed.
  favorites_watch_ = favorites_->store().items().subscribe([this] {
    // The destructor drops this subscription before remote_ and the favorites themselves, so no
    // change is reported to objects that have gone.
    if (remote_) remote_->sources().bars_changed();
    // The favorites are listed among the recent documents.
    if (catalog_) catalog_->forget(intents::CatalogSection::recent);
  });
}

// Makes the forge clients on first use; call it on the main thread, and from other threads use
// forges_anywhere(). forge_tokens() has to come first, not only for its result: it also creates
// forge_hosts_, which is dereferenced below. Null means that the settings are not there yet.
forge_clients::Forges* StudioApplication::forges() {
  forge::ForgeTokens* tokens = forge_tokens();
  if (!tokens) return nullptr;
  if (!forges_) {
    forge_routing_ = std::make_unique<forge::AccountRouting>(*defaults_);
    forges_ =
        std::make_unique<forge_clients::Forges>(*forge_hosts_, *tokens, *forge_routing_, *defaults_,
                                                [this](const std::vector<std::string>& segments) {
                                                  return core_.remote_ref_candidates(segments);
                                                });
    // Every client gets the token of leaving_, which the destructor cancels, so that transfers in
    // progress end instead of holding up the shutdown.
    forges_->cancel = leaving_.token();
#ifdef QUARNEL_TEST_INTERFACE
    // A test run's local servers have their own certificate authority.
    if (const char* test = std::getenv("QUARNEL_STUDIO_TEST");
        test && std::string_view(test) == "1")
      if (const char* ca = std::getenv("QUARNEL_FORGE_CA_FILE"); ca && *ca)
        forges_->session.ca_file = ca;
#endif
    // A copy's download renews tokens on a worker thread; the accounts are written here.
    forges_->write_on_main = [this](const std::function<bool()>& write) {
      // Blocks the worker until the main thread has done the write, so the download goes on with
      // the renewed token already stored. The main thread must therefore not wait for that same
      // worker.
      return run_on_main_and_wait(*main_, main_thread_, write);
    };
  }
  return forges_.get();
}

// For callers on worker threads: runs forges() on the main thread, waits, and brings the pointer
// back through a local. The waiting is what makes the reference to that local valid.
forge_clients::Forges* StudioApplication::forges_anywhere() {
  forge_clients::Forges* got = nullptr;
  run_on_main_and_wait(*main_, main_thread_, [&] { return (got = forges()) != nullptr; });
  return got;
}

// Makes the store of remote copies on first use, on the main thread; others come through the
// lambda given to studio_mirrors_ in startup(). It depends on the forge clients, so there is no
// store without them.
mirrors::RemoteMirrors* StudioApplication::remote_mirrors() {
  forge_clients::Forges* clients = forges();
  if (!clients) return nullptr;
  if (!remote_mirrors_) {
    // Which files belong to a copy is for the core to say. These functions only pass the questions
    // on, so a change of the rules is made there and not here.
    mirrors::MirrorFileRules rules;
    rules.wants_file = [this](const std::vector<std::string>& relative, bool images) {
      return core_.mirror_wants_file(relative, images);
    };
    rules.is_config = [this](const std::string& name) { return core_.mirror_is_config(name); };
    rules.inherit_target = [this](const std::string& config, const std::string& text) {
      return core_.mirror_inherit_target(config, text);
    };
    rules.review_sidecar = [this](const std::string& document) {
      return core_.mirror_review_sidecar(document);
    };
    rules.is_listed_document = [this](const std::vector<std::string>& relative) {
      return core_.mirror_is_listed_document(relative);
    };
    // The client pointer is kept by the lambda for as long as the store exists; forges_ is made
    // once and not replaced while the application runs.
    remote_mirrors_ = std::make_unique<mirrors::RemoteMirrors>(
        mirrors::MirrorFinder::default_base(), mirrors::MirrorLimits{},
        [clients](const core_api::RemoteLinkRecord& link) { return clients->make(link); },
        std::move(rules), [] { return std::chrono::system_clock::now(); });
    remote_mirrors_->normalize_host = [this](const std::string& h) {
      return core_.normalize_host(h);
    };
  }
  return remote_mirrors_.get();
}

// Makes the host table, the keyring access and the token store together on first use, in that
// order, as the token store takes references to the other two. reconcile_once() runs at this
// creation and not on later calls. Null until startup() has made the settings.
forge::ForgeTokens* StudioApplication::forge_tokens() {
  if (!defaults_) return nullptr;
  if (!forge_tokens_) {
    forge_hosts_ = std::make_unique<forge::ForgeHost>(
        [this](const std::string& host) { return core_.normalize_host(host); },
        forge::Endpoints::from_build());
    keyring_ = std::make_unique<secrets::SecretServiceStore>();
    forge_tokens_ = std::make_unique<forge::ForgeTokens>(*keyring_, *defaults_, *forge_hosts_);
    forge_tokens_->reconcile_once();
  }
  return forge_tokens_.get();
}

std::function<std::optional<std::string>(const std::string&)> StudioApplication::reviewed() {
  // Read where it is asked, on the main executor: the history may open after the window.
  return [this](const std::string& key) -> std::optional<std::string> {
    // Nothing is returned both while the history is still opening and when there is no review
    // under this key, so a caller cannot tell the two apart.
    docfiles::ReadingHistoryStore* store = history_ ? history_->store() : nullptr;
    if (!store) return std::nullopt;
    if (auto head = store->last_review(key)) return head->commit;
    return std::nullopt;
  };
}

// The writing side of reviewed(): it stores the commit under the same key. Until the history has
// opened there is no store, and the call does nothing.
std::function<void(const std::string&, const std::string&)> StudioApplication::record_review() {
  return [this](const std::string& key, const std::string& commit) {
    if (docfiles::ReadingHistoryStore* store = history_ ? history_->store() : nullptr)
      store->record_review(key, commit);
  };
}

void StudioApplication::send_feedback() {
  const auto versions = support::versions(shell::build_summary(shell::build_facts()),
                                          core_.core_version(), support::system_version());
  compose_mail(gtk_application_get_active_window(app_), support::email(),
               std::string(support::kFeedbackSubject), support::feedback_body(versions));
}

// Built once and then handed out as the same pointer, which the windows keep. The object is filled
// through a local and stored when complete, so later calls get all of it.
const gtk::ReportServices* StudioApplication::report_services() {
  if (report_services_) return report_services_.get();
  auto r = std::make_unique<gtk::ReportServices>();
  r->endpoint = [] { return support::report_endpoint(); };
#ifdef QUARNEL_TEST_INTERFACE
  // A test run posts to its local server, trusted through its own certificate authority,
  // and waits less for one that stalls; the endpoint still has to pass the HTTPS rule.
  if (const char* test = std::getenv("QUARNEL_STUDIO_TEST");
      test && std::string_view(test) == "1") {
    if (const char* endpoint = std::getenv("QUARNEL_TEST_REPORT_ENDPOINT"))
      r->endpoint = [text = std::string(endpoint)] { return support::endpoint_from(text); };
    if (const char* ca = std::getenv("QUARNEL_FORGE_CA_FILE"); ca && *ca) r->upload.ca_file = ca;
    // Waits of less than 100 ms are raised to that: "20" gives 100, "1500" stays 1500. Text that
    // is not a number reads as 0 and so also gives 100.
    if (const char* ms = std::getenv("QUARNEL_TEST_REPORT_TIMEOUT_MS"); ms && *ms)
      r->upload.timeout = std::chrono::milliseconds(std::max(100L, std::atol(ms)));
  }
#endif
  r->versions = [this] {
    return support::versions(shell::build_summary(shell::build_facts()), core_.core_version(),
                             support::system_version());
  };
  r->mail = [](GtkWindow* parent, const std::string& id, const std::filesystem::path& zip) {
    mail_report(parent, id, zip.string());
  };
  report_services_ = std::move(r);
  return report_services_.get();
}

// Serves the accounts pane of the settings. Built on first use from the tokens and the forge
// clients, and null without them. Most of it is the list of clean-up steps, which get the name of
// a host whose account is being removed.
gtk::AccountServices* StudioApplication::account_services() {
  forge::ForgeTokens* tokens = forge_tokens();
  forge_clients::Forges* clients = forges();
  if (!tokens || !clients) return nullptr;
  if (!account_services_) {
    remote_accounts_ = std::make_unique<forge_clients::RemoteAccounts>(*forge_hosts_);
    // Takes over the clients' connection settings as they are at this moment; a later change to
    // the clients' session does not reach this copy.
    remote_accounts_->session = clients->session;
#ifdef QUARNEL_TEST_INTERFACE
    // A test run's local servers have their own certificate authority.
    if (const char* test = std::getenv("QUARNEL_STUDIO_TEST");
        test && std::string_view(test) == "1")
      if (const char* ca = std::getenv("QUARNEL_FORGE_CA_FILE"); ca && *ca)
        remote_accounts_->session.ca_file = ca;
#endif
    // The favorites first: they stay, with their offline copies let go.
    remote_accounts_->host_steps.push_back([this](const std::string& host) {
      if (favorites_) favorites_->store().account_removed(host);
    });
    // The host's review notes of copies go with its last account; GitHub's live under its
    // public web host, wherever its files came from.
    remote_accounts_->host_steps.push_back([this](const std::string& host) {
      // Chooses the folder name for the notes: the public GitHub name when the host is the
      // configured GitHub web host, otherwise the host itself.
      const std::string folder = host == forge_hosts_->endpoints().github_web
                                     ? std::string(mirrors::RemoteNotes::github_host)
                                     : host;
      // A failure is logged and nothing more; the steps after it do not depend on it.
      if (auto removed =
              mirrors::RemoteNotes::remove_all(folder, mirrors::RemoteNotes::default_root());
          !removed)
        kShell.notice("The notes of a removed account's copies stayed: {}",
                      removed.error().message);
    });
    // The copies go in a task of their own: the pane does not wait for the files.
    remote_accounts_->host_steps.push_back([this](const std::string& host) {
      // Asked for here, on the main thread, where it may still have to be made; the job on the
      // pool then gets the finished pointer.
      mirrors::RemoteMirrors* copies = remote_mirrors();
      if (!copies) return;
      // Usually one host. For GitHub the list has two, because copies can also be filed under the
      // host that serves raw files.
      std::vector<std::string> hosts = {host};
      if (host == forge_hosts_->endpoints().github_web)
        hosts.push_back(forge_hosts_->endpoints().github_raw);  // where GitHub's files came from
      pool_->post(runtime::Priority::utility, [copies, hosts] {
        for (const auto& h : hosts) copies->remove_all(h);
      });
    });
    account_services_ = std::make_unique<gtk::AccountServices>(
        gtk::AccountServices{*tokens, *remote_accounts_, *forge_routing_, *main_, *pool_, {}});
  }
  return account_services_.get();
}

// Opens a document for read aloud with no window. The text is read first, so an unreadable file
// gives null and no session is made. The session gets a function that makes its preview, a
// controller tied to no widget. If a window for the file opens later, open_document_window() asks
// the reader for this session instead of starting another.
std::shared_ptr<model::DocumentSession> StudioApplication::open_for_listening(
    const files::Url& file) {
  auto text = core_.read_document_text(file.path());
  if (!text) return nullptr;
  return model::DocumentSession::create(
      *documents_,
      [this]() -> std::shared_ptr<model::DocumentPreview> {
        return std::make_shared<model::PreviewController>(
            model::PreviewController::Services{*main_, *defaults_, core_, *themes_, *desktop_});
      },
      std::move(*text), file, nullptr, *defaults_);
}

}  // namespace quarnel::app::studio
