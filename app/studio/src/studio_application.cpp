#include "quarnel/app/studio_application.hpp"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <algorithm>

#include "appearance.hpp"
#include "desktop_platform.hpp"
#include "late_history.hpp"
#include "platform_gtk.hpp"
#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/document_window.hpp"
#include "quarnel/app/exported_actions.hpp"
#include "quarnel/app/folder_access.hpp"
#include "quarnel/app/log.hpp"
#include "quarnel/app/open_target.hpp"
#include "quarnel/app/preview_services.hpp"
#include "studio_folder_windows.hpp"
#include "test_interface.hpp"

namespace quarnel::app {

namespace {

constexpr log::Category kShell{"shell"};

// The launch benchmark reads these moments on the monotonic clock it also reads.
void print_launch_mark(const char* name) {
    g_print("%s-monotonic-us %lld\n", name, static_cast<long long>(g_get_monotonic_time()));
}

}  // namespace

StudioApplication::StudioApplication(CoreApi& core, StudioOptions options)
    : core_(core), options_(std::move(options)) {
    auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN);
    // A timing run must measure its own window, never hand its file to a running instance.
    if (options_.perf_exit_after_first_paint) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
    app_ = GTK_APPLICATION(adw_application_new(kApplicationId, flags));
    main_ = std::make_unique<MainLoopExecutor>();
    pool_ = std::make_unique<BackgroundPool>();

    g_signal_connect_swapped(app_, "startup", G_CALLBACK(+[](gpointer self) {
                                 static_cast<StudioApplication*>(self)->startup();
                             }),
                             this);
    g_signal_connect_swapped(app_, "activate", G_CALLBACK(+[](gpointer self) {
                                 static_cast<StudioApplication*>(self)->activate();
                             }),
                             this);
    g_signal_connect(app_, "open",
                     G_CALLBACK(+[](GApplication*, GFile** files, gint count, const gchar*, gpointer self) {
                         static_cast<StudioApplication*>(self)->open_files(files, count);
                     }),
                     this);
}

StudioApplication::~StudioApplication() {
    *alive_ = false;
    test_interface_.reset();
    studio_folders_ = nullptr;
    folders_.reset();
    windows_.clear();
    history_.reset();
    link_access_.reset();
    folder_access_.reset();
    reader_.reset();
    desktop_.reset();
    themes_.reset();
    documents_.reset();
    defaults_.reset();
    platform::install(nullptr);
    platform_.reset();
    pool_.reset();
    g_object_unref(app_);
}

int StudioApplication::run(const char* program) {
    // The files were read from the command line already; GApplication gets them back as
    // plain arguments after "--" so that none is taken for an option.
    std::vector<std::string> args{program ? program : "quarnel-studio"};
    if (!options_.targets.empty()) {
        args.emplace_back("--");
        args.insert(args.end(), options_.targets.begin(), options_.targets.end());
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return g_application_run(G_APPLICATION(app_), static_cast<int>(args.size()), argv.data());
}

void StudioApplication::startup() {
    // The desktop's services are in place before any window exists.
    DesktopWindows desktop;
    desktop.open = [this](const std::string& path) { open_path(path); };
    desktop.window_for = [this](const std::string& path) -> GtkWindow* {
        const OpenTarget target = classify_open_target(path);
        DocumentWindow* window = window_for(target.path);
        return window ? window->gtk_window() : nullptr;
    };
    desktop.error_bell = [this] { error_bell(); };
    platform_ = std::make_unique<DesktopPlatform>(std::move(desktop));
    platform::install(platform_.get());

    defaults_ = std::make_unique<DefaultsStore>(DefaultsStore::default_file(), *main_);
    documents_ = std::make_unique<DocumentServices>(*main_, *pool_, core_);
    themes_ = std::make_unique<NoThemes>();
    desktop_ = std::make_unique<GtkPreviewDesktop>();
    reader_ = std::make_unique<SilentReader>();
    folder_access_ = std::make_unique<FolderAccess>(*defaults_, *main_);
    link_access_ = std::make_unique<GrantedLinkAccess>(*folder_access_);
    history_ = std::make_unique<LateReadingHistory>();
    DocumentWindowServices folder_documents{core_,     *main_,   *pool_,  *defaults_,          *documents_,
                                            *themes_,  *desktop_, *reader_, folder_access_.get(), link_access_.get(),
                                            history_.get()};
    auto folders = std::make_unique<StudioFolderWindows>(StudioFolderWindows::Services{
        app_, folder_documents, *folder_access_, [this] { return history_->store(); },
        [this](const std::string& title, const std::string& detail) { alert(title, detail); },
        [](GtkWindow* parent, const std::string& uri) { open_external_uri(parent, uri); }});
    studio_folders_ = folders.get();
    folders_ = std::move(folders);
    g_signal_connect_swapped(app_, "shutdown", G_CALLBACK(+[](gpointer self) {
                                 auto* app = static_cast<StudioApplication*>(self);
                                 if (app->studio_folders_) app->studio_folders_->quit();
                             }),
                             this);
    // Opening and trimming the history can take long; the first window does not wait.
    std::weak_ptr<bool> alive = alive_;
    ReadingHistoryStore::open_in_background(core_, ReadingHistoryStore::default_directory(), *defaults_, *pool_, *main_,
                                            [this, alive](std::unique_ptr<ReadingHistoryStore> store) {
                                                auto live = alive.lock();
                                                if (live && *live) history_->opened(std::move(store));
                                            });
    AdwStyleManager* style = adw_style_manager_get_default();
    switch (appearance_from_setting(defaults_->string(defaults::key::appearance))) {
    case Appearance::light: adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_FORCE_LIGHT); break;
    case Appearance::dark: adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_FORCE_DARK); break;
    case Appearance::follow_system: adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_PREFER_LIGHT); break;
    }

    // Only the actions of kExportedAppActions live on the application, which GApplication
    // exports on the bus; a window's own commands stay in its widget groups.
    GSimpleAction* quit = g_simple_action_new("quit", nullptr);
    g_signal_connect_swapped(quit, "activate", G_CALLBACK(+[](gpointer app) { g_application_quit(G_APPLICATION(app)); }),
                             app_);
    static_assert(is_exported_app_action("quit"));
    g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(quit));
    g_object_unref(quit);
    const char* quit_accels[] = {"<Control>q", nullptr};
    gtk_application_set_accels_for_action(app_, "app.quit", quit_accels);

    test_interface_ = TestInterface::export_if_enabled(*this, g_application_get_dbus_connection(G_APPLICATION(app_)));
}

void StudioApplication::activate() {
    // Reached without files: bring the newest window forward, if any.
    if (!windows_.empty()) {
        windows_.back()->present();
        return;
    }
    if (studio_folders_ && !studio_folders_->toplevels().empty()) {
        studio_folders_->toplevels().back()->present();
        return;
    }
    kShell.notice("Started without a document; pass a file to open it");
}

void StudioApplication::open_files(GFile** files, int count) {
    for (int i = 0; i < count; ++i) {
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

void StudioApplication::open_uri(const std::string& uri) {
    if (uri.starts_with("quarnel-studio:")) {
        // Deep links come with their own handler; until then one line says it was dropped.
        kShell.notice("A quarnel-studio: link was received; deep links are not handled yet");
        return;
    }
    kShell.notice("Ignored an address that is not a local file");
    error_bell();
}

void StudioApplication::open_path(const std::string& path) {
    const OpenTarget target = classify_open_target(path);
    switch (target.kind) {
    case OpenTargetKind::unavailable:
        kShell.error("Couldn't open {}: {}", log::Private{path}, target.error);
        alert(couldnt_open_title(path), target.error);
        return;
    case OpenTargetKind::folder:
        folders_->open(target.path);
        return;
    case OpenTargetKind::document:
        break;
    }
    if (DocumentWindow* existing = window_for(target.path)) {
        existing->present();
        return;
    }
    // The hooks learn their window once it exists.
    auto slot = std::make_shared<DocumentWindow*>(nullptr);
    DocumentWindowHooks hooks;
    hooks.closed = [this, slot] { close_window(*slot); };
    hooks.open_link = [slot](const std::string& uri) { open_external_uri((*slot)->gtk_window(), uri); };
    hooks.first_paint = [this, slot] { first_paint((*slot)->gtk_window()); };
    DocumentWindowServices services{core_,     *main_,   *pool_,  *defaults_,          *documents_,
                                    *themes_,  *desktop_, *reader_, folder_access_.get(), link_access_.get(),
                                    history_.get()};
    auto window = std::make_unique<DocumentWindow>(app_, services, target.path, std::move(hooks));
    *slot = window.get();
    if (options_.perf_exit_after_first_paint && windows_.empty())
        g_signal_connect(window->gtk_window(), "map", G_CALLBACK(+[](GtkWidget*, gpointer) { print_launch_mark("mapped"); }),
                         nullptr);
    windows_.push_back(std::move(window));
    windows_.back()->present();
}

void StudioApplication::close_window(DocumentWindow* window) {
    // Dropped from an idle so that the window's own signal handler has returned first.
    main_->post([this, window] {
        auto it = std::find_if(windows_.begin(), windows_.end(), [&](auto& w) { return w.get() == window; });
        if (it != windows_.end()) windows_.erase(it);
    });
}

void StudioApplication::first_paint(GtkWindow* window) {
    if (painted_) return;
    painted_ = true;
    if (!options_.perf_exit_after_first_paint) return;
    (void)window;
    // The page has loaded the document; the benchmark's bare web view stops at the same point.
    print_launch_mark("painted");
    g_application_quit(G_APPLICATION(app_));
}

std::vector<DocumentWindow*> StudioApplication::windows() const {
    std::vector<DocumentWindow*> out;
    for (const auto& w : windows_) out.push_back(w.get());
    return out;
}

DocumentWindow* StudioApplication::window_for(const std::string& canonical_path) const {
    for (const auto& w : windows_)
        if (w->path() == canonical_path) return w.get();
    return nullptr;
}

void StudioApplication::error_bell() {
    GtkWindow* active = gtk_application_get_active_window(app_);
    if (active)
        gtk_widget_error_bell(GTK_WIDGET(active));
    else if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_beep(display);
}

void StudioApplication::alert(const std::string& title, const std::string& detail) {
    last_alert_ = title + "\n" + detail;
    GtkWindow* parent = gtk_application_get_active_window(app_);
    GtkWidget* dialog = adw_message_dialog_new(parent, title.c_str(), detail.c_str());
    adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(dialog), "ok", "OK");
    adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(dialog), "ok");
    adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(dialog), "ok");
    // Joined to the application so that it keeps running while the alert is up.
    gtk_window_set_application(GTK_WINDOW(dialog), app_);
    gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace quarnel::app
