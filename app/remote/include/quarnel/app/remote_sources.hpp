#pragma once
// The registry of the remote copies windows show: which copy holds a shown file, what the
// copy is called, the status of its source bar, and its refreshes (one at a time per copy).
// Main executor only; the copies' own work runs in the store, which answers there too.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/observable.hpp"
#include "quarnel/app/remote_mirrors.hpp"
#include "quarnel/app/remote_routing.hpp"
#include "quarnel/app/source_status.hpp"

namespace quarnel::app::remote {

// The copies' owner as the registry and the open flow reach it. The lookups read the disk
// and answer at once; the rest work elsewhere and call back on the main executor.
class CopyStore {
 public:
  virtual ~CopyStore() = default;
  virtual std::optional<std::string> id_containing(const files::Url& url) const = 0;
  virtual std::optional<mirrors::RemoteMirror> mirror_containing(const files::Url& url) const = 0;
  // The copy of the link already on disk.
  virtual std::optional<mirrors::RemoteMirror> existing(
      const core_api::RemoteLinkRecord& link) const = 0;
  virtual void open(const core_api::RemoteLinkRecord& link,
                    std::function<void(mirrors::MirrorResult<mirrors::RemoteMirror>)> done) = 0;
  virtual void refresh(
      const std::string& id,
      std::function<void(mirrors::MirrorResult<mirrors::RemoteMirrors::Refreshed>)> done) = 0;
  // `done` runs once the mark is in place.
  virtual void set_read_only(const std::string& id, bool read_only, std::function<void()> done) = 0;
  virtual void mark_whats_new_seen(const std::string& id, const std::string& head,
                                   std::function<void()> done) = 0;
  virtual void touch(const files::Url& url) = 0;
};

class RemoteSources {
 public:
  using Accounts = std::function<std::vector<forge::ForgeAccount>()>;
  RemoteSources(CopyStore& store, const RemoteOpenPolicy& policy, Accounts accounts);

  // The first report of a copy in this run starts its age again.
  void window_shows(const files::Url& url);
  std::optional<mirrors::RemoteMirror> mirror_for(const std::optional<files::Url>& url);
  // Only the file or folder the copy's link names has a title.
  std::optional<std::string> title_for(const files::Url& url);
  SourceStatus status_of(const mirrors::RemoteMirror& mirror) const;
  bool is_refreshing(const mirrors::RemoteMirror& mirror) const;
  void opened(const mirrors::RemoteMirror& mirror, SourceStatus status);
  // A refresh of a copy already refreshing does nothing.
  void refresh(const mirrors::RemoteMirror& mirror);
  // `done` once a refresh has ended: the running one, else a new one.
  void refresh_now(const mirrors::RemoteMirror& mirror, std::function<void()> done);
  void mark_whats_new_seen(const mirrors::RemoteMirror& mirror, const std::string& shown_head,
                           std::function<void()> done);
  // The copy changed on disk by another road: read again where it is known.
  void reread(const std::string& id);
  // What the bars show beside a copy changed elsewhere (its star): views read again.
  void bars_changed() { changed(); }

  // Moves whenever a copy or a status changes; views watch it.
  const runtime::Observable<std::uint64_t>& revision() const { return revision_; }
  // How many refreshes were started in this run.
  std::uint64_t refreshes_started() const { return refreshes_started_; }

 private:
  void start(const mirrors::RemoteMirror& mirror);
  void finished(const std::string& id);
  void set_status(const std::string& id, SourceStatus status);
  void changed();

  CopyStore& store_;
  const RemoteOpenPolicy& policy_;
  Accounts accounts_;
  std::map<std::string, mirrors::RemoteMirror> mirrors_;
  std::map<std::string, SourceStatus> statuses_;
  std::map<std::string, mirrors::RemoteMirror> restored_;
  std::map<std::string, files::Url> shown_;
  // A running refresh per copy, with those waiting for its end.
  std::map<std::string, std::vector<std::function<void()>>> in_flight_;
  runtime::Observable<std::uint64_t> revision_{0};
  std::uint64_t refreshes_started_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quarnel::app::remote
