#pragma once
// The application: one instance per user session over D-Bus (a lone one without a
// session bus), a window per document, and the routing of what it is asked to open.

#include <cstdint>
#include <functional>
#include <map>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/cancellation.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/document_place.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/folder_windows.hpp"
#include "quarnel/app/signal.hpp"
#include "quarnel/app/studio_options.hpp"
#include "quarnel/app/window_restoration.hpp"

typedef struct _GtkApplication GtkApplication;
typedef struct _GFile GFile;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GtkWindow GtkWindow;

namespace quarnel::app::files {
class FolderAccess;
}  // namespace quarnel::app::files

namespace quarnel::app::forge {
class ForgeHost;
class AccountRouting;
class ForgeTokens;
}  // namespace quarnel::app::forge

namespace quarnel::app::forge_clients {
struct Forges;
struct RemoteAccounts;
}  // namespace quarnel::app::forge_clients

namespace quarnel::app::secrets {
class SecretServiceStore;
}  // namespace quarnel::app::secrets

namespace quarnel::app::gtk {
class DocumentDetail;
class DocumentWindow;
class FolderWindow;
class NativeFolderChooser;
class MockupView;
class GtkPreviewDesktop;
class SentCopiesWindow;
class LibraryThemeCatalog;
class SettingsWindow;
struct AccountServices;
struct ReportServices;
class SilentReader;
}  // namespace quarnel::app::gtk

namespace quarnel::app::mirrors {
class MirrorFinder;
class RemoteMirrors;
}  // namespace quarnel::app::mirrors

namespace quarnel::app::model {
class DocumentPreview;
class DocumentRegistry;
class DocumentSession;
class DocumentSteps;
class LinkAccess;
struct DocumentServices;
}  // namespace quarnel::app::model

namespace quarnel::app::readaloud {
class ReadAloud;
class SpeechEngine;
class VoicePreview;
}  // namespace quarnel::app::readaloud

namespace quarnel::app::page_bridge {
class PreviewHandle;
}  // namespace quarnel::app::page_bridge

namespace quarnel::app::shell {
class DeepLinks;
}  // namespace quarnel::app::shell

namespace quarnel::app::remote {
class WebDocuments;
}  // namespace quarnel::app::remote

namespace quarnel::app::core_api {
class SentCore;
}  // namespace quarnel::app::core_api

namespace quarnel::app::sent {
class ReceivedListing;
class SendToDevices;
class SentSync;
class SyncFolderChoice;
}  // namespace quarnel::app::sent

namespace quarnel::app::settings {
class DefaultsStore;
class ThemeLibrary;
}  // namespace quarnel::app::settings

namespace quarnel::app::settings::installed_fonts {
class FontconfigListing;
}  // namespace quarnel::app::settings::installed_fonts

namespace quarnel::app::intents {
class DocumentCatalog;
struct Invocation;
class ReplyOnce;
}  // namespace quarnel::app::intents

namespace quarnel::app::studio {

class DesktopPlatform;
class LateReadingHistory;
class StudioFavorites;
class StudioFolderWindows;
class StudioMirrors;
class StudioRemote;
class StudioRestoration;
class StudioShell;
class TestInterface;
class MprisServer;
class CatalogWatch;
class SearchProvider;
class IntentsService;

inline constexpr const char* kApplicationId = "studio.quarnel.Studio";

class StudioApplication {
 public:
  StudioApplication(core_api::CoreApi& core, StudioOptions options);
  ~StudioApplication();
  StudioApplication(const StudioApplication&) = delete;
  StudioApplication& operator=(const StudioApplication&) = delete;

  // Runs the main loop; answers the exit status.
  int run(const char* program);

  // Opens a file, folder or link as if the system had handed it over.
  void open_path(const std::string& path);
  // A zip archive: unpacked into the received folder and shown in a folder window.
  void open_archive(const std::string& path);
  // A document window of its own, or a tab just after `beside` in that one's window.
  void open_document_window(const std::string& path, gtk::DocumentWindow* beside);
  // A tab beside the given document window's tab; with `replaces` that tab goes.
  void open_beside(const std::string& path, std::uintptr_t tab, bool replaces);
  gtk::DocumentWindow* window_by_tab(std::uintptr_t tab) const;
  std::optional<std::uintptr_t> tab_reached_from(const files::DocumentPlace& place) const;
  void open_uri(const std::string& uri);
  void error_bell();

  std::vector<gtk::DocumentWindow*> windows() const;
  // A mockup page of a folder in a viewer window of its own, kept until it is closed; the
  // ones open now, oldest first.
  void show_mockup(const files::Url& folder, const files::Url& page);
  std::vector<gtk::MockupView*> mockups() const;
  void close_mockups();
  // None before the application has started up.
  StudioFolderWindows* folder_windows() const { return studio_folders_; }
  readaloud::ReadAloud* read_aloud() const { return reader_.get(); }
  // Opens a document no window shows for listening only, with a preview that shows nothing.
  std::shared_ptr<model::DocumentSession> open_for_listening(const files::Url& file);
  gtk::DocumentWindow* window_for(const std::string& canonical_path) const;
  // The text of the last alert shown, for the test interface.
  const std::string& last_alert() const { return last_alert_; }
  // Opens the settings window, made on first use; none before start-up.
  gtk::SettingsWindow* show_settings();
  settings::ThemeLibrary* theme_library() const { return theme_library_.get(); }
  // The previews showing documents now; none before start-up.
  model::DocumentRegistry* registry() const { return registry_.get(); }
  model::DocumentSteps* steps() const { return steps_.get(); }
  // The Start window, the menus and the launch's decision; none before start-up.
  StudioShell* shell() const { return shell_.get(); }
  // The reader's forge accounts, shared with quarnel-forge: the list in the defaults, the
  // tokens in the Secret Service. Made on first use, which runs the store's passes once;
  // none before start-up.
  forge::ForgeTokens* forge_tokens();
  // The Accounts pane's stores; signing out of a host's last account drops its copies.
  gtk::AccountServices* account_services();
  // Where the document windows' problem reports go.
  const gtk::ReportServices* report_services();
  // Help → Send Feedback… and the Privacy pane's button.
  void send_feedback();
  // The favorites' store and the web documents' road, made once the copies are.
  void make_favorites_and_web_documents();
  // The clients of remote links, as the reader's accounts, keyring and routing give them;
  // none before start-up.
  forge_clients::Forges* forges();
  // The same from any thread: made on the main executor, waited for.
  forge_clients::Forges* forges_anywhere();
  // The remote copies' store, over those clients and the core's rules; none before
  // start-up. Its calls block: run them off the main loop.
  mirrors::RemoteMirrors* remote_mirrors();
  // The copies as the windows meet them; none before start-up.
  StudioMirrors* studio_mirrors() const { return studio_mirrors_.get(); }
  // Links to GitHub, GitLab and the web; none before start-up.
  StudioRemote* remote() const { return remote_.get(); }
  // The favorites; none before start-up.
  StudioFavorites* favorites() const { return favorites_.get(); }
  core_api::CoreApi& core() const { return core_; }
  // The synchroniser of the copies sent to other devices; none before start-up.
  sent::SentSync* sent_sync() const { return sent_sync_.get(); }

 private:
  void startup();
  void activate();
  void present_newest();
  void install_search_provider(GDBusConnection* bus);
  std::expected<void, std::string> perform_intent(const intents::Invocation& invocation,
                                                  intents::ReplyOnce reply);
  // The favorite documents that are local files, for the catalog.
  std::vector<std::string> favorite_documents();
  // The actions on the document in front as actions of the application on the bus.
  void install_intent_actions();
  void run_intent_action(const char* name, const char* argument);
  // "open-document": a listed or covered document opens; any other is asked about first.
  void open_document_intent(const std::string& path, const intents::ReplyOnce& reply);
  void open_files(GFile** files, int count);
  // `full_name`, when given, is offered to copy: the title shows names shortened.
  void alert(const std::string& title, const std::string& detail,
             const std::string& full_name = {});
  // A modal question with Cancel and `button`; `done` gets true for `button`.
  void confirm(const std::string& title, const std::string& detail, const std::string& button,
               std::function<void(bool)> done);
  // What a link left waiting for a document reaches its window once that shows it.
  void arrived(const std::shared_ptr<model::DocumentPreview>& preview, const files::Url& file);
  // The window that shows the file comes forward, jumps and learns its way back.
  void reveal(const files::Url& file, const std::optional<std::string>& anchor, bool record_history,
              const std::optional<files::DocumentPlace>& from);
  void close_window(gtk::DocumentWindow* window);
  // What the active window offers to send or make into a book: its document, or the folder
  // of a folder window with the page it shows.
  struct Source {
    std::string path;
    bool folder = false;
    gtk::DocumentDetail* detail = nullptr;       // the page shown, if any
    gtk::FolderWindow* folder_window = nullptr;  // a folder window's
  };
  std::optional<Source> focused_source() const;
  // File > Send to Other Devices: the folder-access panel when needed, the outcome in an
  // alert.
  void send_to_devices();
  void send_source(const Source& source);
  // The send and e-book items follow the sync folder, a send under way and the active
  // window.
  void refresh_source_items();
  // File > Open in E-book Reader…: the page or the whole folder as a book, in the desktop's
  // reader.
  void open_in_ebook_reader();
  void build_book(const Source& source, bool whole_folder);
  // Window > Sent Copies, made on first use.
  void show_sent_copies();
  void first_paint(GtkWindow* window);
  // The reading history's reviews of requests, for the comparisons of request copies.
  std::function<std::optional<std::string>(const std::string&)> reviewed();
  std::function<void(const std::string&, const std::string&)> record_review();
  // The document and folder windows as the next launch brings them back, most recent first.
  std::vector<shell::restoration::SavedWindow> saved_windows() const;
  // Brings back the last run's windows, unless the reader chose the Start window at launch;
  // answers whether any came back.
  bool restore_windows();
  void windows_changed();
  void watch_tab_order(GtkWindow* window);
  // The window whose shown document is the preview's; `raise` also brings it, and the tab
  // that shows it, forward.
  GtkWindow* window_showing(const page_bridge::PreviewHandle& preview, bool raise);
  // The document column showing the preview, in either kind of window; none.
  gtk::DocumentDetail* detail_showing(const page_bridge::PreviewHandle& preview) const;
  // A document window opened by a step found its preview: it gets the way back and takes
  // the place of the window it was stepped from.
  void take_place(const std::shared_ptr<model::DocumentPreview>& preview,
                  const files::DocumentPlace& way_back, std::uintptr_t replaces);

  core_api::CoreApi& core_;
  StudioOptions options_;
  GtkApplication* app_ = nullptr;
  std::unique_ptr<runtime::Executor> main_;
  std::unique_ptr<runtime::BackgroundPool> pool_;
  std::unique_ptr<FolderWindows> folders_;
  StudioFolderWindows* studio_folders_ = nullptr;
  std::unique_ptr<DesktopPlatform> platform_;
  std::unique_ptr<settings::DefaultsStore> defaults_;
  std::unique_ptr<model::DocumentRegistry> registry_;
  std::unique_ptr<model::DocumentSteps> steps_;
  std::unique_ptr<model::DocumentServices> documents_;
  std::unique_ptr<settings::ThemeLibrary> theme_library_;
  std::unique_ptr<gtk::LibraryThemeCatalog> themes_;
  std::unique_ptr<settings::installed_fonts::FontconfigListing> fonts_;
  std::unique_ptr<gtk::SettingsWindow> settings_;
  // Whether the settings window was made before the reading history had opened.
  bool settings_without_history_ = false;
  runtime::Subscription appearance_follower_;
  // The chosen sync folder, for the received folder's work off the main loop.
  std::shared_ptr<sent::SyncFolderChoice> sync_choice_;
  runtime::Subscription sync_follower_;
  std::unique_ptr<sent::ReceivedListing> received_;
  std::unique_ptr<core_api::SentCore> sent_core_;
  // Keeps the copies sent to other devices fresh, from when the launch has finished.
  std::unique_ptr<sent::SentSync> sent_sync_;
  std::unique_ptr<sent::SendToDevices> sender_;
  std::unique_ptr<gtk::SentCopiesWindow> sent_window_;
  std::vector<runtime::Subscription> send_followers_;
  // One access panel of a send at a time, apart from the send itself.
  bool asking_for_access_ = false;
  std::unique_ptr<gtk::NativeFolderChooser> access_chooser_;
  // One book at a time in the whole app.
  bool book_building_ = false;
  std::unique_ptr<gtk::GtkPreviewDesktop> desktop_;
  // Reading aloud: the engine outlives the controller that speaks on it.
  std::unique_ptr<readaloud::SpeechEngine> speech_;
  std::unique_ptr<readaloud::ReadAloud> reader_;
  std::unique_ptr<readaloud::VoicePreview> voice_preview_;
  std::unique_ptr<MprisServer> mpris_;  // the desktop's media controls over the reader
  // What the desktop's search and intents ask about the user's documents.
  std::unique_ptr<CatalogWatch> catalog_watch_;  // tells the catalog what went stale
  std::unique_ptr<intents::DocumentCatalog> catalog_;
  std::unique_ptr<SearchProvider> search_provider_;
  std::unique_ptr<IntentsService> intents_service_;
  std::unique_ptr<mirrors::MirrorFinder> mirror_finder_;
  std::unique_ptr<files::FolderAccess> folder_access_;
  std::unique_ptr<forge::ForgeHost> forge_hosts_;
  std::unique_ptr<secrets::SecretServiceStore> keyring_;
  std::unique_ptr<forge::ForgeTokens> forge_tokens_;
  std::unique_ptr<forge::AccountRouting> forge_routing_;
  runtime::CancellationSource leaving_;  // the forge traffic's, cancelled as the app goes
  std::unique_ptr<forge_clients::Forges> forges_;
  std::unique_ptr<mirrors::RemoteMirrors> remote_mirrors_;
  std::unique_ptr<StudioMirrors> studio_mirrors_;
  std::unique_ptr<StudioRemote> remote_;
  std::unique_ptr<StudioRestoration> restoration_;
  struct MockupWindow;
  std::vector<std::unique_ptr<MockupWindow>> mockups_;
  std::unique_ptr<StudioFavorites> favorites_;
  std::unique_ptr<remote::WebDocuments> web_documents_;
  runtime::Subscription favorites_watch_;
  std::unique_ptr<forge_clients::RemoteAccounts> remote_accounts_;
  std::unique_ptr<gtk::AccountServices> account_services_;
  std::unique_ptr<gtk::ReportServices> report_services_;
  std::thread::id main_thread_;
  std::unique_ptr<model::LinkAccess> link_access_;
  std::unique_ptr<LateReadingHistory> history_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<std::unique_ptr<gtk::DocumentWindow>> windows_;
  std::unique_ptr<TestInterface> test_interface_;
  std::unique_ptr<StudioShell> shell_;
  std::unique_ptr<shell::DeepLinks> deep_links_;
  std::string last_alert_;
  bool painted_ = false;
  std::set<GtkWindow*> painted_windows_;  // in a timing run, until all have painted
};

}  // namespace quarnel::app::studio
