#pragma once
// GitHub's answers, each read into the little that its operation takes from it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/github_forge.hpp"

namespace quarnel::app::forge_clients::github {

bool read_commit(std::string_view body, ForgeCommit& out);
bool read_repo(std::string_view body, std::optional<std::string>& default_branch);
// "ref" of each element.
bool read_refs(std::string_view body, std::vector<std::string>& out);

struct ContentsItem {
  std::string path;
  std::string sha;
  std::optional<std::int64_t> size;
  std::string type;
};
bool read_contents(std::string_view body, std::vector<ContentsItem>& out);
bool read_user(std::string_view body, std::string& login);
bool read_installations(std::string_view body, std::vector<std::string>& owners);
bool read_merge_base(std::string_view body, std::string& sha);

struct PullEnd {
  std::string ref;
  std::string sha;
  std::optional<std::string> owner;  // the repository owner's login; none without a repository
  bool has_repo = false;
};
struct Pull {
  std::int64_t number = 0;
  std::string title;
  std::string state;
  bool merged = false;
  std::optional<std::string> user;
  PullEnd base;
  PullEnd head;
};
bool read_pull(std::string_view body, Pull& out);

struct Comparison {
  std::string status;
  std::optional<std::int64_t> total_commits;
  std::vector<std::string> authors;  // oldest first, "" for none
  std::vector<ForgeChangedFile> files;
};
bool read_comparison(std::string_view body, Comparison& out);

struct Progress {
  std::string status;
  std::optional<std::int64_t> ahead_by;
};
bool read_progress(std::string_view body, Progress& out);

// The status table shared by pull request files and comparisons.
ForgeChangedFile changed_file(std::string path, std::string_view status,
                              std::optional<std::string> previous);

}  // namespace quarnel::app::forge_clients::github
