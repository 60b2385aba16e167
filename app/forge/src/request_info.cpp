/*
 * Holds a pull or merge request as a plain record, words its names for display and carries it to
 * and from JSON. The record is filled either from a ForgeRequest or from JSON, and the naming
 * methods then pick GitLab or GitHub wording through is_gitlab. Writer and reader share the same
 * keys, and the reader refuses a value as a whole rather than return a partly filled record.
 */
#include "quarnel/app/request_info.hpp"

namespace quarnel::app::forge {

// The values fill RequestInfo by position, so their order must follow the order of its fields.
RequestInfo RequestInfo::from(const ForgeRequest& r, core_api::RemoteForge forge) {
  return RequestInfo{r.number,       r.title,
                     r.state,        r.author,
                     r.base_ref,     r.head_label,
                     r.merge_base,   r.files,
                     r.files_capped, forge == core_api::RemoteForge::gitlab ? "gitlab" : "github"};
}

core_api::RemoteForge RequestInfo::forge() const {
  return is_gitlab() ? core_api::RemoteForge::gitlab : core_api::RemoteForge::github;
}

// Number 12 gives "MR !12" on GitLab and "PR #12" otherwise; share_label builds on this text.
std::string RequestInfo::name() const {
  return (is_gitlab() ? "MR !" : "PR #") + std::to_string(number);
}

std::string RequestInfo::short_name() const {
  return (is_gitlab() ? "!" : "#") + std::to_string(number);
}

std::string RequestInfo::share_label() const { return name() + " · " + title; }

std::string RequestInfo::label() const {
  return (is_gitlab() ? "Merge Request !" : "Pull Request #") + std::to_string(number);
}

// Only the whole request and the changes since the last review have a title; the other kinds of
// target give nullopt.
std::optional<std::string> RequestInfo::menu_title(const CompareTarget& target) const {
  switch (target.kind) {
    case CompareTarget::Kind::request:
      return label() + " · " + (is_gitlab() ? "Whole Merge Request" : "Whole Pull Request");
    case CompareTarget::Kind::since_review:
      return label() + " · Since My Last Review";
    default:
      return std::nullopt;
  }
}

// Skips removed files, so a path that was only removed gives null. The pointer leads into files
// and is valid only as long as that vector is not changed or destroyed.
const ForgeChangedFile* RequestInfo::file(std::string_view path) const {
  for (const auto& f : files)
    if (f.path == path && f.status != ForgeChangedFile::Status::removed) return &f;
  return nullptr;
}

nlohmann::json to_json(const RequestInfo& info) {
  nlohmann::json files = nlohmann::json::array();
  for (const auto& f : info.files) files.push_back(to_json(f));
  nlohmann::json out = nlohmann::json::object();
  out["number"] = info.number;
  out["title"] = info.title;
  out["state"] = state_name(info.state);
  out["author"] = info.author;
  out["base_ref"] = info.base_ref;
  out["head_label"] = info.head_label;
  out["merge_base"] = info.merge_base;
  out["files"] = std::move(files);
  out["files_capped"] = info.files_capped;
  out["forge"] = info.forge_name;
  return out;
}

// Every key that to_json writes is required with its own type, and unknown keys are ignored.
std::optional<RequestInfo> request_info_from_json(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  // Returns a pointer into value instead of a copy, and null for both a missing key and a value
  // that is not a string. That lets the one condition below test all seven texts.
  auto text = [&](const char* key) -> const std::string* {
    const auto it = value.find(key);
    return it != value.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  const auto number = value.find("number");
  const auto files = value.find("files");
  const auto capped = value.find("files_capped");
  const std::string* title = text("title");
  const std::string* state = text("state");
  const std::string* author = text("author");
  const std::string* base_ref = text("base_ref");
  const std::string* head_label = text("head_label");
  const std::string* merge_base = text("merge_base");
  const std::string* forge = text("forge");
  // The tests run from left to right, so each iterator is compared with end() before it is used. A
  // number written as 12.0 is not an integer to the JSON library and is refused.
  if (number == value.end() || !number->is_number_integer() || files == value.end() ||
      !files->is_array() || capped == value.end() || !capped->is_boolean() || !title || !state ||
      !author || !base_ref || !head_label || !merge_base || !forge)
    return std::nullopt;
  const auto parsed_state = parse_state(*state);
  if (!parsed_state) return std::nullopt;
  RequestInfo info;
  info.number = number->get<std::int64_t>();
  info.title = *title;
  info.state = *parsed_state;
  info.author = *author;
  info.base_ref = *base_ref;
  info.head_label = *head_label;
  info.merge_base = *merge_base;
  for (const auto& f : *files) {
    // One unreadable file refuses the whole request, so a caller does not take a shortened list
    // for the full one.
    auto file = changed_file_from_json(f);
    if (!file) return std::nullopt;
    info.files.push_back(std::move(*file));
  }
  info.files_capped = capped->get<bool>();
  info.forge_name = *forge;
  return info;
}

}  // namespace quarnel::app::forge
