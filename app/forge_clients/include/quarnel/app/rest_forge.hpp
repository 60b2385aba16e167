#pragma once
// What the GitHub and GitLab clients share once a few forge-specific pieces are known:
// resolving a link to a commit, a file's web page, its history (limited and by page) and
// the branch list. Each client supplies its URLs, its paging and its answer decoders.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/forge.hpp"
#include "quarnel/app/forge_http.hpp"

namespace quarnel::app::forge_clients {

using forge::ForgeBranchList;
using forge::ForgeChangedFile;
using forge::ForgeCommit;
using forge::ForgeComparison;
using forge::ForgeError;
using forge::ForgeHistoryEntry;
using forge::ForgeListing;
using forge::ForgeRequest;
using forge::ForgeResult;
using forge::Instant;
using forge::ResolvedLink;
using forge::ReviewProgress;
using forge::TreeEntry;

// The relative address of a list: a path under the repository's API base (beginning with
// "/", or empty) and finished query items ("name=value", the value already encoded).
struct ForgeEndpoint {
  std::string path;
  std::vector<std::string> query;
  friend bool operator==(const ForgeEndpoint&, const ForgeEndpoint&) = default;
};

// A ref, SHA or project path as one URL path segment: "/" becomes "%2F".
std::string encode_segment(std::string_view value);
// A query value: "&", "=", "+", "#", "?", "/", ";" and "%" are escaped too.
std::string encode_query_value(std::string_view value);
// "2024-05-01T12:00:00Z": UTC, whole seconds.
std::string format_forge_date(Instant when);

// The core's splits of a link's segments after the repository, longest ref first.
using RefCandidates =
    std::function<std::vector<core_api::RefCandidate>(const std::vector<std::string>&)>;

// Reads one answer body into the caller's records; false when it does not decode.
using PageReader = std::function<bool(std::string_view body)>;

class RestForge : public forge::Forge {
 public:
  explicit RestForge(forge::ForgeHttp http, RefCandidates candidates)
      : http_(std::move(http)), candidates_(std::move(candidates)) {}

  ForgeResult<ResolvedLink> resolve(const core_api::RemoteLinkRecord& link) override;
  std::string web_url(const std::string& commit, const std::string& path) override;
  ForgeResult<std::vector<ForgeHistoryEntry>> history(const std::string& path,
                                                      const std::string& from,
                                                      std::optional<Instant> until,
                                                      std::int64_t limit) override;
  ForgeResult<std::vector<ForgeHistoryEntry>> history_page(const std::string& path,
                                                           const std::string& from,
                                                           std::optional<Instant> until,
                                                           std::int64_t page) override;
  ForgeResult<ForgeBranchList> branches() override;

  // The forge-specific pieces.
  virtual ForgeResult<ForgeCommit> commit_of(const std::string& ref) = 0;
  virtual ForgeResult<std::optional<std::string>> default_branch() = 0;
  virtual ForgeResult<std::set<std::string>> refs_starting_with(const std::string& prefix) = 0;
  virtual ForgeEndpoint history_endpoint(const std::string& path, const std::string& commit,
                                         std::optional<Instant> until,
                                         std::int64_t per_page) const = 0;
  virtual ForgeEndpoint branches_endpoint(std::int64_t per_page) const = 0;
  // The repository's web address without a trailing "/".
  virtual std::string web_root() const = 0;
  // One answer of an endpoint.
  virtual ForgeResult<void> fetch(const ForgeEndpoint& endpoint, const PageReader& read) = 0;
  // Pages in order; true when the listing was cut at `max_pages` (or by `done`) while the
  // server still announced more.
  virtual ForgeResult<bool> fetch_pages(const ForgeEndpoint& endpoint, int max_pages,
                                        const std::function<bool()>& done,
                                        const PageReader& read) = 0;
  // The commit list of one history answer, appended.
  virtual bool read_history(std::string_view body, std::vector<ForgeHistoryEntry>& out) const = 0;

  const forge::ForgeHttp& http() const { return http_; }

 protected:
  ForgeError cancelled() const { return ForgeError::of(ForgeError::Kind::cancelled); }

  forge::ForgeHttp http_;
  RefCandidates candidates_;
};

// Items of an answer of `{"name": ...}` objects, the names appended.
bool read_names(std::string_view body, std::vector<std::string>& out);

}  // namespace quarnel::app::forge_clients
