#include "quarnel/app/rest_forge.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "quarnel/app/json_cursor.hpp"

namespace quarnel::app::forge_clients {

std::string encode_segment(std::string_view value) {
  return net::percent_encode(value, "!$&'()*+,=:@");
}

std::string encode_query_value(std::string_view value) {
  return net::percent_encode(value, "!$'()*,:@");
}

std::string format_forge_date(Instant when) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(when);
  const auto day = std::chrono::floor<std::chrono::days>(seconds);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss<std::chrono::seconds> time{seconds - day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

bool read_names(std::string_view body, std::vector<std::string>& out) {
  JsonCursor in(body);
  bool first_item = true;
  if (!in.begin_array()) return false;
  while (in.next_item(first_item)) {
    std::optional<std::string> name;
    bool first = true;
    std::string_view key;
    if (!in.begin_object()) return false;
    while (in.next_key(first, key)) {
      if (key == "name") {
        if (!read_optional(in, name)) return false;
      } else if (!in.skip()) {
        return false;
      }
    }
    if (in.failed() || !name) return false;
    out.push_back(std::move(*name));
  }
  return !in.failed() && in.at_end();
}

ForgeResult<ResolvedLink> RestForge::resolve(const core_api::RemoteLinkRecord& link) {
  const auto candidates =
      candidates_ ? candidates_(link.ref_and_path) : std::vector<core_api::RefCandidate>{};
  if (candidates.size() == 1) {
    auto commit = commit_of(candidates[0].git_ref);
    if (!commit) return std::unexpected(commit.error());
    return ResolvedLink{candidates[0].git_ref, commit->sha, candidates[0].path, commit->date};
  }
  if (!candidates.empty()) {
    auto chosen = forge::ref_resolution::resolve(
        candidates, [this](const std::string& ref) { return commit_of(ref); },
        [this](const std::string& prefix) { return refs_starting_with(prefix); });
    if (!chosen) return std::unexpected(chosen.error());
    if (!*chosen) {
      const bool no_token = !http_.tokens || !http_.tokens(http_.token_host);
      return std::unexpected(ForgeError::not_found(no_token));
    }
    const auto& [candidate, commit] = **chosen;
    return ResolvedLink{candidate.git_ref, commit.sha, candidate.path, commit.date};
  }
  auto branch = default_branch();
  if (!branch) return std::unexpected(branch.error());
  if (!*branch) return std::unexpected(ForgeError::not_found(false));
  auto commit = commit_of(**branch);
  if (!commit) return std::unexpected(commit.error());
  return ResolvedLink{**branch, commit->sha, "", commit->date};
}

std::string RestForge::web_url(const std::string& commit, const std::string& path) {
  const std::string name = encode_segment(commit);
  if (path.empty()) return web_root() + "/tree/" + name;
  return web_root() + "/blob/" + name + "/" + forge::encode_path(path);
}

ForgeResult<std::vector<ForgeHistoryEntry>> RestForge::history(const std::string& path,
                                                               const std::string& from,
                                                               std::optional<Instant> until,
                                                               std::int64_t limit) {
  const std::int64_t wanted = std::max<std::int64_t>(limit, 0);
  const std::int64_t per_page = std::clamp<std::int64_t>(limit, 1, 100);
  std::vector<ForgeHistoryEntry> entries;
  auto read = fetch_pages(
      history_endpoint(path, from, until, per_page), 5,
      [&] { return static_cast<std::int64_t>(entries.size()) >= wanted; },
      [&](std::string_view body) { return read_history(body, entries); });
  if (!read) return std::unexpected(read.error());
  if (static_cast<std::int64_t>(entries.size()) > wanted)
    entries.resize(static_cast<std::size_t>(wanted));
  return entries;
}

ForgeResult<std::vector<ForgeHistoryEntry>> RestForge::history_page(const std::string& path,
                                                                    const std::string& from,
                                                                    std::optional<Instant> until,
                                                                    std::int64_t page) {
  auto endpoint = history_endpoint(path, from, until, 100);
  endpoint.query.insert(endpoint.query.begin(), "page=" + std::to_string(page));
  std::vector<ForgeHistoryEntry> entries;
  auto got = fetch(endpoint, [&](std::string_view body) { return read_history(body, entries); });
  if (!got) return std::unexpected(got.error());
  return entries;
}

ForgeResult<ForgeBranchList> RestForge::branches() {
  auto branch = default_branch();
  if (!branch) return std::unexpected(branch.error());
  ForgeBranchList list;
  list.default_branch = *branch;
  auto read = fetch_pages(
      branches_endpoint(100), 2, [] { return false; },
      [&](std::string_view body) { return read_names(body, list.names); });
  if (!read) return std::unexpected(read.error());
  return list;
}

}  // namespace quarnel::app::forge_clients
