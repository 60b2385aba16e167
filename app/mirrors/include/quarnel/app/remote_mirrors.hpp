#pragma once
// The one owner of the remote copies below a base folder: opening a link as a copy (reusing
// one at the same commit, or downloading it through a hidden staging folder that appears in
// its place by one move), with one operation per copy at a time. Calls block on forge
// requests and downloads: run them off the main loop.

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quarnel/app/forge.hpp"
#include "quarnel/app/mirror_download.hpp"
#include "quarnel/app/mirror_finder.hpp"
#include "quarnel/app/mirror_hold.hpp"
#include "quarnel/app/mirror_records.hpp"

namespace quarnel::app::mirrors {

// Why an operation on a copy failed: the forge's error, a copy's own, or the file system's.
struct MirrorFailure {
  std::optional<forge::ForgeError> forge;
  std::optional<RemoteMirrorError> mirror;
  int system = 0;  // errno
  bool cancelled = false;
  std::string message() const;
};
template <class T>
using MirrorResult = std::expected<T, MirrorFailure>;

// The core's rules of what a copy holds, as the core bindings give them.
struct MirrorFileRules {
  std::function<bool(const std::vector<std::string>& relative, bool images)> wants_file;
  std::function<bool(const std::string& name)> is_config;
  std::function<std::optional<std::string>(const std::string& config, const std::string& text)>
      inherit_target;
  std::function<std::optional<std::string>(const std::string& document)> review_sidecar;
  std::function<bool(const std::vector<std::string>& relative)> is_listed_document;
};

class RemoteMirrors {
 public:
  using Forges = std::function<std::shared_ptr<forge::Forge>(const core_api::RemoteLinkRecord&)>;

  RemoteMirrors(files::Url base, MirrorLimits limits, Forges forges, MirrorFileRules rules,
                std::function<Instant()> now);

  const files::Url& base() const { return finder_.base(); }
  const MirrorFinder& finder() const { return finder_; }

  MirrorResult<RemoteMirror> open(const core_api::RemoteLinkRecord& link);

  // What a copy of the link holds, in download order.
  struct Scope {
    std::map<std::string, forge::TreeEntry> by_path;
    std::vector<forge::TreeEntry> wanted;
    std::set<std::string> listed_folders;
    std::optional<std::string> folder_prefix;  // none for a file
    bool truncated = false;
  };
  forge::ForgeResult<Scope> scope(forge::Forge& forge, const std::string& commit,
                                  const std::string& path, bool is_file, bool images,
                                  const std::vector<std::string>& first) const;
  struct Target {
    forge::ResolvedLink resolved;
    std::optional<RequestInfo> request;
  };
  static forge::ForgeResult<Target> target(const core_api::RemoteLinkRecord& link,
                                           forge::Forge& forge);
  // The documents a request changes, to fetch before the rest.
  std::vector<std::string> first(const std::optional<RequestInfo>& request) const;

  // A copy brought to another commit: only files whose blob changed are fetched, through a
  // staging folder inside the copy; files gone upstream are removed.
  struct Synced {
    MirrorMetadata metadata;
    std::int64_t changed = 0;
    std::int64_t removed = 0;
  };
  MirrorResult<Synced> sync(MirrorMetadata metadata, MirrorBlobs blobs, const files::Url& root,
                            const forge::ResolvedLink& to, forge::Forge& forge, bool keep_fetched,
                            const std::optional<RequestInfo>& request);
  // A copy brought to what its link names now; none when it already was.
  struct Refreshed {
    bool updated = false;
    std::int64_t changed = 0;
    std::int64_t removed = 0;
  };
  MirrorResult<Refreshed> refresh(const std::string& id);
  // The list of what is new is dropped once the list up to `shown_head` was seen.
  MirrorResult<void> mark_whats_new_seen(const std::string& id, const std::string& shown_head);

  // A file of the repository the copy lacks, fetched into its tree at the copy's commit;
  // concurrent requests for one file share one download.
  MirrorResult<files::Url> fetch_missing(const std::string& id, const std::string& path);

  // Pinning keeps a copy offline and brings its images in; unpinning keeps its files.
  MirrorResult<RemoteMirror> set_pinned(const std::string& id, bool pinned);
  // The copy holding the file was just shown: its age starts again.
  void touch(const files::Url& url);
  // Whether a refresh keeps a list of what it brought; true when not given.
  std::function<bool()> tracks_whats_new;

  // Deletes copies not opened since `age` ago (whole seconds), unless pinned, held, or
  // holding one of `keeping`; leftover staging folders go too. Other names stay.
  void prune(std::chrono::seconds age, const std::vector<files::Url>& keeping);
  // Every copy of the host, and the creations running for it, which then fail.
  void remove_all(const std::string& host);
  // The host rule that compares hosts; lower case when none is given.
  std::function<std::optional<std::string>(const std::string&)> normalize_host;

  bool is_read_only(const std::string& id) const;
  void set_read_only(const std::string& id, bool read_only);

 private:
  MirrorResult<RemoteMirror> create(const core_api::RemoteLinkRecord& link, const std::string& id,
                                    const Target& target, forge::Forge& forge);
  MirrorResult<void> write_file(const files::Url& folder, std::string_view name,
                                const std::string& text) const;
  std::shared_ptr<forge::Forge> client(const core_api::RemoteLinkRecord& link) const;
  forge::ForgeResult<std::string> download(const MirrorMetadata& meta, const std::string& id,
                                           const std::string& path);

  MirrorFinder finder_;
  MirrorLimits limits_;
  Forges forges_;
  MirrorFileRules rules_;
  std::function<Instant()> now_;
  MirrorHolds holds_;

  mutable std::mutex mutex_;                     // guards what follows
  std::map<std::string, std::string> partials_;  // staging folder name → the link's host
  std::set<std::string> cancelled_;
  std::set<std::string> read_only_;
  std::map<std::string, std::shared_future<forge::ForgeResult<std::string>>> fetching_;
};

}  // namespace quarnel::app::mirrors
