#pragma once
// One folder watch for every folder that holds the origin of a sent copy: the origin folder
// of a folder copy, the folder around the document of a document copy. Copies whose origins
// share a folder share its watch; access to each origin stays open while it is in the set.
// Main executor only.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/bookmark.hpp"
#include "quarnel/app/directory_watching.hpp"

namespace quarnel::app::sent {

class OriginWatchSet {
 public:
  // The watched folder's canonical path and the changed paths it reported.
  using Changed = std::function<void(const std::string& root, std::vector<std::string> paths)>;

  struct Origin {
    std::filesystem::path path;
    bool folder = false;
  };

  OriginWatchSet(files::WatcherFactory make_watcher, Changed changed,
                 files::AccessGrants& grants = files::AccessGrants::unsandboxed());
  ~OriginWatchSet();
  OriginWatchSet(const OriginWatchSet&) = delete;
  OriginWatchSet& operator=(const OriginWatchSet&) = delete;

  // The origins now, by the caller's id. New accesses open before the old ones close; a
  // folder no origin uses any more loses its watch; a folder whose watch could not be made
  // is tried again on the next update. Watches are made in ascending order of their folders.
  void update(const std::map<std::string, Origin>& origins);
  // The ids whose origin lies in (or is) the folder `root`, a canonical path.
  std::vector<std::string> ids_watching(const std::string& root) const;
  // The origin last given for `id`.
  std::optional<std::filesystem::path> path_of(const std::string& id) const;
  // Stops every watch, then every access.
  void remove_all();

  std::size_t watch_count() const { return watchers_.size(); }

 private:
  struct Watched {
    std::shared_ptr<files::ScopedAccess> access;
    std::filesystem::path path;
    std::string root;
  };

  files::WatcherFactory make_watcher_;
  Changed changed_;
  files::AccessGrants& grants_;
  std::map<std::string, Watched> origins_;
  std::map<std::string, std::unique_ptr<files::DirectoryWatching>> watchers_;
  // Handlers hold this weakly: an event after the set went does nothing.
  std::shared_ptr<OriginWatchSet*> self_;
};

}  // namespace quarnel::app::sent
