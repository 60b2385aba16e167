/*
 * Keeps the list of granted folders, stored as bookmarks in the defaults store, and answers which
 * folder covers a URL. load turns the stored data back into started grants; grant and revoke
 * change the list, the bookmark map and the started grants together, then save. Changes to the
 * list go through set_folders, which also empties the cache of answers. A document's own folder,
 * when switched on, and remote mirror trees can cover a URL too, without being in the list.
 */
#include "quarnel/app/folder_access.hpp"

#include <algorithm>

#include "quarnel/app/canonical_path.hpp"
#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"

namespace quarnel::app::files {

namespace key = settings::defaults::key;

FolderAccess::FolderAccess(settings::DefaultsStore& defaults, runtime::Executor& main,
                           Resolver resolver, const RemoteMirrorTrees& mirrors,
                           AccessGrants& grants)
    : defaults_(defaults),
      main_(main),
      resolver_(std::move(resolver)),
      mirrors_(mirrors),
      grants_(grants) {
  if (!resolver_)
    resolver_ = [&g = grants_](std::string_view data) { return resolve_grant(data, g); };
  load();
}

std::optional<Bookmark::Resolved> FolderAccess::resolve_grant(std::string_view data,
                                                              AccessGrants& grants) {
  auto resolved = Bookmark::resolve(data, Bookmark::quiet_resolve_options);
  // A bookmark that resolves but whose grant will not start counts as unresolved, so load keeps
  // its data.
  if (!resolved || !grants.start(resolved->url)) return std::nullopt;
  return resolved;
}

void FolderAccess::load() {
  // Missing, or not a list of data values: nothing to load and nothing written back.
  std::optional<std::vector<std::string>> stored =
      defaults_.data_list(key::granted_folder_bookmarks);
  if (!stored) return;
  std::vector<Url> folders;
  bool changed = false;
  for (std::string& data : *stored) {
    std::optional<Bookmark::Resolved> resolved = resolver_(data);
    if (!resolved) {
      // Set aside, not dropped: save writes this data back after the live folders, so the folder
      // gets another try at the next load.
      unresolved_.push_back(std::move(data));
      continue;
    }
    if (resolved->is_stale) {
      // A renewal that fails keeps the old data; it still resolves for this launch.
      if (auto fresh = Bookmark::make(resolved->url)) {
        data = std::move(*fresh);
        changed = true;
      }
    }
    // Both sides go through BroadFolder::real, so differently written paths to one folder count as
    // duplicates. The first in stored order wins.
    const std::string real = BroadFolder::real(resolved->url);
    const bool duplicate = std::any_of(folders.begin(), folders.end(),
                                       [&](const Url& f) { return BroadFolder::real(f) == real; });
    if (duplicate) {
      // Balances the start made by resolve_grant, as this entry will not be in the list for revoke
      // to stop later.
      grants_.stop(resolved->url);
      changed = true;
      continue;
    }
    bookmarks_[resolved->url.path()] = std::move(data);
    folders.push_back(std::move(resolved->url));
  }
  set_folders(std::move(folders));
  if (changed) save();
}

void FolderAccess::save() {
  std::vector<std::string> out;
  for (const Url& f : folders_.peek()) {
    auto it = bookmarks_.find(f.path());
    if (it != bookmarks_.end()) out.push_back(it->second);
  }
  out.insert(out.end(), unresolved_.begin(), unresolved_.end());
  defaults_.set_data_list(key::granted_folder_bookmarks, out);
}

void FolderAccess::set_folders(std::vector<Url> folders) {
  // Answers found with the old list, "not covered" included, may no longer hold.
  cover_cache_.clear();
  folders_.set(std::move(folders));
}

void FolderAccess::set_own_folder(OwnFolder own) {
  own_ = own;
  // own_folder_of needs home_ to rule out broad folders, so it is filled in as soon as the option
  // is on.
  if (own_ == OwnFolder::covers) home_ = BroadFolder::real_home();
}

std::optional<Url> FolderAccess::own_folder_of(const std::optional<Url>& from) const {
  if (own_ != OwnFolder::covers || !from || !from->is_file() || from->path().empty() ||
      from->path().front() != '/')
    return std::nullopt;
  // For /a/b/note.md this is /a/b, while a directory URL stands for itself.
  Url folder = from->is_directory() ? *from : from->deleting_last_component();
  if (BroadFolder::is_broad(folder, home_)) return std::nullopt;
  return folder;
}

std::vector<Url> FolderAccess::folders_for(const std::optional<Url>& document) const {
  std::vector<Url> out = folders_.get();
  if (auto own = own_folder_of(document)) out.push_back(std::move(*own));
  return out;
}

std::optional<Url> FolderAccess::folder_covering(const Url& url,
                                                 const std::optional<Url>& from) const {
  // Granted folders come first, then the own folder, then mirrors. Without from there is no own
  // folder, and a mirror tree is accepted as it is.
  for (const Url& f : folders_.get())
    if (CanonicalPath::contains(f, url)) return f;
  if (auto own = own_folder_of(from); own && CanonicalPath::contains(*own, url)) return own;
  std::optional<Url> tree = mirrors_.tree_containing(url);
  if (!tree || !CanonicalPath::contains(*tree, url)) return std::nullopt;
  if (!from) return tree;
  // A mirror never covers a file on behalf of a document outside it.
  std::optional<Url> from_tree = mirrors_.tree_containing(*from);
  if (!from_tree || from_tree->standardized() != tree->standardized()) return std::nullopt;
  return tree;
}

std::optional<Url> FolderAccess::cached_folder(const Url& url) {
  const runtime::Duration now = main_.clock().now();
  auto it = cover_cache_.find(url.path());
  // A cached nullopt is an answer too, so "not covered" is also reused until kCacheLifetime has
  // passed. The path is enough as a key because the lookup below names no document.
  if (it != cover_cache_.end() && now - it->second.at < kCacheLifetime) return it->second.folder;
  std::optional<Url> folder = folder_covering(url);
  cover_cache_.insert_or_assign(url.path(), Cached{folder, now});
  return folder;
}

std::expected<void, util::IoError> FolderAccess::grant(const Url& folder) {
  if (folder_covering(folder)) return {};
  const bool started = grants_.start(folder);
  // Made before the list or the stored data is touched, so a failure leaves both as they were and
  // undoes just the start made above.
  auto data = Bookmark::make(folder);
  if (!data) {
    if (started) grants_.stop(folder);
    return std::unexpected(std::move(data.error()));
  }
  // A copy, because revoke replaces the list during the loop. Granting /a drops an earlier grant
  // for /a/b, which the new one covers.
  const std::vector<Url> before = folders_.peek();
  for (const Url& f : before)
    if (CanonicalPath::contains(folder, f)) revoke(f);
  const std::string real = BroadFolder::real(folder);
  // Stored data for this same folder that did not resolve at load is replaced by the new bookmark;
  // left in, save would go on writing both.
  std::erase_if(unresolved_, [&](const std::string& d) {
    std::optional<std::string> path = Bookmark::recorded_path(d);
    return path && BroadFolder::real(Url::directory(*path)) == real;
  });
  // Read again, since the revokes above may have shortened the list.
  std::vector<Url> folders = folders_.peek();
  folders.push_back(folder);
  bookmarks_[folder.path()] = std::move(*data);
  set_folders(std::move(folders));
  save();
  return {};
}

void FolderAccess::revoke(const Url& folder) {
  std::vector<Url> folders = folders_.peek();
  auto it = std::find(folders.begin(), folders.end(), folder);
  // The URL must equal an entry. A subfolder of a granted folder is not one, so nothing is stopped
  // or saved for it.
  if (it == folders.end()) return;
  grants_.stop(folder);
  folders.erase(it);
  bookmarks_.erase(folder.path());
  set_folders(std::move(folders));
  save();
}

}  // namespace quarnel::app::files
