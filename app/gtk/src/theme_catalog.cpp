/*
 * Connects the theme library to the app: the catalog repeats the library's change signal as its
 * own, and theme_folder_watch supplies a function that watches one folder, without its subfolders,
 * and gives nullopt when no watcher can be made.
 */
#include "quarnel/app/theme_catalog.hpp"

#include "quarnel/app/directory_watcher.hpp"

namespace quarnel::app::gtk {

LibraryThemeCatalog::LibraryThemeCatalog(settings::ThemeLibrary& library)
    : library_(library), forward_(library.did_change.connect([this] { changed.emit(); })) {}

settings::ThemeFolderWatch theme_folder_watch(runtime::Executor& main,
                                              runtime::BackgroundPool* scan_pool) {
  return
      [&main, scan_pool](const std::string& folder, double latency,
                         std::function<void()> on_change) -> std::optional<runtime::Registration> {
        files::WatcherOptions options;
        options.recursive = false;
        options.scan_pool = scan_pool;
        auto watcher = files::DirectoryWatcher::create(
            main, folder, latency,
            [on_change = std::move(on_change)](std::vector<std::string>) { on_change(); }, options);
        if (!watcher) return std::nullopt;
        std::shared_ptr<files::DirectoryWatcher> held(std::move(watcher));
        // The callback does nothing; its capture is what keeps the watcher alive while the
        // registration holds it.
        return runtime::Registration([held] {});
      };
}

}  // namespace quarnel::app::gtk
