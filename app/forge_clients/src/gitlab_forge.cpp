#include "quarnel/app/gitlab_forge.hpp"

#include "gitlab_records.hpp"
#include "quarnel/app/forge_hosts.hpp"

namespace quarnel::app::forge_clients {
namespace {

using K = ForgeError::Kind;
constexpr const char* accept_json = "application/json";

ForgeError unexpected_answer() { return ForgeError::of(K::unexpected_response); }

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += '&';
    out += item;
  }
  return out;
}

bool kept(const GitLabTreeItem& item) {
  return item.type == "blob" && item.mode != "120000" && !item.path.empty();
}

}  // namespace

GitLabForge::GitLabForge(std::string host, std::string project, forge::ForgeHttp http,
                         RefCandidates candidates)
    : RestForge(std::move(http), std::move(candidates)),
      host_(std::move(host)),
      project_(std::move(project)) {}

std::string GitLabForge::api(std::string_view path, std::string_view query) const {
  std::string out = "https://" + host_ + "/api/v4/projects/" + encode_segment(project_);
  out += path;
  if (!query.empty()) {
    out += '?';
    out += query;
  }
  return out;
}

ForgeResult<void> GitLabForge::json(const std::string& url, const PageReader& read) const {
  auto got = http_.get(url, accept_json, forge::RequestKind::api, forge::max_api_bytes);
  if (!got) return std::unexpected(got.error());
  if (!read(got->body)) return std::unexpected(unexpected_answer());
  return {};
}

ForgeResult<bool> GitLabForge::pages(const std::string& path, const std::vector<std::string>& query,
                                     int limit, const std::function<bool()>& done,
                                     const PageReader& read) {
  std::int64_t page = 1;
  for (int pass = 0; pass < limit; ++pass) {
    if (http_.cancel.is_cancelled()) return std::unexpected(cancelled());
    std::string q = joined(query);
    q += (q.empty() ? "page=" : "&page=") + std::to_string(page);
    auto got = http_.get(api(path, q), accept_json, forge::RequestKind::api, forge::max_api_bytes);
    if (!got) return std::unexpected(got.error());
    if (!read(got->body)) return std::unexpected(unexpected_answer());
    if (done && done()) return false;
    const std::string* header = got->response.header("x-next-page");
    const auto next = header ? next_page_number(*header, page) : std::nullopt;
    if (!next) return false;
    page = *next;
  }
  return true;
}

ForgeResult<void> GitLabForge::fetch(const ForgeEndpoint& endpoint, const PageReader& read) {
  return json(api(endpoint.path, joined(endpoint.query)), read);
}

ForgeResult<bool> GitLabForge::fetch_pages(const ForgeEndpoint& endpoint, int limit,
                                           const std::function<bool()>& done,
                                           const PageReader& read) {
  return pages(endpoint.path, endpoint.query, limit, done, read);
}

bool GitLabForge::read_history(std::string_view body, std::vector<ForgeHistoryEntry>& out) const {
  return read_gitlab_history(body, out);
}

ForgeEndpoint GitLabForge::history_endpoint(const std::string& path, const std::string& commit,
                                            std::optional<Instant> until,
                                            std::int64_t per_page) const {
  ForgeEndpoint e{"/repository/commits",
                  {"ref_name=" + encode_query_value(commit), "path=" + encode_query_value(path),
                   "per_page=" + std::to_string(per_page)}};
  if (until) e.query.push_back("until=" + encode_query_value(format_forge_date(*until)));
  return e;
}

ForgeEndpoint GitLabForge::branches_endpoint(std::int64_t per_page) const {
  return {"/repository/branches", {"per_page=" + std::to_string(per_page)}};
}

std::string GitLabForge::web_root() const {
  return "https://" + host_ + "/" + forge::encode_path(project_) + "/-";
}

ForgeResult<ForgeCommit> GitLabForge::commit_of(const std::string& ref) {
  ForgeCommit commit;
  auto got = json(api("/repository/commits/" + encode_segment(ref), ""),
                  [&](std::string_view body) { return gitlab::read_commit(body, commit); });
  if (!got) return std::unexpected(got.error());
  return commit;
}

ForgeResult<std::optional<std::string>> GitLabForge::default_branch() {
  std::optional<std::string> branch;
  auto got =
      json(api("", ""), [&](std::string_view body) { return gitlab::read_project(body, branch); });
  if (!got) return std::unexpected(got.error());
  return branch;
}

ForgeResult<std::string> GitLabForge::who_am_i() {
  if (!http_.tokens || !http_.tokens(http_.token_host))
    return std::unexpected(ForgeError::with_host(K::unauthorized, host_));
  std::string name;
  auto got = json("https://" + host_ + "/api/v4/user",
                  [&](std::string_view body) { return gitlab::read_user(body, name); });
  if (!got) return std::unexpected(got.error());
  return name;
}

ForgeResult<std::optional<std::vector<std::string>>> GitLabForge::app_installations() {
  return std::optional<std::vector<std::string>>{};
}

ForgeResult<std::string> GitLabForge::merge_base(const std::string& of, const std::string& and_) {
  std::string id;
  auto got = json(api("/repository/merge_base", "refs%5B%5D=" + encode_query_value(of) +
                                                    "&refs%5B%5D=" + encode_query_value(and_)),
                  [&](std::string_view body) { return gitlab::read_id(body, id); });
  if (!got) return std::unexpected(got.error());
  return id;
}

ForgeResult<std::set<std::string>> GitLabForge::names(const std::string& path,
                                                      const std::string& search) {
  std::set<std::string> out;
  std::vector<std::string> page;
  auto read = pages(path, {search, "per_page=100"}, max_pages, {}, [&](std::string_view body) {
    page.clear();
    if (!read_names(body, page)) return false;
    out.insert(page.begin(), page.end());
    return true;
  });
  if (!read) return std::unexpected(read.error());
  return out;
}

ForgeResult<std::set<std::string>> GitLabForge::refs_starting_with(const std::string& prefix) {
  const std::string search = "search=" + encode_query_value("^" + prefix);
  auto heads = names("/repository/branches", search);
  if (!heads) return heads;
  auto tags = names("/repository/tags", search);
  if (!tags) return tags;
  heads->merge(*tags);
  return heads;
}

ForgeResult<ForgeListing> GitLabForge::tree(const std::string& commit, const std::string& folder) {
  std::vector<std::string> query{"recursive=true", "ref=" + encode_query_value(commit),
                                 "per_page=100"};
  if (!folder.empty()) query.push_back("path=" + encode_query_value(folder));
  ForgeListing listing;
  std::vector<GitLabTreeItem> page;
  auto cut = pages("/repository/tree", query, max_pages, {}, [&](std::string_view body) {
    page.clear();
    if (!read_gitlab_tree(body, page)) return false;
    for (auto& item : page)
      if (kept(item)) listing.entries.push_back({std::move(item.path), std::move(item.id), {}});
    return true;
  });
  if (!cut) return std::unexpected(cut.error());
  listing.truncated = *cut;
  return listing;
}

ForgeResult<std::vector<TreeEntry>> GitLabForge::files(const std::string& commit,
                                                       const std::string& folder) {
  std::vector<std::string> query{"ref=" + encode_query_value(commit), "per_page=100"};
  if (!folder.empty()) query.push_back("path=" + encode_query_value(folder));
  std::vector<TreeEntry> out;
  std::vector<GitLabTreeItem> page;
  auto cut = pages("/repository/tree", query, max_pages, {}, [&](std::string_view body) {
    page.clear();
    if (!read_gitlab_tree(body, page)) return false;
    for (auto& item : page)
      if (item.type == "blob" && item.mode != "120000" && forge::direct_parent(item.path) == folder)
        out.push_back({std::move(item.path), std::move(item.id), {}});
    return true;
  });
  if (!cut) return std::unexpected(cut.error());
  return out;
}

ForgeResult<std::string> GitLabForge::file(const std::string& commit, const std::string& path) {
  auto got = http_.get(api("/repository/files/" + encode_segment(path) + "/raw",
                           "ref=" + encode_query_value(commit)),
                       "*/*", forge::RequestKind::download, forge::max_file_bytes);
  if (!got) return std::unexpected(got.error());
  return std::move(got->body);
}

ForgeResult<ForgeRequest> GitLabForge::request(std::int64_t number) {
  const std::string base = "/merge_requests/" + std::to_string(number);
  gitlab::MergeRequest mr;
  auto got = json(api(base, ""),
                  [&](std::string_view body) { return gitlab::read_merge_request(body, mr); });
  if (!got) return std::unexpected(got.error());
  std::vector<ForgeChangedFile> files;
  bool capped = false;
  auto listed = pages(base + "/diffs", {"per_page=100"}, 30, {},
                      [&](std::string_view body) { return read_gitlab_diffs(body, files); });
  if (listed) {
    capped = *listed;
  } else if (listed.error().kind == K::not_found) {
    files.clear();
    auto changes = json(api(base + "/changes", ""), [&](std::string_view body) {
      return gitlab::read_changes(body, files, capped);
    });
    if (!changes) return std::unexpected(changes.error());
  } else {
    return std::unexpected(listed.error());
  }
  std::string label = mr.source_branch;
  if (mr.source_project_id && mr.target_project_id &&
      *mr.source_project_id != *mr.target_project_id) {
    std::string path;
    auto source =
        json("https://" + host_ + "/api/v4/projects/" + std::to_string(*mr.source_project_id),
             [&](std::string_view body) { return gitlab::read_namespace_path(body, path); });
    if (source) {
      std::vector<std::string> parts;
      for (std::size_t at = 0; at <= path.size();) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at) parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
      }
      if (!parts.empty()) parts.pop_back();
      std::string space;
      for (const auto& p : parts) space += (space.empty() ? "" : "/") + p;
      if (!space.empty()) label = space + ":" + mr.source_branch;
    }
  }
  const auto state = mr.state == "opened"   ? ForgeRequest::State::open
                     : mr.state == "merged" ? ForgeRequest::State::merged
                                            : ForgeRequest::State::closed;
  std::string merge;
  if (mr.base_sha) {
    merge = *mr.base_sha;
  } else {
    auto asked = merge_base(mr.sha, mr.target_branch);
    if (!asked) return std::unexpected(asked.error());
    merge = std::move(*asked);
  }
  return ForgeRequest::make(mr.iid, mr.title, state, mr.author.value_or(""), mr.target_branch,
                            mr.source_branch, label, mr.sha, std::move(merge), std::move(files),
                            capped);
}

namespace {

bool no_comparison(const ForgeError& e) {
  return e.kind == K::not_found || e.kind == K::too_large ||
         (e.kind == K::server && e.status == 400);
}

}  // namespace

ForgeResult<std::optional<ForgeComparison>> GitLabForge::compare_files(const std::string& from,
                                                                       const std::string& to) {
  auto base = merge_base(from, to);
  if (!base) {
    if (no_comparison(base.error())) return std::optional<ForgeComparison>{};
    return std::unexpected(base.error());
  }
  if (*base != from) return std::optional<ForgeComparison>{};
  gitlab::Comparison answer;
  auto got = json(api("/repository/compare", "from=" + encode_query_value(from) + "&to=" +
                                                 encode_query_value(to) + "&straight=false"),
                  [&](std::string_view body) { return gitlab::read_comparison(body, answer); });
  if (!got) {
    if (no_comparison(got.error())) return std::optional<ForgeComparison>{};
    return std::unexpected(got.error());
  }
  ForgeComparison out;
  out.commits = static_cast<std::int64_t>(answer.authors.size());
  out.authors = ForgeComparison::authors_of(answer.authors);
  out.capped = answer.files.size() >= 3000;
  out.files = std::move(answer.files);
  return std::optional(std::move(out));
}

ForgeResult<ReviewProgress> GitLabForge::progress(const std::string& from, const std::string& to) {
  if (from == to) return ReviewProgress{ReviewProgress::Kind::same, 0};
  auto base = merge_base(from, to);
  if (!base) {
    const auto& e = base.error();
    if (e.kind == K::not_found || (e.kind == K::server && e.status == 400))
      return ReviewProgress{ReviewProgress::Kind::rewritten, 0};
    return std::unexpected(e);
  }
  if (*base != from) return ReviewProgress{ReviewProgress::Kind::rewritten, 0};
  std::int64_t count = 0;
  auto got = json(api("/repository/compare", "from=" + encode_query_value(from) + "&to=" +
                                                 encode_query_value(to) + "&straight=false"),
                  [&](std::string_view body) { return gitlab::read_commit_count(body, count); });
  if (!got) return std::unexpected(got.error());
  return ReviewProgress{ReviewProgress::Kind::ahead, count};
}

}  // namespace quarnel::app::forge_clients
