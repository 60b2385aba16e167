#pragma once
// The user's favorites: local files and folders held by bookmarks, and GitHub or GitLab
// places held by their web link, in the user's order, stored under "favorites.v1" as one
// compact JSON text with sorted keys. What this version cannot read is never lost: a whole
// value that does not read as a list is set aside under "favorites.v1.unreadable", and a
// single favorite it cannot decode (a forge it does not know, say) is carried along behind
// the others on every save. A remote favorite can keep its copy offline (pinned, with its
// images); the pinning runs on the copies' own worker, one job after another per favorite,
// and only the latest request for a favorite applies its outcome. Use on the main executor.

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarnel/app/bookmark.hpp"
#include "quarnel/app/core_model.hpp"
#include "quarnel/app/forge_tokens.hpp"
#include "quarnel/app/mirror_records.hpp"
#include "quarnel/app/observable.hpp"
#include "quarnel/app/remote_mirrors.hpp"
#include "quarnel/app/remote_routing.hpp"
#include "quarnel/app/url.hpp"

namespace quarnel::app::settings {
class DefaultsStore;
}  // namespace quarnel::app::settings

namespace quarnel::app::remote {

// Where a favorite points: a file or folder here, by its bookmark and its canonical path
// when the bookmark was made…
struct FavoriteLocal {
  std::string bookmark;  // the bookmark's bytes
  bool is_folder = false;
  std::string path;
  friend bool operator==(const FavoriteLocal&, const FavoriteLocal&) = default;
};
// …or a GitHub or GitLab place, by its web link and the host as the link had it.
struct FavoriteRemote {
  std::string url;
  core_api::RemoteForge forge = core_api::RemoteForge::github;
  std::string host;
  friend bool operator==(const FavoriteRemote&, const FavoriteRemote&) = default;
};

struct Favorite {
  using Local = FavoriteLocal;
  using Remote = FavoriteRemote;

  std::string id;  // upper-case UUID text
  std::string name;
  std::variant<Local, Remote> place;
  bool keep_offline = false;  // always false for a local favorite
  bool added_with_token = false;

  bool is_remote() const { return std::holds_alternative<Remote>(place); }
  const Remote* remote() const { return std::get_if<Remote>(&place); }
  const Local* local() const { return std::get_if<Local>(&place); }
  friend bool operator==(const Favorite&, const Favorite&) = default;
};

enum class FavoritesError { sign_in_needed, not_remote, unavailable };

// Why a favorite could not be added or kept offline.
struct FavoritesFailure {
  std::optional<FavoritesError> error;
  std::string host;            // sign_in_needed
  std::string mirror_message;  // the copies' own failure, when `error` is none
  std::string message() const;
};

struct FavoriteTarget {
  enum class Kind { local, remote, sign_in_needed, unavailable };
  Kind kind = Kind::unavailable;
  files::Url url = files::Url::other("");  // local
  core_api::RemoteLinkRecord link;         // remote
  std::string host;                        // sign_in_needed
};

// The stored text, read and written without a store: what the fuzz target drives.
namespace favorites_format {
// Deeper stored text is unreadable: no reader or writer recurses further on it.
inline constexpr int kMaxDepth = 64;
struct Read {
  bool set_aside = false;  // the value as a whole did not read as a list
  std::vector<Favorite> items;
  std::vector<std::string> unreadable;  // each a favorite object's compact JSON text
};
Read read(std::string_view stored);
std::optional<Favorite> decode(std::string_view favorite_json);
// None when nothing can be written.
std::optional<std::string> write(const std::vector<Favorite>& items,
                                 const std::vector<std::string>& unreadable);
}  // namespace favorites_format

// What the store asks of the rest of the application.
struct FavoritesServices {
  // The signed-in accounts, asked afresh each time.
  std::function<std::vector<forge::ForgeAccount>()> accounts;
  std::function<std::optional<core_api::RemoteLinkRecord>(const std::string& url,
                                                          const std::vector<std::string>& gitlab)>
      parse_link;
  std::function<std::optional<std::string>(const std::string& authority)> normalize_host;
  // The copy whose tree is or holds the URL, read from disk.
  std::function<std::optional<mirrors::RemoteMirror>(const files::Url&)> mirror_containing;
  // Runs `pin_copy` for the link on the copies' worker; `done` on the main executor.
  std::function<void(bool on, const core_api::RemoteLinkRecord& link,
                     std::function<void(mirrors::MirrorResult<void>)> done)>
      pin;
  files::AccessGrants* grants = nullptr;  // none: unsandboxed
  // The public forge hosts, as the build names them.
  forge::Endpoints endpoints;
};

// Pins a copy of the link (making it first when there is none, or again when its files are
// gone) or unpins it (nothing to do without a copy). Blocking: the copies' worker runs it.
mirrors::MirrorResult<void> pin_copy(bool on, const core_api::RemoteLinkRecord& link,
                                     mirrors::RemoteMirrors& copies);

class FavoritesStore {
 public:
  static constexpr std::string_view kLogSkipped =
      "Skipped {} favorites this version cannot read; they are kept";
  static constexpr std::string_view kLogSetAside =
      "Favorites could not be read; the saved value was set aside";

  FavoritesStore(settings::DefaultsStore& defaults, FavoritesServices services);
  ~FavoritesStore();
  FavoritesStore(const FavoritesStore&) = delete;
  FavoritesStore& operator=(const FavoritesStore&) = delete;

  const runtime::Observable<std::vector<Favorite>>& items() const { return items_; }

  std::expected<void, FavoritesFailure> add_local(const files::Url& url, bool is_folder);
  void add_remote(const mirrors::RemoteMirror& copy);
  std::optional<Favorite> favorite_for(const files::Url& url) const;
  bool contains(const files::Url& url) const { return favorite_for(url).has_value(); }
  void remove(const std::string& id);
  void rename(const std::string& id, std::string_view name);
  FavoriteTarget resolve(const Favorite& favorite);

  // The star of a window: adds the place it shows, or removes its favorite. A page inside a
  // copy other than the one its link names is `not_here`.
  enum class Toggle { added, removed, not_here, failed };
  struct Toggled {
    Toggle kind = Toggle::added;
    std::string message;  // failed
  };
  Toggled toggle(const files::Url& url, bool is_folder);

  // `done` runs on the main executor: with success also when a later request for the same
  // favorite, its removal or its account's removal came first.
  void set_keep_offline(bool on, const std::string& id,
                        std::function<void(std::expected<void, FavoritesFailure>)> done);
  void account_removed(const std::string& host);

  // The web address of a forge link.
  static std::string web_url(const core_api::RemoteLinkRecord& link,
                             std::string_view github_raw = "raw.githubusercontent.com");
  // The canonical path, composed and lower-cased: how places are compared.
  static std::string path_key(const files::Url& url);
  static std::string new_id();

 private:
  void load();
  void set_aside(const std::string& stored);
  void save();
  void assign(std::vector<Favorite> items);
  void set_items(std::vector<Favorite> items);
  std::optional<core_api::RemoteLinkRecord> link_of(const Favorite& favorite) const;
  bool has_account(const std::string& host) const;
  FavoriteTarget resolve_local(const Favorite& favorite, const Favorite::Local& local);
  // Runs the job after the favorite's earlier ones; `done` with its outcome.
  using Job = std::function<void(std::function<void(mirrors::MirrorResult<void>)>)>;
  void queue(const std::string& id, Job job, std::function<void(mirrors::MirrorResult<void>)> done);
  void run_next(const std::string& id);

  settings::DefaultsStore& defaults_;
  FavoritesServices s_;
  // Names, hosts and accounts are read as the links' routing reads them.
  RemoteOpenPolicy policy_;
  runtime::Observable<std::vector<Favorite>> items_;
  std::vector<std::string> local_keys_;  // by position: the folded path of a local favorite
  std::map<std::string, std::unique_ptr<files::ScopedAccess>> accessing_;
  std::vector<std::string> unreadable_;
  std::map<std::string, std::uint64_t> keep_offline_calls_;
  std::uint64_t call_count_ = 0;
  struct Queued {
    Job job;
    std::function<void(mirrors::MirrorResult<void>)> done;
  };
  struct Work {
    bool running = false;
    std::deque<Queued> waiting;
  };
  std::map<std::string, Work> mirror_work_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::remote
