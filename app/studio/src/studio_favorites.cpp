/*
 * Turns clicks on favorites into actions of the application and favorites into rows for its menu
 * and start view. The store built in the constructor holds the list, resolves entries and changes
 * them; the methods here pass its verdicts to the hooks in `s_`, which open things, alert or ask.
 * Most hooks are tested before use, so an unset one drops that step silently. Answers that may
 * come later check a weak pointer to `alive_` before they touch members.
 */
#include "studio_favorites.hpp"

#include "quarnel/app/path_folding.hpp"
#include "studio_mirrors.hpp"

namespace quarnel::app::studio {
namespace {

// Strings rather than char pointers, so that a literal can be joined to them with +: a favorite
// named Notes gives "Couldn't open “Notes”".
const std::string kOpen = "\u201C";
const std::string kClose = "\u201D";

}  // namespace

StudioFavorites::StudioFavorites(Services services) : s_(std::move(services)) {
  // Filled from `s_`, since `services` has been moved from by now. The lambdas hold references and
  // raw pointers, so the core and the mirrors must stay valid for as long as the store may call
  // them.
  remote::FavoritesServices f;
  f.accounts = s_.accounts;
  f.parse_link = [&core = s_.core](const std::string& url, const std::vector<std::string>& gitlab) {
    return core.parse_remote_link(url, gitlab);
  };
  f.normalize_host = [&core = s_.core](const std::string& authority) {
    return core.normalize_host(authority);
  };
  // Without mirrors both functions stay empty, and the store has to work without them.
  if (StudioMirrors* copies = s_.mirrors) {
    f.mirror_containing = [copies](const files::Url& url) {
      return copies->mirror_containing(url);
    };
    f.pin = [copies](bool on, const core_api::RemoteLinkRecord& link,
                     std::function<void(mirrors::MirrorResult<void>)> done) {
      copies->pin(on, link, std::move(done));
    };
  }
  f.endpoints = s_.endpoints;
  store_ = std::make_unique<remote::FavoritesStore>(s_.defaults, std::move(f));
}

StudioFavorites::~StudioFavorites() { *alive_ = false; }

// Gives a copy, so the result stays valid when the list changes; an unknown id gives nullopt.
std::optional<remote::Favorite> StudioFavorites::find(const std::string& id) const {
  for (const auto& f : store_->items().peek())
    if (f.id == id) return f;
  return std::nullopt;
}

void StudioFavorites::open(const remote::Favorite& favorite) {
  // Resolved anew at each opening, so the choice below follows what the store finds now, not what
  // held when the favorite was added.
  const remote::FavoriteTarget target = store_->resolve(favorite);
  using K = remote::FavoriteTarget::Kind;
  switch (target.kind) {
    case K::local:
      if (favorite.local()->is_folder) {
        // Access comes before presenting: a refused grant shows its error and the folder is not
        // presented. With no grant hook the folder is presented directly.
        if (s_.grant) {
          if (auto granted = s_.grant(files::Url::directory(target.url.path())); !granted) {
            if (s_.alert)
              s_.alert("Couldn't open " + kOpen + favorite.name + kClose, granted.error());
            return;
          }
        }
        if (s_.present_folder) s_.present_folder(files::Url::directory(target.url.path()));
      } else if (s_.open_path) {
        s_.open_path(target.url.path());
      }
      return;
    case K::remote:
      if (s_.open_copy) s_.open_copy(target.link);
      return;
    case K::sign_in_needed:
      if (s_.alert)
        s_.alert(kOpen + favorite.name + kClose + " needs a token",
                 remote::FavoritesFailure{remote::FavoritesError::sign_in_needed, target.host, {}}
                     .message());
      return;
    case K::unavailable: {
      if (!s_.confirm) return;
      // The answer may come after this object is gone, so the lambda checks `alive` before using
      // `store_`. It keeps its own copy of the id because `favorite` is only a reference. Any
      // answer but yes leaves the favorite in place.
      std::weak_ptr<bool> alive = alive_;
      s_.confirm(kOpen + favorite.name + kClose + " can't be found.",
                 remote::FavoritesFailure{remote::FavoritesError::unavailable, {}, {}}.message(),
                 "Remove from Favorites", [this, alive, id = favorite.id](bool yes) {
                   if (yes && !alive.expired()) store_->remove(id);
                 });
      return;
    }
  }
}

void StudioFavorites::toggle(const files::Url& location, bool is_folder) {
  const auto toggled = store_->toggle(location, is_folder);
  using T = remote::FavoritesStore::Toggle;
  switch (toggled.kind) {
    case T::added:
    case T::removed:
      return;
    case T::not_here:
      if (s_.beep) s_.beep();
      if (s_.alert)
        s_.alert("Star the folder instead",
                 "This page is part of a GitHub or GitLab copy. Use the star in the folder "
                 "window's source bar to keep the whole copy in Favorites.");
      return;
    case T::failed:
      if (s_.alert) s_.alert("Couldn't add to Favorites", toggled.message);
      return;
  }
}

void StudioFavorites::set_keep_offline(const remote::Favorite& favorite, bool on) {
  std::weak_ptr<bool> alive = alive_;
  store_->set_keep_offline(
      on, favorite.id,
      [this, alive, name = favorite.name](std::expected<void, remote::FavoritesFailure> done) {
        // Success is silent. The expiry test must stand before `s_`, which is a member and is gone
        // once this object is.
        if (done || alive.expired() || !s_.alert) return;
        s_.alert("Couldn't keep " + kOpen + name + kClose + " offline", done.error().message());
      });
}

void StudioFavorites::remove(const std::string& id) { store_->remove(id); }

std::optional<remote::Favorite> StudioFavorites::current(
    const std::optional<files::Url>& location) const {
  if (!location) return std::nullopt;
  return store_->favorite_for(*location);
}

shell::FavoritesMenu StudioFavorites::menu(const std::optional<files::Url>& location) const {
  std::vector<shell::FavoritesMenuRow> rows;
  for (const auto& f : store_->items().peek())
    rows.push_back({f.id, f.name, f.keep_offline, f.is_remote()});
  // Stays empty when there is no location or it matches no favorite; otherwise it repeats that
  // favorite's details beside the full list.
  std::optional<shell::FavoritesMenuRow> here;
  if (auto f = current(location))
    here = shell::FavoritesMenuRow{f->id, f->name, f->keep_offline, f->is_remote()};
  return shell::favorites_menu(rows, here);
}

std::vector<shell::Favorite> StudioFavorites::start_rows() const {
  std::vector<shell::Favorite> out;
  for (const auto& f : store_->items().peek()) {
    shell::Favorite row;
    row.id = f.id;
    row.name = f.name;
    row.keep_offline = f.keep_offline;
    row.remote = f.is_remote();
    // A remote favorite fills only `url`, a local one only `path` and `is_folder`; the other
    // fields keep their defaults.
    if (const auto* r = f.remote()) row.url = r->url;
    if (const auto* l = f.local()) {
      row.path = l->path;
      row.is_folder = l->is_folder;
    }
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace quarnel::app::studio
