#pragma once
// The favorites as the application's windows meet them: one store over the user defaults,
// the copies and the forge accounts; opening a favorite (a folder window, a document, or a
// remote copy made or brought up to date first); the star of a window; keeping a remote
// favorite offline; the File menu's "Favorites" submenu and the Start window's group. Use on
// the main executor.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/core_api.hpp"
#include "quarnel/app/favorites.hpp"
#include "quarnel/app/forge_tokens.hpp"
#include "quarnel/app/menu_commands.hpp"
#include "quarnel/app/start_window_model.hpp"

namespace quarnel::app::studio {

class StudioMirrors;

class StudioFavorites {
 public:
  struct Services {
    settings::DefaultsStore& defaults;
    core_api::CoreApi& core;
    StudioMirrors* mirrors = nullptr;
    std::function<std::vector<forge::ForgeAccount>()> accounts;
    std::function<void(const std::string& title, const std::string& detail)> alert;
    std::function<void(const std::string& title, const std::string& detail,
                       const std::string& button, std::function<void(bool)> done)>
        confirm;
    std::function<void()> beep;
    // A favorite folder granted again from its bookmark; the failure's text.
    std::function<std::expected<void, std::string>(const files::Url& folder)> grant;
    std::function<void(const files::Url& folder)> present_folder;
    std::function<void(const std::string& path)> open_path;
    // A remote favorite's link, opened as links are: its copy made or brought up to date,
    // then shown, or the failure told.
    std::function<void(const core_api::RemoteLinkRecord& link)> open_copy;
    // The public forge hosts, as the build names them.
    forge::Endpoints endpoints;
  };
  explicit StudioFavorites(Services services);
  ~StudioFavorites();

  remote::FavoritesStore& store() { return *store_; }
  std::optional<remote::Favorite> find(const std::string& id) const;

  void open(const remote::Favorite& favorite);
  // The star: what the window shows added, or its favorite removed; a page inside a copy
  // is told to star the folder instead.
  void toggle(const files::Url& location, bool is_folder);
  void set_keep_offline(const remote::Favorite& favorite, bool on);
  void remove(const std::string& id);

  // The submenu for a window showing `location` (none: no window, or one without a file).
  shell::FavoritesMenu menu(const std::optional<files::Url>& location) const;
  std::optional<remote::Favorite> current(const std::optional<files::Url>& location) const;
  std::vector<shell::Favorite> start_rows() const;

 private:
  Services s_;
  std::unique_ptr<remote::FavoritesStore> store_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::studio
