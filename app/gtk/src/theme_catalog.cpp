#include "quarnel/app/theme_catalog.hpp"

#include "quarnel/app/directory_watcher.hpp"

namespace quarnel::app {

LibraryThemeCatalog::LibraryThemeCatalog(ThemeLibrary& library)
    : library_(library), forward_(library.did_change.connect([this] { changed.emit(); })) {}

ThemeFolderWatch theme_folder_watch(Executor& main, BackgroundPool* scan_pool) {
  return [&main, scan_pool](const std::string& folder, double latency,
                            std::function<void()> on_change) -> std::optional<Registration> {
    WatcherOptions options;
    options.recursive = false;
    options.scan_pool = scan_pool;
    auto watcher = DirectoryWatcher::create(
        main, folder, latency,
        [on_change = std::move(on_change)](std::vector<std::string>) { on_change(); }, options);
    if (!watcher) return std::nullopt;
    std::shared_ptr<DirectoryWatcher> held(std::move(watcher));
    return Registration([held] {});
  };
}

}  // namespace quarnel::app
