#pragma once
// GitLab's answers, each read into the little that its operation takes from it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/gitlab_forge.hpp"

namespace quarnel::app::forge_clients::gitlab {

bool read_commit(std::string_view body, ForgeCommit& out);
// {"id": ...} of the merge base.
bool read_id(std::string_view body, std::string& id);
bool read_project(std::string_view body, std::optional<std::string>& default_branch);
bool read_user(std::string_view body, std::string& username);
bool read_namespace_path(std::string_view body, std::string& path_with_namespace);

struct MergeRequest {
  std::int64_t iid = 0;
  std::string title;
  std::string state;
  std::optional<std::string> author;
  std::string target_branch;
  std::string source_branch;
  std::string sha;
  std::optional<std::int64_t> source_project_id;
  std::optional<std::int64_t> target_project_id;
  std::optional<std::string> base_sha;
};
bool read_merge_request(std::string_view body, MergeRequest& out);
bool read_changes(std::string_view body, std::vector<ForgeChangedFile>& files, bool& overflow);

struct Comparison {
  std::vector<std::string> authors;  // in answer order, "" for none
  std::vector<ForgeChangedFile> files;
};
bool read_comparison(std::string_view body, Comparison& out);
// The number of "commits" of a comparison, each with its required "id".
bool read_commit_count(std::string_view body, std::int64_t& count);

}  // namespace quarnel::app::forge_clients::gitlab
