#pragma once
// What the version sources of remote copies need of a code-hosting service: the local copy
// of a repository (or of a pull or merge request), the records that cross the service's
// client, and the client itself as far as comparing asks it. The REST clients implement
// `VersionForge`; tests script it.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/core_model.hpp"
#include "quarnel/app/forge_records.hpp"
#include "quarnel/app/request_info.hpp"
#include "quarnel/app/older_version.hpp"
#include "quarnel/app/url.hpp"

namespace quarnel::app::model {

// Why the service did not answer; its message() is what the reader is told.
using ForgeError = forge::ForgeError;
template <class T>
using ForgeResult = forge::ForgeResult<T>;

// The records of the forge layer.
using ForgeHistoryEntry = forge::ForgeHistoryEntry;
using ReviewProgress = forge::ReviewProgress;
using ForgeChangedFile = forge::ForgeChangedFile;

struct ForgeBranches {
  std::vector<std::string> names;
  std::optional<std::string> default_branch;
};

// The pull request (GitHub) or merge request (GitLab) a copy holds.
using RequestInfo = forge::RequestInfo;

// A local copy of a remote repository's folder or file, or of a request. Its files lie in
// the folder "tree" under `root`, each at its path in the repository.
struct MirrorCopy {
  files::Url root = files::Url::directory("/");
  std::string host;     // of the remote link
  std::string project;  // of the remote link
  std::string ref;      // the branch or tag the copy follows
  std::string commit;   // the commit whose files the copy holds
  std::optional<RequestInfo> request;
};

// The service's answers a comparison needs. Calls block and run off the main executor;
// a client is made for one operation and may be used from any thread.
class VersionForge {
 public:
  virtual ~VersionForge() = default;
  // The raw bytes of a file at a commit.
  virtual ForgeResult<std::string> file(const std::string& commit, const std::string& path) = 0;
  // The commits that touched the path, reachable from `from`, not later than `until`,
  // newest first, at most `limit`.
  virtual ForgeResult<std::vector<ForgeHistoryEntry>> history(const std::string& path,
                                                              const std::string& from,
                                                              std::optional<WallTime> until,
                                                              std::int64_t limit) = 0;
  // One page of that list: pages hold 100 entries and are numbered from 1.
  virtual ForgeResult<std::vector<ForgeHistoryEntry>> history_page(const std::string& path,
                                                                   const std::string& from,
                                                                   std::optional<WallTime> until,
                                                                   std::int64_t page) = 0;
  virtual ForgeResult<ForgeBranches> branches() = 0;
  virtual ForgeResult<std::string> merge_base(const std::string& a, const std::string& b) = 0;
  virtual ForgeResult<ReviewProgress> progress(const std::string& from, const std::string& to) = 0;
};

// Makes the client for a copy's remote link.
using ForgeFactory = std::function<std::shared_ptr<VersionForge>(const MirrorCopy&)>;

}  // namespace quarnel::app::model
