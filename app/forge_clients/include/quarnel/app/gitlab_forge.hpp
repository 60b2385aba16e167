#pragma once
// The read-only client of one project on a GitLab server through its REST API, version 4:
// pages followed by the "x-next-page" header, names, trees, files, merge requests and
// comparisons.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/rest_forge.hpp"

namespace quarnel::app::forge_clients {

// The next page an "x-next-page" value announces after `current`: none unless it is a
// decimal number (spaces and tabs around it allowed) greater than `current`.
std::optional<std::int64_t> next_page_number(std::string_view header, std::int64_t current);

struct GitLabTreeItem {
  std::string id;
  std::string type;
  std::string path;
  std::string mode;
};
bool read_gitlab_tree(std::string_view body, std::vector<GitLabTreeItem>& out);
bool read_gitlab_history(std::string_view body, std::vector<ForgeHistoryEntry>& out);
// One page of a merge request's diffs.
bool read_gitlab_diffs(std::string_view body, std::vector<ForgeChangedFile>& out);

class GitLabForge final : public RestForge {
 public:
  // `host`: the normalised server host; `project`: the project's full path.
  GitLabForge(std::string host, std::string project, forge::ForgeHttp http,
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

  // Pages numbered by the server; true when cut at `max_pages` with more announced.
  ForgeResult<bool> pages(const std::string& path, const std::vector<std::string>& query,
                          int max_pages, const std::function<bool()>& done, const PageReader& read);

  int max_pages = 100;

 private:
  std::string api(std::string_view path, std::string_view query) const;
  ForgeResult<void> json(const std::string& url, const PageReader& read) const;
  ForgeResult<std::set<std::string>> names(const std::string& path, const std::string& search);

  std::string host_;
  std::string project_;
};

}  // namespace quarnel::app::forge_clients
