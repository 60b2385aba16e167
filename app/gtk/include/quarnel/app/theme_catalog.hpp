#pragma once
// The theme library as the previews see it, and the folder watch the library runs on.

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/preview_controller.hpp"
#include "quarnel/app/theme_library.hpp"

namespace quarnel::app::gtk {

// Previews re-read themes when the library's folder changes.
class LibraryThemeCatalog final : public model::ThemeCatalog {
 public:
  explicit LibraryThemeCatalog(settings::ThemeLibrary& library);
  std::optional<core_api::ThemeSummary> summary(const std::string& id) const override {
    return library_.summary(id);
  }
  bool contains(const std::string& id) const override { return library_.contains(id); }
  std::optional<std::string> css(const std::string& id) const override { return library_.css(id); }
  settings::ThemeLibrary& library() const { return library_; }

 private:
  settings::ThemeLibrary& library_;
  runtime::Subscription forward_;
};

// The library's folder watch over the app's recursive watcher, limited to the folder itself.
settings::ThemeFolderWatch theme_folder_watch(runtime::Executor& main,
                                              runtime::BackgroundPool* scan_pool);

}  // namespace quarnel::app::gtk
