/*
 * Keeps the reader's favorites, local files and folders as well as places in GitHub or GitLab
 * repositories, and turns one back into something that can be opened. The list is read from the
 * defaults at construction; later changes go through one path that recomputes the folded path
 * keys, replaces the observable list and writes it back. Lookups match local favorites by folded
 * canonical path and remote ones by the id the mirror rules derive from their link. Pinning a copy
 * for offline use may end later, so that work is queued per favorite, and a numbered request
 * decides whether its result still counts.
 */
#include "quarnel/app/favorites.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <random>

#include <fmt/format.h>

#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/log.hpp"
#include "quarnel/app/mirror_rules.hpp"
#include "quarnel/app/path_folding.hpp"
#include "quarnel/app/remote_mirrors.hpp"

namespace quarnel::app::remote {
namespace {

namespace key = settings::defaults::key;
using core_api::RemoteForge;
using core_api::RemoteLinkKind;

// Works byte by byte. The cast to unsigned char is required, because tolower is undefined for the
// negative values a plain char can hold.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Splits on "/" and drops empty pieces, so "/a//b/" gives "a" and "b", and an empty text gives
// none. A last piece without a slash ends at the text's size, and the next start, size + 1, ends
// the loop.
std::vector<std::string> pieces(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('/', start), text.size());
    if (end > start) out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// A path segment as a URL path may carry it, with "/", "?", "#" and ";" encoded too.
std::string encode_segment(std::string_view segment) {
  // "%" is not kept, so segments must come in decoded: "a%20b" would turn into "a%2520b".
  static constexpr std::string_view kept = "-._~!$&'()*+,=:@";
  std::string out;
  for (const char c : segment) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || kept.find(c) != std::string_view::npos) {
      out += c;
    } else {
      // Each byte is escaped by itself, so in the C locale a two-byte "é" becomes "%C3%A9" and a
      // space "%20".
      out += fmt::format("%{:02X}", u);
    }
  }
  return out;
}

// A file is gone when nothing is at its path; the bookmark may still resolve to a place in
// the trash, which counts as gone too.
bool in_trash(std::string_view path) {
  return path.find("/.Trash/") != std::string_view::npos ||
         path.find("/.Trash-") != std::string_view::npos ||
         path.find("/.local/share/Trash/") != std::string_view::npos;
}

// stat follows symbolic links, so a link whose target is gone counts as missing, and so does a
// path that may not be reached.
bool exists(const files::Url& url) {
  struct stat st {};
  return ::stat(url.path().c_str(), &st) == 0;
}

// The copy has to exist before it can be pinned, since the pin goes by the id that open returns.
// When only the pin fails, the copy just opened is not removed here.
mirrors::MirrorResult<void> pin_new(const core_api::RemoteLinkRecord& link,
                                    mirrors::RemoteMirrors& copies) {
  auto made = copies.open(link);
  if (!made) return std::unexpected(made.error());
  auto pinned = copies.set_pinned(made->id, true);
  if (!pinned) return std::unexpected(pinned.error());
  return {};
}

bool is_missing(const mirrors::MirrorFailure& f) {
  return f.mirror == mirrors::RemoteMirrorError::missing;
}

}  // namespace

// Without a favorites error the failure came from the copy's own work, and its text is passed on
// as it is.
std::string FavoritesFailure::message() const {
  if (!error) return mirror_message;
  switch (*error) {
    case FavoritesError::sign_in_needed:
      return "Add a token for " + host + " in Settings \u2192 Accounts to open this favorite.";
    case FavoritesError::not_remote:
      return "Only GitHub and GitLab favorites can be kept offline.";
    case FavoritesError::unavailable:
      return "This favorite can't be found. Remove it from Favorites.";
  }
  return {};
}

// Makes the pin match the wanted state whatever is on disk. Turning it on creates the copy when
// there is none; turning it off never creates one.
mirrors::MirrorResult<void> pin_copy(bool on, const core_api::RemoteLinkRecord& link,
                                     mirrors::RemoteMirrors& copies) {
  const auto existing = copies.finder().existing(link);
  if (on) {
    if (!existing) return pin_new(link, copies);
    auto pinned = copies.set_pinned(existing->id, true);
    if (pinned) return {};
    // The copy's files went meanwhile: a new copy is made and kept.
    if (is_missing(pinned.error())) return pin_new(link, copies);
    return std::unexpected(pinned.error());
  }
  // No copy means nothing to release, which is success. A copy that vanishes between this lookup
  // and the unpin counts the same way.
  if (!existing) return {};
  auto unpinned = copies.set_pinned(existing->id, false);
  if (!unpinned && !is_missing(unpinned.error())) return std::unexpected(unpinned.error());
  return {};
}

// The policy is built from the services already moved into s_, so s_ has to be declared before
// policy_ in the class.
FavoritesStore::FavoritesStore(settings::DefaultsStore& defaults, FavoritesServices services)
    : defaults_(defaults),
      s_(std::move(services)),
      policy_(LinkRules{s_.parse_link, s_.normalize_host, s_.endpoints}) {
  load();
}

FavoritesStore::~FavoritesStore() { *alive_ = false; }

// Builds a random version 4 UUID from two 64-bit draws. The literal 4 is the version digit, and
// 0x8000 over 14 random bits sets the variant: top bits 0xFFFF become 0xBFFF, so that group starts
// with 8, 9, A or B.
std::string FavoritesStore::new_id() {
  static thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uniform_int_distribution<std::uint64_t> d;
  const std::uint64_t a = d(engine), b = d(engine);
  return fmt::format("{:08X}-{:04X}-4{:03X}-{:04X}-{:012X}", a >> 32, (a >> 16) & 0xffff, a & 0xfff,
                     0x8000 | ((b >> 48) & 0x3fff), b & 0xffffffffffffULL);
}

// For comparison only: favorites store the canonical path unfolded, and folding comes on top when
// two places are compared.
std::string FavoritesStore::path_key(const files::Url& url) {
  return files::folded_path(files::CanonicalPath::of(url));
}

// Rebuilds a web address from the parsed link, encoding each segment. A GitLab blob in "group/app"
// with the pieces "main" and "a b.md" ends in "/group/app/-/blob/main/a%20b.md"; on GitHub the
// "/-" is left out.
std::string FavoritesStore::web_url(const core_api::RemoteLinkRecord& link,
                                    std::string_view github_raw) {
  std::string base = "https://" + link.host;
  for (const std::string& piece : pieces(link.project)) base += "/" + encode_segment(piece);
  std::string rest;
  for (std::size_t i = 0; i < link.ref_and_path.size(); ++i) {
    if (i) rest += '/';
    rest += encode_segment(link.ref_and_path[i]);
  }
  // Raw-content addresses have no word for the kind between project and ref, so this must come
  // before the switch. Only the link's host is lowered here, so github_raw is expected in lower
  // case.
  if (lower(link.host) == github_raw) return base + "/" + rest;
  const bool gitlab = link.forge == RemoteForge::gitlab;
  const std::string sep = gitlab ? "/-/" : "/";
  switch (link.kind) {
    case RemoteLinkKind::repo:
      return base;
    case RemoteLinkKind::tree:
      return base + sep + "tree/" + rest;
    case RemoteLinkKind::blob:
      return base + sep + "blob/" + rest;
    case RemoteLinkKind::raw:
      return base + sep + "raw/" + rest;
    case RemoteLinkKind::request:
      // Request 12 becomes "/-/merge_requests/12" on GitLab and "/pull/12" elsewhere. Without a
      // number the ref and path pieces are used instead.
      if (link.request)
        return base + (gitlab ? "/-/merge_requests/" : "/pull/") + std::to_string(*link.request);
      return base + sep + "request/" + rest;
  }
  return base;
}

// Uses assign and not set_items, so reading alone never writes the list back. Entries that could
// not be read are held in unreadable_ for the next save.
void FavoritesStore::load() {
  const auto stored = defaults_.data(key::favorites);
  if (!stored) return;
  auto read = favorites_format::read(*stored);
  // The list stays empty after this, and the next save replaces the stored value, so the original
  // text has to be put away first.
  if (read.set_aside) return set_aside(*stored);
  assign(std::move(read.items));
  unreadable_ = std::move(read.unreadable);
  if (!unreadable_.empty())
    runtime::log::favorites.error("Skipped {} favorites this version cannot read; they are kept",
                                  unreadable_.size());
}

void FavoritesStore::set_aside(const std::string& stored) {
  runtime::log::favorites.error("Favorites could not be read; the saved value was set aside");
  auto kept = defaults_.data_list(key::favorites_unreadable).value_or(std::vector<std::string>{});
  // Until something is saved, each start meets the same unreadable value again; this test keeps it
  // from being added every time.
  if (std::find(kept.begin(), kept.end(), stored) != kept.end()) return;
  kept.push_back(stored);
  defaults_.set_data_list(key::favorites_unreadable, kept);
}

// The unreadable entries are written along with the list, otherwise the first change would lose
// them. When no text can be produced, the stored value stays as it was.
void FavoritesStore::save() {
  if (auto text = favorites_format::write(items_.peek(), unreadable_))
    defaults_.set_data(key::favorites, *text);
}

void FavoritesStore::assign(std::vector<Favorite> items) {
  // Compared with every window's place each time a menu opens: folded once per change.
  std::vector<std::string> keys;
  // One key per favorite at the same index, empty for a remote one, so local_keys_[i] belongs to
  // items[i]. The stored path is folded without being made canonical again, so it has to be
  // canonical already.
  keys.reserve(items.size());
  for (const Favorite& f : items)
    keys.push_back(f.local() ? files::folded_path(f.local()->path) : std::string());
  // The keys go in before the list, so that whoever reacts to the new list finds keys that match
  // it.
  local_keys_ = std::move(keys);
  items_.set(std::move(items));
}

void FavoritesStore::set_items(std::vector<Favorite> items) {
  assign(std::move(items));
  save();
}

bool FavoritesStore::has_account(const std::string& host) const {
  return s_.accounts && policy_.has_account(host, s_.accounts());
}

std::optional<core_api::RemoteLinkRecord> FavoritesStore::link_of(const Favorite& f) const {
  const auto* remote = f.remote();
  if (!remote || !s_.parse_link) return std::nullopt;
  std::vector<std::string> gitlab;
  if (s_.accounts)
    for (const auto& account : s_.accounts())
      if (account.forge == RemoteForge::gitlab) gitlab.push_back(account.host);
  // The favorite's own host is added as a GitLab host, so its link still parses as one after the
  // account for that host is gone.
  if (remote->forge == RemoteForge::gitlab) gitlab.push_back(remote->host);
  return s_.parse_link(remote->url, gitlab);
}

// Returns a copy of the favorite. A file inside a remote copy is never matched against local
// favorites, even when their paths agree.
std::optional<Favorite> FavoritesStore::favorite_for(const files::Url& url) const {
  const std::string k = path_key(url);
  const auto copy = s_.mirror_containing ? s_.mirror_containing(url) : std::nullopt;
  const auto& items = items_.get();
  if (!copy) {
    for (std::size_t i = 0; i < items.size() && i < local_keys_.size(); ++i)
      if (items[i].local() && local_keys_[i] == k) return items[i];
    return std::nullopt;
  }
  // Inside a copy only the place its link names has a favorite, and that is a remote one.
  if (path_key(copy->open_url()) != k) return std::nullopt;
  for (const Favorite& f : items) {
    if (!f.is_remote()) continue;
    // Links are compared by the id derived from them and not by their text, so two addresses that
    // yield the same id are one favorite.
    if (auto link = link_of(f); link && mirrors::MirrorRules::id(*link) == copy->id) return f;
  }
  return std::nullopt;
}

std::expected<void, FavoritesFailure> FavoritesStore::add_local(const files::Url& url,
                                                                bool is_folder) {
  // Adding a place twice is a success that changes nothing.
  if (favorite_for(url)) return {};
  files::AccessGrants& grants = s_.grants ? *s_.grants : files::AccessGrants::unsandboxed();
  // The lambda limits the scoped access to the making of the bookmark; it ends before the list is
  // touched.
  auto bookmark = [&] {
    files::ScopedAccess access(url, grants);
    return files::Bookmark::make(url);
  }();
  if (!bookmark) return std::unexpected(FavoritesFailure{FavoritesError::unavailable, {}, {}});
  Favorite f;
  f.id = new_id();
  f.name = files::last_path_component(url.path());
  f.place = Favorite::Local{std::move(*bookmark), is_folder, files::CanonicalPath::of(url)};
  auto items = items_.peek();
  items.push_back(std::move(f));
  set_items(std::move(items));
  return {};
}

void FavoritesStore::add_remote(const mirrors::RemoteMirror& copy) {
  const std::string id = mirrors::MirrorRules::id(copy.link);
  for (const Favorite& f : items_.peek())
    if (auto link = link_of(f); link && mirrors::MirrorRules::id(*link) == id) return;
  Favorite f;
  f.id = new_id();
  f.name = RemoteOpenPolicy::display_name(copy.link.project, copy.path);
  f.place = Favorite::Remote{web_url(copy.link, s_.endpoints.github_raw), copy.link.forge,
                             copy.link.host};
  f.keep_offline = copy.pinned;
  // Remembers that an account served this host when the favorite was added. Without one later,
  // resolve asks for a sign-in even on a well-known host, since the project may not be public.
  f.added_with_token = has_account(copy.link.host);
  auto items = items_.peek();
  items.push_back(std::move(f));
  set_items(std::move(items));
}

void FavoritesStore::remove(const std::string& id) {
  auto items = items_.peek();
  const auto it =
      std::find_if(items.begin(), items.end(), [&](const Favorite& f) { return f.id == id; });
  if (it == items.end()) return;
  // A copy is taken because the erase below destroys the entry, while its link and offline mark
  // are still needed.
  const Favorite gone = *it;
  const auto link = link_of(gone);
  items.erase(it);
  const bool had_call = keep_offline_calls_.erase(id) > 0;
  accessing_.erase(id);
  const bool has_work = mirror_work_.contains(id);
  assign(std::move(items));
  // Pending work counts as well as the mark: if a pin is still running, keep_offline is still
  // false, but the copy will end up pinned. The unpin queues behind that work and so has the last
  // word.
  if (link && (gone.keep_offline || has_work || had_call) && s_.pin) {
    queue(
        id, [this, link = *link](auto finished) { s_.pin(false, link, std::move(finished)); },
        [](mirrors::MirrorResult<void>) {});
  }
  save();
}

// A name of white space alone is refused, and an unchanged name or unknown id saves nothing. "
// Notes " is stored as "Notes".
void FavoritesStore::rename(const std::string& id, std::string_view name) {
  const auto first = name.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) return;
  const auto last = name.find_last_not_of(" \t\r\n\v\f");
  const std::string trimmed(name.substr(first, last - first + 1));
  auto items = items_.peek();
  for (Favorite& f : items)
    if (f.id == id) {
      if (f.name == trimmed) return;
      f.name = trimmed;
      return set_items(std::move(items));
    }
}

FavoriteTarget FavoritesStore::resolve(const Favorite& favorite) {
  if (const auto* local = favorite.local()) return resolve_local(favorite, *local);
  const auto* remote = favorite.remote();
  FavoriteTarget out;
  const bool known = policy_.is_known_forge_host(lower(remote->host));
  // Without an account, a sign-in is asked for when the favorite was added with one or when the
  // host is not a known forge. A public GitHub project added without a token passes and opens with
  // no account.
  if (!has_account(remote->host) && (favorite.added_with_token || !known)) {
    out.kind = FavoriteTarget::Kind::sign_in_needed;
    out.host = remote->host;
    return out;
  }
  if (auto link = link_of(favorite)) {
    out.kind = FavoriteTarget::Kind::remote;
    out.link = std::move(*link);
  }
  // When the link no longer parses, the target goes back with the kind it was created with, as it
  // does for a local file that is gone.
  return out;
}

FavoriteTarget FavoritesStore::resolve_local(const Favorite& favorite,
                                             const Favorite::Local& local) {
  FavoriteTarget out;
  auto resolved = files::Bookmark::resolve(local.bookmark, files::Bookmark::quiet_resolve_options);
  if (!resolved) return out;
  const files::Url url = resolved->url;
  const std::string path = files::CanonicalPath::of(url);
  files::AccessGrants& grants = s_.grants ? *s_.grants : files::AccessGrants::unsandboxed();
  std::unique_ptr<files::ScopedAccess> started;
  // Access starts before the file is tested, because the test may depend on it. One access per
  // favorite is kept until the favorite is removed; one started for a missing or trashed file ends
  // on return.
  if (!accessing_.contains(favorite.id)) started = files::ScopedAccess::start(url, grants);
  if (!exists(url) || in_trash(path)) return out;
  if (started) accessing_[favorite.id] = std::move(started);
  // A stale bookmark still resolved, so the favorite opens even if renewing fails. On success the
  // new bookmark and the current path are saved, so a moved file is matched at its new place.
  if (resolved->is_stale) {
    if (auto renewed = files::Bookmark::make(url)) {
      auto items = items_.peek();
      for (Favorite& f : items)
        if (f.id == favorite.id) {
          f.place = Favorite::Local{std::move(*renewed), local.is_folder, path};
          set_items(std::move(items));
          break;
        }
    }
  }
  out.kind = FavoriteTarget::Kind::local;
  out.url = url;
  return out;
}

FavoritesStore::Toggled FavoritesStore::toggle(const files::Url& url, bool is_folder) {
  // The found favorite is a copy, so its id stays valid while remove replaces the list.
  if (auto found = favorite_for(url)) {
    remove(found->id);
    return {Toggle::removed, {}};
  }
  const auto copy = s_.mirror_containing ? s_.mirror_containing(url) : std::nullopt;
  if (!copy) {
    if (auto added = add_local(url, is_folder); !added)
      return {Toggle::failed, added.error().message()};
    return {Toggle::added, {}};
  }
  // Inside a copy only the place its link names can become a favorite; any other file there is
  // answered with not_here.
  if (files::CanonicalPath::of(copy->open_url()) != files::CanonicalPath::of(url))
    return {Toggle::not_here, {}};
  add_remote(*copy);
  return {Toggle::added, {}};
}

// The mark changes only after the pin work has succeeded. An unknown id is reported as success,
// since there is nothing left to change.
void FavoritesStore::set_keep_offline(
    bool on, const std::string& id,
    std::function<void(std::expected<void, FavoritesFailure>)> done) {
  const auto& items = items_.peek();
  const auto it =
      std::find_if(items.begin(), items.end(), [&](const Favorite& f) { return f.id == id; });
  if (it == items.end()) return done({});
  if (!it->is_remote())
    return done(std::unexpected(FavoritesFailure{FavoritesError::not_remote, {}, {}}));
  const auto link = link_of(*it);
  if (!link) return done(std::unexpected(FavoritesFailure{FavoritesError::unavailable, {}, {}}));
  // Only turning it on needs the account; a pinned copy can be released without one.
  if (on) {
    if (auto target = resolve(*it); target.kind == FavoriteTarget::Kind::sign_in_needed)
      return done(
          std::unexpected(FavoritesFailure{FavoritesError::sign_in_needed, target.host, {}}));
  }
  if (!s_.pin) return done(std::unexpected(FavoritesFailure{FavoritesError::unavailable, {}, {}}));
  // The latest number per favorite wins. If on (1) is followed by off (2) before it ends, the
  // first result finds 2 stored, reports success and changes nothing; the second then clears the
  // mark.
  const std::uint64_t n = ++call_count_;
  keep_offline_calls_[id] = n;
  queue(
      id, [this, on, link = *link](auto finished) { s_.pin(on, link, std::move(finished)); },
      [this, on, id, n, done = std::move(done)](mirrors::MirrorResult<void> result) {
        const auto call = keep_offline_calls_.find(id);
        // A later request, the favorite's removal or its account's came first.
        if (call == keep_offline_calls_.end() || call->second != n) return done({});
        keep_offline_calls_.erase(call);
        if (!result) {
          if (result.error().cancelled) return done({});
          return done(
              std::unexpected(FavoritesFailure{std::nullopt, {}, result.error().message()}));
        }
        // The list is read afresh, because it may have changed while the work ran.
        auto now = items_.peek();
        for (Favorite& f : now)
          if (f.id == id) {
            f.keep_offline = on;
            set_items(std::move(now));
            break;
          }
        done({});
      });
}

// Jobs of one favorite run one at a time in the order they were asked for, so a later unpin cannot
// overtake an earlier pin. Different favorites do not wait for each other.
void FavoritesStore::queue(const std::string& id, Job job,
                           std::function<void(mirrors::MirrorResult<void>)> done) {
  Work& work = mirror_work_[id];
  work.waiting.push_back(Queued{std::move(job), std::move(done)});
  if (!work.running) run_next(id);
}

void FavoritesStore::run_next(const std::string& id) {
  const auto it = mirror_work_.find(id);
  if (it == mirror_work_.end()) return;
  if (it->second.waiting.empty()) {
    // The entry goes once nothing waits, so an id found in mirror_work_ means unfinished work,
    // which remove relies on.
    mirror_work_.erase(it);
    return;
  }
  it->second.running = true;
  // The job is moved out of the queue before it starts, because it may finish at once and the
  // nested run_next may erase this entry. A job that never reports back would hold up the ones
  // behind it.
  Queued next = std::move(it->second.waiting.front());
  it->second.waiting.pop_front();
  std::weak_ptr<bool> alive = alive_;
  next.job([this, alive, id, done = std::move(next.done)](mirrors::MirrorResult<void> result) {
    // The pointer expires with the store, so a job that ends afterwards touches no member and its
    // answer is dropped.
    if (alive.expired()) return;
    // Runs while the entry is still marked running, so work queued from inside it only joins the
    // line and is started by run_next below.
    done(std::move(result));
    if (auto work = mirror_work_.find(id); work != mirror_work_.end()) work->second.running = false;
    run_next(id);
  });
}

// Clears the offline mark of every favorite on that host, both sides compared in normalised form.
// No unpin is queued here.
void FavoritesStore::account_removed(const std::string& host) {
  if (!s_.normalize_host) return;
  const auto target = s_.normalize_host(host);
  if (!target) return;
  auto items = items_.peek();
  for (Favorite& f : items) {
    const auto* remote = f.remote();
    if (!remote) continue;
    if (policy_.display_host(remote->host) != *target) continue;
    // Dropping the request number keeps a pin still running from setting the mark again when it
    // ends.
    keep_offline_calls_.erase(f.id);
    f.keep_offline = false;
  }
  set_items(std::move(items));
}

}  // namespace quarnel::app::remote
