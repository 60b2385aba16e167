#pragma once
// The read-only client of one GitHub repository through GitHub's REST API: pages followed
// by "Link" headers on the API host only, refs, commits, trees (walked breadth first within
// bounds when GitHub cuts a recursive listing short), files, pull requests, comparisons.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/forge_hosts.hpp"
#include "quarnel/app/rest_forge.hpp"

namespace quarnel::app::forge_clients {

// One tree answer as GitHub sends it.
struct GitHubTree {
  struct Item {
    std::string path;
    std::string mode;
    std::string type;
    std::string sha;
    std::optional<std::int64_t> size;
  };
  std::vector<Item> tree;
  bool truncated = false;
};
bool read_github_tree(std::string_view body, GitHubTree& out);
// One page of a commit list.
bool read_github_history(std::string_view body, std::vector<ForgeHistoryEntry>& out);
// One page of a pull request's files, or a comparison's "files".
bool read_github_files(std::string_view body, std::vector<ForgeChangedFile>& out);

class GitHubForge final : public RestForge {
 public:
  struct WalkLimits {
    int depth = 8;
    std::int64_t entries = 10'000;
    int requests = 200;
  };

  // `project`: owner and repository joined by "/". The hosts come from `endpoints`.
  GitHubForge(std::string project, forge::ForgeHttp http, forge::Endpoints endpoints,
              RefCandidates candidates);

  ForgeResult<ForgeListing> tree(const std::string& commit, const std::string& folder) override;
  ForgeResult<std::vector<TreeEntry>> files(const std::string& commit,
                                            const std::string& folder) override;
  ForgeResult<std::string> file(const std::string& commit, const std::string& path) override;
  ForgeResult<std::string> who_am_i() override;
  ForgeResult<std::optional<std::vector<std::string>>> app_installations() override;
  ForgeResult<std::string> merge_base(const std::string& of, const std::string& and_) override;
  ForgeResult<ForgeRequest> request(std::int64_t number) override;
  ForgeResult<ReviewProgress> progress(const std::string& from, const std::string& to) override;
  ForgeResult<std::optional<ForgeComparison>> compare_files(const std::string& from,
                                                            const std::string& to) override;

  ForgeResult<ForgeCommit> commit_of(const std::string& ref) override;
  ForgeResult<std::optional<std::string>> default_branch() override;
  ForgeResult<std::set<std::string>> refs_starting_with(const std::string& prefix) override;
  ForgeEndpoint history_endpoint(const std::string& path, const std::string& commit,
                                 std::optional<Instant> until,
                                 std::int64_t per_page) const override;
  ForgeEndpoint branches_endpoint(std::int64_t per_page) const override;
  std::string web_root() const override;
  ForgeResult<void> fetch(const ForgeEndpoint& endpoint, const PageReader& read) override;
  ForgeResult<bool> fetch_pages(const ForgeEndpoint& endpoint, int max_pages,
                                const std::function<bool()>& done, const PageReader& read) override;
  bool read_history(std::string_view body, std::vector<ForgeHistoryEntry>& out) const override;

  // Pages from `first`, following "Link" only to the API host.
  ForgeResult<bool> link_pages(const std::string& first, int max_pages,
                               const std::function<bool()>& done, const PageReader& read);
  ForgeResult<std::vector<std::string>> installation_owners();

  WalkLimits walk_limits;

 private:
  std::string api(std::string_view path) const;
  std::string url(const ForgeEndpoint& endpoint) const;
  ForgeResult<void> json(const std::string& url, const PageReader& read) const;
  ForgeResult<std::set<std::string>> names(const std::string& url, std::string_view strip);
  ForgeResult<ForgeListing> walk(const std::string& commit, const std::string& folder);
  ForgeResult<GitHubTree> tree_answer(const std::string& sha);

  std::string project_;
  forge::Endpoints endpoints_;
};

}  // namespace quarnel::app::forge_clients
