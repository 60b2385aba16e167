#pragma once
// The stored description of the pull request (GitHub) or merge request (GitLab) behind a
// remote copy: what names it in menus and labels and which files it changed. Kept in the
// copy's metadata under "request"; every one of its ten keys must be there to read it back.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarnel/app/compare_target.hpp"
#include "quarnel/app/forge_records.hpp"

namespace quarnel::app::forge {

struct RequestInfo {
  std::int64_t number = 0;
  std::string title;
  ForgeRequest::State state = ForgeRequest::State::open;
  std::string author;
  std::string base_ref;
  std::string head_label;
  std::string merge_base;
  std::vector<ForgeChangedFile> files;
  bool files_capped = false;  // the service listed only part of the changed files
  std::string forge_name;     // "gitlab" or "github"

  // The request as a forge client read it; its head ref and commit are not kept.
  static RequestInfo from(const ForgeRequest& request, core_api::RemoteForge forge);

  // GitLab only for exactly "gitlab".
  core_api::RemoteForge forge() const;
  bool is_gitlab() const { return forge_name == "gitlab"; }
  std::string name() const;         // "PR #12", "MR !7"
  std::string short_name() const;   // "#12", "!7"
  std::string share_label() const;  // "MR !7 · Fix links"
  std::string label() const;        // "Pull Request #12", "Merge Request !7"
  // A comparison with this request as a menu names it: "Pull Request #12 · Whole Pull
  // Request", "Merge Request !7 · Since My Last Review", always with this request's number.
  // None for any other target, which keeps its own title.
  std::optional<std::string> menu_title(const CompareTarget& target) const;
  // The first record at the path that the request does not remove.
  const ForgeChangedFile* file(std::string_view path) const;

  friend bool operator==(const RequestInfo&, const RequestInfo&) = default;
};

// All ten keys, in order.
nlohmann::json to_json(const RequestInfo& info);
// None unless all ten keys are there with values of their kinds.
std::optional<RequestInfo> request_info_from_json(const nlohmann::json& value);

}  // namespace quarnel::app::forge
