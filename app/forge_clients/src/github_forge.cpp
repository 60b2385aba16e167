/*
 * Answers the forge interface for one GitHub project over its REST API. The methods build a URL
 * with `api`, send it through `json` for a single answer or `link_pages` for a paged one, and hand
 * the body to a reader that fills a local record; a reader's false becomes an unexpected_response
 * error. File contents are the exception, as `file` returns the raw body. `tree` first asks for
 * the whole tree at once and turns to `walk`, one request per folder, when GitHub cuts that answer
 * short.
 */
#include "quarnel/app/github_forge.hpp"

#include <deque>

#include "github_records.hpp"

namespace quarnel::app::forge_clients {
namespace {

using K = ForgeError::Kind;
constexpr const char* accept_json = "application/vnd.github+json";

ForgeError unexpected_answer() { return ForgeError::of(K::unexpected_response); }

}  // namespace

GitHubForge::GitHubForge(std::string project, forge::ForgeHttp http, forge::Endpoints endpoints,
                         RefCandidates candidates)
    : RestForge(std::move(http), std::move(candidates)),
      project_(std::move(project)),
      endpoints_(std::move(endpoints)) {}

// `path` is appended as it stands, so callers encode their own parts; an empty one addresses the
// repository itself, as `default_branch` does.
std::string GitHubForge::api(std::string_view path) const {
  return "https://" + endpoints_.github_api + "/repos/" + forge::encode_path(project_) +
         std::string(path);
}

std::string GitHubForge::url(const ForgeEndpoint& endpoint) const {
  std::string out = api(endpoint.path);
  for (std::size_t i = 0; i < endpoint.query.size(); ++i)
    out += (i == 0 ? "?" : "&") + endpoint.query[i];
  return out;
}

// A failed read may leave the caller's record half filled, so callers return the error and drop
// the record.
ForgeResult<void> GitHubForge::json(const std::string& url, const PageReader& read) const {
  auto got = http_.get(url, accept_json, forge::RequestKind::api, forge::max_api_bytes);
  if (!got) return std::unexpected(got.error());
  if (!read(got->body)) return std::unexpected(unexpected_answer());
  return {};
}

// Follows GitHub's next links. True means it stopped early, at the page limit or because `done`
// said so; false means no further link was there to follow. With a limit of 2, a listing of
// exactly two pages gives false and one of three gives true.
ForgeResult<bool> GitHubForge::link_pages(const std::string& first, int max_pages,
                                          const std::function<bool()>& done,
                                          const PageReader& read) {
  if (max_pages <= 0 || (done && done())) return true;
  std::string next = first;
  int pages = 0;
  while (true) {
    if (http_.cancel.is_cancelled()) return std::unexpected(cancelled());
    auto got = http_.get(next, accept_json, forge::RequestKind::api, forge::max_api_bytes);
    if (!got) return std::unexpected(got.error());
    if (!read(got->body)) return std::unexpected(unexpected_answer());
    std::optional<std::string> link = forge::next_link(got->response);
    // A next link is followed only to the configured API host, since the request may carry the
    // token. Without `hosts` the authority is unknown, so the link is dropped too.
    if (link) {
      const auto authority = http_.hosts ? http_.hosts->authority(*link) : std::nullopt;
      if (authority != endpoints_.github_api) link.reset();
    }
    // Comes before the limit check, so a last page that also reaches the limit doesn't count as
    // cut short.
    if (!link) return false;
    ++pages;
    if ((done && done()) || pages == max_pages) return true;
    next = std::move(*link);
  }
}

ForgeResult<void> GitHubForge::fetch(const ForgeEndpoint& endpoint, const PageReader& read) {
  return json(url(endpoint), read);
}

ForgeResult<bool> GitHubForge::fetch_pages(const ForgeEndpoint& endpoint, int max_pages,
                                           const std::function<bool()>& done,
                                           const PageReader& read) {
  return link_pages(url(endpoint), max_pages, done, read);
}

bool GitHubForge::read_history(std::string_view body, std::vector<ForgeHistoryEntry>& out) const {
  return read_github_history(body, out);
}

ForgeEndpoint GitHubForge::history_endpoint(const std::string& path, const std::string& commit,
                                            std::optional<Instant> until,
                                            std::int64_t per_page) const {
  ForgeEndpoint e{"/commits",
                  {"sha=" + encode_query_value(commit), "path=" + encode_query_value(path),
                   "per_page=" + std::to_string(per_page)}};
  if (until) e.query.push_back("until=" + encode_query_value(format_forge_date(*until)));
  return e;
}

ForgeEndpoint GitHubForge::branches_endpoint(std::int64_t per_page) const {
  return {"/branches", {"per_page=" + std::to_string(per_page)}};
}

std::string GitHubForge::web_root() const {
  return "https://" + endpoints_.github_web + "/" + forge::encode_path(project_);
}

// Collects short ref names: with `refs/heads/` stripped, `refs/heads/feature/x` becomes
// `feature/x`. Refs without that prefix are passed over.
ForgeResult<std::set<std::string>> GitHubForge::names(const std::string& url,
                                                      std::string_view strip) {
  std::set<std::string> out;
  std::vector<std::string> refs;
  auto read = link_pages(url, 100, {}, [&](std::string_view body) {
    // `read_refs` appends, so the buffer is emptied for each page.
    refs.clear();
    if (!github::read_refs(body, refs)) return false;
    for (auto& r : refs)
      if (r.starts_with(strip)) out.insert(r.substr(strip.size()));
    return true;
  });
  if (!read) return std::unexpected(read.error());
  return out;
}

ForgeResult<std::set<std::string>> GitHubForge::refs_starting_with(const std::string& prefix) {
  auto heads = names(api("/git/matching-refs/heads/" + encode_segment(prefix)), "refs/heads/");
  if (!heads) return heads;
  auto tags = names(api("/git/matching-refs/tags/" + encode_segment(prefix)), "refs/tags/");
  if (!tags) return tags;
  // A name that is both a branch and a tag stays in the set once.
  heads->merge(*tags);
  return heads;
}

ForgeResult<ForgeCommit> GitHubForge::commit_of(const std::string& ref) {
  ForgeCommit commit;
  auto got = json(api("/commits/" + encode_segment(ref)),
                  [&](std::string_view body) { return github::read_commit(body, commit); });
  if (!got) return std::unexpected(got.error());
  return commit;
}

ForgeResult<std::optional<std::string>> GitHubForge::default_branch() {
  // An answer without the field is no error: the branch is then left unset.
  std::optional<std::string> branch;
  auto got = json(api(""), [&](std::string_view body) { return github::read_repo(body, branch); });
  if (!got) return std::unexpected(got.error());
  return branch;
}

ForgeResult<std::string> GitHubForge::who_am_i() {
  // Without a token there is no account to ask about, so this fails before any request.
  if (!http_.tokens || !http_.tokens(http_.token_host))
    return std::unexpected(ForgeError::with_host(K::unauthorized, endpoints_.github_web));
  std::string login;
  auto got = json("https://" + endpoints_.github_api + "/user",
                  [&](std::string_view body) { return github::read_user(body, login); });
  if (!got) return std::unexpected(got.error());
  return login;
}

ForgeResult<std::vector<std::string>> GitHubForge::installation_owners() {
  std::vector<std::string> owners;
  auto got = json("https://" + endpoints_.github_api + "/user/installations?per_page=100",
                  [&](std::string_view body) { return github::read_installations(body, owners); });
  if (!got) return std::unexpected(got.error());
  return owners;
}

ForgeResult<std::optional<std::vector<std::string>>> GitHubForge::app_installations() {
  auto owners = installation_owners();
  if (!owners) return std::unexpected(owners.error());
  return std::optional(std::move(*owners));
}

ForgeResult<std::string> GitHubForge::merge_base(const std::string& of, const std::string& and_) {
  std::string sha;
  // The comparison carries the merge base whatever the page size, so one commit per page keeps the
  // answer small.
  auto got =
      json(api("/compare/" + encode_segment(and_) + "..." + encode_segment(of) + "?per_page=1"),
           [&](std::string_view body) { return github::read_merge_base(body, sha); });
  if (!got) return std::unexpected(got.error());
  return sha;
}

// --- trees and files ---

namespace {

// Folders and submodules have other types than blob, and mode 120000 is git's mark for a symbolic
// link.
bool kept(const GitHubTree::Item& item, std::string_view full_path) {
  return item.type == "blob" && item.mode != "120000" && !full_path.empty();
}

}  // namespace

ForgeResult<ForgeListing> GitHubForge::tree(const std::string& commit, const std::string& folder) {
  // The trailing slash keeps `doc` from matching `docs/a.md`; for the root the prefix is empty and
  // matches all paths.
  const std::string prefix = folder.empty() ? "" : folder + "/";
  GitHubTree answer;
  auto got = json(api("/git/trees/" + encode_segment(commit) + "?recursive=1"),
                  [&](std::string_view body) { return read_github_tree(body, answer); });
  if (!got) return std::unexpected(got.error());
  if (answer.truncated) return walk(commit, folder);
  ForgeListing listing;
  for (auto& item : answer.tree)
    if (item.path.starts_with(prefix) && kept(item, item.path))
      listing.entries.push_back({std::move(item.path), std::move(item.sha), item.size});
  return listing;
}

// One level only, with paths relative to that tree. `walk` passes a commit id first and tree ids
// after that.
ForgeResult<GitHubTree> GitHubForge::tree_answer(const std::string& sha) {
  GitHubTree answer;
  auto got = json(api("/git/trees/" + encode_segment(sha)),
                  [&](std::string_view body) { return read_github_tree(body, answer); });
  if (!got) return std::unexpected(got.error());
  return answer;
}

// Lists a folder without the recursive answer: one request per path part to go down to it, then
// its subfolders breadth first. Running into a limit gives a truncated listing, while an error or
// a cancel gives no listing at all.
ForgeResult<ForgeListing> GitHubForge::walk(const std::string& commit, const std::string& folder) {
  std::vector<std::string> parts;
  // Splits at slashes and skips empty parts: `a//b` gives `a` and `b`. After the last part `at`
  // lies past the folder's size, which ends the loop; the empty folder gives no parts.
  for (std::size_t at = 0; at <= folder.size();) {
    const std::size_t slash = std::min(folder.find('/', at), folder.size());
    if (slash > at) parts.push_back(folder.substr(at, slash - at));
    at = slash + 1;
  }
  // The descent counts against the request bound: a folder this deep is never reached.
  if (static_cast<std::int64_t>(parts.size()) >= walk_limits.requests)
    return ForgeListing{{}, true};
  std::string current = commit;
  for (const auto& part : parts) {
    if (http_.cancel.is_cancelled()) return std::unexpected(cancelled());
    auto answer = tree_answer(current);
    if (!answer) return std::unexpected(answer.error());
    const GitHubTree::Item* found = nullptr;
    for (const auto& item : answer->tree)
      if (item.path == part && item.type == "tree") {
        found = &item;
        break;
      }
    if (!found) return std::unexpected(ForgeError::not_found(false));
    // Copied, as `found` points into `answer`, which ends with this round.
    current = found->sha;
  }
  // A folder still to list: its tree id, its full path from the repository root with a trailing
  // slash, and its depth below the folder asked for.
  struct Pending {
    std::string sha;
    std::string prefix;
    int depth = 0;
  };
  std::deque<Pending> queue;
  queue.push_back({current, folder.empty() ? "" : folder + "/", 0});
  // The way down has already used one request per part.
  std::int64_t requests = static_cast<std::int64_t>(parts.size());
  std::int64_t items = 0;
  ForgeListing listing;
  while (!queue.empty()) {
    // Checked before each request, so the last tree taken in may push `items` past the limit.
    // Folders and skipped items count as well. The listing is marked because the queue still holds
    // work.
    if (items >= walk_limits.entries || requests >= walk_limits.requests) {
      listing.truncated = true;
      break;
    }
    if (http_.cancel.is_cancelled()) return std::unexpected(cancelled());
    Pending next = std::move(queue.front());
    queue.pop_front();
    auto answer = tree_answer(next.sha);
    if (!answer) return std::unexpected(answer.error());
    ++requests;
    items += static_cast<std::int64_t>(answer->tree.size());
    for (auto& item : answer->tree) {
      if (item.type == "tree") {
        // With a depth limit of 3, folders at depth 0, 1 and 2 are listed; one at depth 3 is left
        // out and marks the listing, while the rest goes on.
        if (next.depth + 1 < walk_limits.depth)
          queue.push_back({std::move(item.sha), next.prefix + item.path + "/", next.depth + 1});
        else
          listing.truncated = true;
        continue;
      }
      std::string full = next.prefix + item.path;
      if (kept(item, full))
        listing.entries.push_back({std::move(full), std::move(item.sha), item.size});
    }
  }
  return listing;
}

ForgeResult<std::vector<TreeEntry>> GitHubForge::files(const std::string& commit,
                                                       const std::string& folder) {
  std::string path = "/contents";
  if (!folder.empty()) path += "/" + forge::encode_path(folder);
  path += "?ref=" + encode_query_value(commit);
  std::vector<github::ContentsItem> items;
  auto got =
      json(api(path), [&](std::string_view body) { return github::read_contents(body, items); });
  if (!got) return std::unexpected(got.error());
  std::vector<TreeEntry> out;
  // Direct children only, compared by full path from the root; folders and other types are
  // dropped.
  for (auto& item : items)
    if (item.type == "file" && forge::direct_parent(item.path) == folder)
      out.push_back({std::move(item.path), std::move(item.sha), item.size});
  return out;
}

ForgeResult<std::string> GitHubForge::file(const std::string& commit, const std::string& path) {
  // With a token the file comes from the API, where the raw media type yields the bytes instead of
  // JSON with encoded content. Without one it comes from the raw host, which needs no sign-in for
  // public projects.
  const bool token = http_.tokens && http_.tokens(http_.token_host);
  std::string url;
  std::string accept;
  if (token) {
    url = api("/contents/" + forge::encode_path(path) + "?ref=" + encode_query_value(commit));
    accept = "application/vnd.github.raw+json";
  } else {
    url = "https://" + endpoints_.github_raw + "/" + forge::encode_path(project_) + "/" +
          encode_segment(commit) + "/" + forge::encode_path(path);
    accept = "*/*";
  }
  auto got = http_.get(url, accept, forge::RequestKind::download, forge::max_file_bytes);
  if (!got) return std::unexpected(got.error());
  return std::move(got->body);
}

// --- pull requests and comparisons ---

ForgeResult<ForgeRequest> GitHubForge::request(std::int64_t number) {
  github::Pull pull;
  auto got = json(api("/pulls/" + std::to_string(number)),
                  [&](std::string_view body) { return github::read_pull(body, pull); });
  if (!got) return std::unexpected(got.error());
  std::vector<ForgeChangedFile> files;
  // At most 30 pages of 100, so 3000 files; `capped` is true when a further page was left.
  auto capped = link_pages(api("/pulls/" + std::to_string(number) + "/files?per_page=100"), 30, {},
                           [&](std::string_view body) { return read_github_files(body, files); });
  if (!capped) return std::unexpected(capped.error());
  // `merged` is tested first, because GitHub reports a merged pull request as closed.
  const auto state = pull.merged            ? ForgeRequest::State::merged
                     : pull.state == "open" ? ForgeRequest::State::open
                                            : ForgeRequest::State::closed;
  // GitHub logins ignore case, so `Acme` and `acme` must compare as one owner.
  auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  // The label names the owner when the branch comes from elsewhere: `fix` from a fork by `other`
  // shows as `other:fix`, from the same owner as `fix`. With the head repository gone, the branch
  // name stands alone.
  std::string label = pull.head.ref;
  if (pull.head.has_repo && (!pull.base.has_repo || lower(pull.head.owner.value_or("")) !=
                                                        lower(pull.base.owner.value_or(""))))
    label = pull.head.owner.value_or("") + ":" + pull.head.ref;
  // Without a merge base the base end's commit stands in, so this lookup can't fail the request.
  auto base = merge_base(pull.head.sha, pull.base.sha);
  std::string merge = base ? std::move(*base) : pull.base.sha;
  return ForgeRequest::make(pull.number, pull.title, state, pull.user.value_or(""), pull.base.ref,
                            pull.head.ref, label, pull.head.sha, std::move(merge), std::move(files),
                            *capped);
}

ForgeResult<std::optional<ForgeComparison>> GitHubForge::compare_files(const std::string& from,
                                                                       const std::string& to) {
  github::Comparison answer;
  auto got =
      json(api("/compare/" + encode_segment(from) + "..." + encode_segment(to) + "?per_page=100"),
           [&](std::string_view body) { return github::read_comparison(body, answer); });
  if (!got) {
    // Commits not found and oversized answers count as no comparison, an empty optional, not as
    // errors.
    if (got.error().kind == K::not_found || got.error().kind == K::too_large)
      return std::optional<ForgeComparison>{};
    return std::unexpected(got.error());
  }
  // Only a head straight on top of the base is reported; diverged, behind and identical give the
  // empty optional.
  if (answer.status != "ahead") return std::optional<ForgeComparison>{};
  ForgeComparison out;
  // `authors` has one entry per listed commit, so its size stands in when the total is absent.
  out.commits = answer.total_commits.value_or(static_cast<std::int64_t>(answer.authors.size()));
  out.authors = ForgeComparison::authors_of(answer.authors);
  // GitHub lists at most 300 files here, so a full list is taken as cut, even one of exactly 300.
  out.capped = answer.files.size() >= 300;
  out.files = std::move(answer.files);
  return std::optional(std::move(out));
}

ForgeResult<ReviewProgress> GitHubForge::progress(const std::string& from, const std::string& to) {
  if (from == to) return ReviewProgress{ReviewProgress::Kind::same, 0};
  github::Progress answer;
  auto got =
      json(api("/compare/" + encode_segment(from) + "..." + encode_segment(to) + "?per_page=1"),
           [&](std::string_view body) { return github::read_progress(body, answer); });
  if (!got) {
    // A commit that can't be found is taken as a sign of rewritten history.
    if (got.error().kind == K::not_found) return ReviewProgress{ReviewProgress::Kind::rewritten, 0};
    return std::unexpected(got.error());
  }
  if (answer.status == "identical") return ReviewProgress{ReviewProgress::Kind::same, 0};
  if (answer.status == "ahead")
    return ReviewProgress{ReviewProgress::Kind::ahead, answer.ahead_by.value_or(0)};
  // Behind or diverged: `to` does not build on `from`.
  return ReviewProgress{ReviewProgress::Kind::rewritten, 0};
}

}  // namespace quarnel::app::forge_clients
