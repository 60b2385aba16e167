#pragma once
// The application: one instance per user session over D-Bus (a lone one without a
// session bus), a window per document, and the routing of what it is asked to open.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/core_api.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/folder_windows.hpp"
#include "quarnel/app/signal.hpp"
#include "quarnel/app/studio_options.hpp"

typedef struct _GtkApplication GtkApplication;
typedef struct _GFile GFile;
typedef struct _GtkWindow GtkWindow;

namespace quarnel::app {

class DefaultsStore;
class DesktopPlatform;
class FolderAccess;
class LateReadingHistory;
class LinkAccess;
class DocumentWindow;
class GtkPreviewDesktop;
class LibraryThemeCatalog;
class SettingsWindow;
class SilentReader;
class ThemeLibrary;
class StudioFolderWindows;
class TestInterface;
struct DocumentServices;
namespace installed_fonts {
class FontconfigListing;
}

inline constexpr const char* kApplicationId = "studio.quarnel.Studio";

class StudioApplication {
 public:
  StudioApplication(CoreApi& core, StudioOptions options);
  ~StudioApplication();
  StudioApplication(const StudioApplication&) = delete;
  StudioApplication& operator=(const StudioApplication&) = delete;

  // Runs the main loop; answers the exit status.
  int run(const char* program);

  // Opens a file, folder or link as if the system had handed it over.
  void open_path(const std::string& path);
  void open_uri(const std::string& uri);
  void error_bell();

  std::vector<DocumentWindow*> windows() const;
  // None before the application has started up.
  StudioFolderWindows* folder_windows() const { return studio_folders_; }
  DocumentWindow* window_for(const std::string& canonical_path) const;
  // The text of the last alert shown, for the test interface.
  const std::string& last_alert() const { return last_alert_; }
  // Opens the settings window, made on first use; none before start-up.
  SettingsWindow* show_settings();
  ThemeLibrary* theme_library() const { return theme_library_.get(); }

 private:
  void startup();
  void activate();
  void open_files(GFile** files, int count);
  void alert(const std::string& title, const std::string& detail);
  void close_window(DocumentWindow* window);
  void first_paint(GtkWindow* window);

  CoreApi& core_;
  StudioOptions options_;
  GtkApplication* app_ = nullptr;
  std::unique_ptr<Executor> main_;
  std::unique_ptr<BackgroundPool> pool_;
  std::unique_ptr<FolderWindows> folders_;
  StudioFolderWindows* studio_folders_ = nullptr;
  std::unique_ptr<DesktopPlatform> platform_;
  std::unique_ptr<DefaultsStore> defaults_;
  std::unique_ptr<DocumentServices> documents_;
  std::unique_ptr<ThemeLibrary> theme_library_;
  std::unique_ptr<LibraryThemeCatalog> themes_;
  std::unique_ptr<installed_fonts::FontconfigListing> fonts_;
  std::unique_ptr<SettingsWindow> settings_;
  // Whether the settings window was made before the reading history had opened.
  bool settings_without_history_ = false;
  Subscription appearance_follower_;
  std::unique_ptr<GtkPreviewDesktop> desktop_;
  std::unique_ptr<SilentReader> reader_;
  std::unique_ptr<FolderAccess> folder_access_;
  std::unique_ptr<LinkAccess> link_access_;
  std::unique_ptr<LateReadingHistory> history_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<std::unique_ptr<DocumentWindow>> windows_;
  std::unique_ptr<TestInterface> test_interface_;
  std::string last_alert_;
  bool painted_ = false;
};

}  // namespace quarnel::app
