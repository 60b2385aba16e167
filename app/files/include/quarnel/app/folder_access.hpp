#pragma once
// The folders the user granted the app, kept across launches as bookmarks in the user
// defaults, and the question every reader of a file outside its document asks: which
// granted folder covers this file? A granted folder absorbs the granted folders inside
// it; bookmarks that cannot be resolved now are kept and tried again at the next launch.
// Lives on the main executor.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/bookmark.hpp"
#include "quarnel/app/executor.hpp"
#include "quarnel/app/observable.hpp"
#include "quarnel/app/remote_mirror_trees.hpp"
#include "quarnel/app/url.hpp"

namespace quarnel::app::settings {
class DefaultsStore;
}  // namespace quarnel::app::settings

namespace quarnel::app::files {

class FolderAccess {
 public:
  using Resolver = std::function<std::optional<Bookmark::Resolved>(std::string_view data)>;
  static constexpr std::chrono::seconds kCacheLifetime{3};

  // Loads the stored list at once. Empty `resolver`: resolve_grant with `grants`.
  FolderAccess(settings::DefaultsStore& defaults, runtime::Executor& main, Resolver resolver = {},
               const RemoteMirrorTrees& mirrors = RemoteMirrorTrees::none(),
               AccessGrants& grants = AccessGrants::unsandboxed());

  // Resolves quietly and starts access, which is never stopped by this call.
  static std::optional<Bookmark::Resolved> resolve_grant(std::string_view data,
                                                         AccessGrants& grants);

  const runtime::Observable<std::vector<Url>>& folders() const { return folders_; }

  // Whether a document's own folder covers what lies in it and below, on that document's
  // behalf. Inside a sandbox the app was handed the document alone, so the folder asks like
  // any other; outside one opening a document gives its folder. A broad folder (the home
  // folder, the root) is never given without the reader saying so: it asks.
  enum class OwnFolder { asks, covers };
  void set_own_folder(OwnFolder own);
  OwnFolder own_folder() const { return own_; }
  // The folder of the document `from` when it covers; nothing otherwise.
  std::optional<Url> own_folder_of(const std::optional<Url>& from) const;
  // The granted folders, then the document's own folder when it covers.
  std::vector<Url> folders_for(const std::optional<Url>& document) const;

  // The first granted folder (as stored) containing `url`, else the own folder of `from`
  // when it covers, else the mirror tree holding it; a mirror covers only on behalf of a
  // document in the same mirror, or of nobody.
  std::optional<Url> folder_covering(const Url& url,
                                     const std::optional<Url>& from = std::nullopt) const;
  // The same, answered from a cache for a few seconds of the continuous clock, or
  // until the list changes.
  std::optional<Url> cached_folder(const Url& url);

  // Does nothing for a folder already covered; fails with the bookmark's error.
  std::expected<void, util::IoError> grant(const Url& folder);
  // Does nothing for a URL that is not in the list.
  void revoke(const Url& folder);

  const std::vector<std::string>& unresolved() const { return unresolved_; }

 private:
  struct Cached {
    std::optional<Url> folder;
    runtime::Duration at;
  };
  void load();
  void save();
  void set_folders(std::vector<Url> folders);

  settings::DefaultsStore& defaults_;
  runtime::Executor& main_;
  Resolver resolver_;
  const RemoteMirrorTrees& mirrors_;
  AccessGrants& grants_;
  runtime::Observable<std::vector<Url>> folders_;
  std::map<std::string, Cached> cover_cache_;
  std::map<std::string, std::string> bookmarks_;  // by the folder URL's path
  std::vector<std::string> unresolved_;
  OwnFolder own_ = OwnFolder::asks;
  std::optional<Url> home_;
};

}  // namespace quarnel::app::files
