#pragma once
// A read-only client for one repository on one code-hosting server, as one account or as
// nobody: the one protocol the GitHub and GitLab clients and the account fallback share.
// Calls block; run them off the main executor. Every failure is a ForgeError.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/core_model.hpp"
#include "quarnel/app/forge_records.hpp"

namespace quarnel::app::forge {

struct ResolvedLink {
  std::string ref;
  std::string commit;
  std::string path;  // "" for the repository root
  std::optional<Instant> committed;
};

struct ForgeBranchList {
  std::vector<std::string> names;
  std::optional<std::string> default_branch;
};

class Forge {
 public:
  virtual ~Forge() = default;
  // The ref a link names, the commit it stands for now and the path inside.
  virtual ForgeResult<ResolvedLink> resolve(const core_api::RemoteLinkRecord& link) = 0;
  // Every file below `folder` at the commit, at any depth.
  virtual ForgeResult<ForgeListing> tree(const std::string& commit, const std::string& folder) = 0;
  // The files directly inside one folder.
  virtual ForgeResult<std::vector<TreeEntry>> files(const std::string& commit,
                                                    const std::string& folder) = 0;
  virtual ForgeResult<std::string> file(const std::string& commit, const std::string& path) = 0;
  // The login the client's token belongs to.
  virtual ForgeResult<std::string> who_am_i() = 0;
  // The service's page of the path at the commit; made here, no request.
  virtual std::string web_url(const std::string& commit, const std::string& path) = 0;
  virtual ForgeResult<std::vector<ForgeHistoryEntry>> history(const std::string& path,
                                                              const std::string& from,
                                                              std::optional<Instant> until,
                                                              std::int64_t limit) = 0;
  // One page of 100 entries, numbered from 1.
  virtual ForgeResult<std::vector<ForgeHistoryEntry>> history_page(const std::string& path,
                                                                   const std::string& from,
                                                                   std::optional<Instant> until,
                                                                   std::int64_t page) = 0;
  // The owners the signed-in user's GitHub App installations cover; none where it means
  // nothing.
  virtual ForgeResult<std::optional<std::vector<std::string>>> app_installations() = 0;
  virtual ForgeResult<ForgeBranchList> branches() = 0;
  virtual ForgeResult<std::string> merge_base(const std::string& a, const std::string& b) = 0;
  virtual ForgeResult<ForgeRequest> request(std::int64_t number) = 0;
  virtual ForgeResult<ReviewProgress> progress(const std::string& from, const std::string& to) = 0;
  // None when the service cannot give a plain forward comparison of the two.
  virtual ForgeResult<std::optional<ForgeComparison>> compare_files(const std::string& base,
                                                                    const std::string& head) = 0;
};

}  // namespace quarnel::app::forge
