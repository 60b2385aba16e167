// The GitHub and GitLab clients against the local HTTPS server: GitHub's API, web and
// raw-content hosts on three of its ports, a GitLab server on the fourth. The answers are
// small fixtures written from the record tables; what was asked is read from the server's
// log.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "https_server.hpp"
#include "shell_run.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/forges.hpp"
#include "quarnel/app/github_forge.hpp"
#include "quarnel/app/gitlab_forge.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/real_core.hpp"
#include "quarnel/app/remote_accounts.hpp"
#include "quarnel/testing/scratch.hpp"

namespace quarnel::app::forge_clients {
namespace {

using forge::ForgeHttp;
using json = nlohmann::json;
using K = ForgeError::Kind;
using net::testing::HttpsServer;

// The core is built on first use and shared by the whole process, so the callbacks below can reach
// it without capturing anything or caring about its lifetime.
core_bindings::RealCore& core() {
  static core_bindings::RealCore c;
  return c;
}

RefCandidates candidates() {
  return [](const std::vector<std::string>& s) { return core().remote_ref_candidates(s); };
}

// Builds one fixture answer. A string body is sent as it stands, so "raw bytes" gets no JSON
// quotes, while any other value is dumped to its JSON text. Headers are kept as an array of name
// and value pairs, which stays an empty array when none are given.
json answer(json body, std::vector<std::pair<std::string, std::string>> headers = {},
            int status = 200) {
  json h = json::array();
  for (auto& [n, v] : headers) h.push_back({n, v});
  return {
      {"status", status}, {"headers", h}, {"body", body.is_string() ? body : json(body.dump())}};
}

// One server process serves the whole suite, while googletest makes a new fixture object for each
// test. The server's fixtures and log therefore have to be reset between tests, whereas token
// starts out empty by itself.
class Clients : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new HttpsServer("127.0.0.1", 4); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  // A fatal failure here keeps the test body from running. Port 3 is the last of the four, so
  // checking it shows that the server has opened them all. The endpoints are filled in before
  // hosts is built from them, as the ports are known only at run time.
  void SetUp() override {
    ASSERT_TRUE(server->running());
    ASSERT_NE(server->port(3), 0);
    server->reset();
    endpoints.github_api = authority(0);
    endpoints.github_web = authority(1);
    endpoints.github_raw = authority(2);
    hosts.emplace([](const std::string& h) { return core().normalize_host(h); }, endpoints);
  }
  std::string authority(std::size_t i) const {
    return "127.0.0.1:" + std::to_string(server->port(i));
  }
  // The returned value points into this fixture, through hosts and through the captured this, so a
  // client made from it must not outlive the test. The token callback reads token when it is
  // called, not when the client is made, and gives the same answer for whichever host is asked
  // about.
  ForgeHttp http(const std::string& api, const std::string& token_host) {
    ForgeHttp h;
    h.api_host = api;
    h.token_host = token_host;
    h.hosts = &*hosts;
    h.session.ca_file = server->ca_file();
    h.online = [] { return true; };
    h.tokens = [this](const std::string&) { return token; };
    return h;
  }
  GitHubForge github() {
    return GitHubForge("o/r", http(endpoints.github_api, endpoints.github_web), endpoints,
                       candidates());
  }
  // GitLab has one authority for both the API and the token, unlike GitHub with its separate API
  // and web hosts. The auth kind has to be set before h is moved into the client.
  GitLabForge gitlab(const std::string& project = "group/sub/name") {
    ForgeHttp h = http(authority(3), authority(3));
    h.auth = forge::ForgeAuth::private_token;
    return GitLabForge(authority(3), project, std::move(h), candidates());
  }
  // The assertion returns from this helper only. If the fixtures can't be loaded the test is
  // marked as failed but its body carries on, so later failures may merely follow from this one.
  void serve(const json& fixtures) { ASSERT_TRUE(server->serve(fixtures)); }
  // The request targets in order, and the hosts they went to.
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    const auto stats = server->stats();
    for (const auto& p : stats["paths"]) out.push_back(p.get<std::string>());
    return out;
  }
  // Each "auth" entry of the log is an array: the host asked at index 0, the request target at 1
  // and the credential sent at 2, which is empty for an anonymous request. The tests below read
  // the other two by index.
  std::vector<std::string> hosts_asked() const {
    std::vector<std::string> out;
    const auto stats = server->stats();
    for (const auto& a : stats["auth"]) out.push_back(a[0].get<std::string>());
    return out;
  }

  static HttpsServer* server;
  forge::Endpoints endpoints;
  // Optional because it can be built only in SetUp, once the ports are known. The clients hold a
  // pointer to the value inside, so it must not be emplaced again while one is in use.
  std::optional<forge::ForgeHost> hosts;
  // No value means an anonymous client.
  std::optional<std::string> token;
};
HttpsServer* Clients::server = nullptr;

// The kind follows from the segments: none gives a link to the repository, any gives a tree link
// whose ref and path are still joined. The host is left at its default, so tests that go through
// Forges::make set it themselves.
core_api::RemoteLinkRecord link_to(core_api::RemoteForge forge, std::string project,
                                   std::vector<std::string> segments) {
  core_api::RemoteLinkRecord l;
  l.forge = forge;
  l.project = std::move(project);
  l.ref_and_path = std::move(segments);
  l.kind = l.ref_and_path.empty() ? core_api::RemoteLinkKind::repo : core_api::RemoteLinkKind::tree;
  return l;
}

// The date sits two levels down, under commit and committer. Answers that carry only a sha leave
// the resolved link without a committed time, as the release branch below shows.
const char* const commit_c1 =
    R"({"sha":"c1","commit":{"committer":{"date":"2024-05-01T12:00:00Z"}}})";

// --- GitHub ---

TEST_F(Clients, github_resolves_links) {
  // Targets are written in escaped form: the slash in the branch release/1.0 becomes %2F, so the
  // whole name stays one part of the URL path.
  serve({{"/repos/o/r", answer(json{{"default_branch", "main"}})},
         {"/repos/o/r/commits/main", answer(json::parse(commit_c1))},
         {"/repos/o/r/commits/release%2F1.0", answer(json{{"sha", "c2"}})},
         {"/repos/o/r/git/matching-refs/heads/a", answer(json::array())},
         {"/repos/o/r/git/matching-refs/tags/a", answer(json::array())}});
  auto gh = github();
  // A link without segments needs two requests in this order: the project names its default
  // branch, then that branch gives the commit.
  const auto repo = gh.resolve(link_to(core_api::RemoteForge::github, "o/r", {}));
  ASSERT_TRUE(repo) << repo.error().message();
  EXPECT_EQ(repo->ref, "main");
  EXPECT_EQ(repo->commit, "c1");
  EXPECT_EQ(repo->path, "");
  EXPECT_TRUE(repo->committed.has_value());
  EXPECT_EQ(paths(), (std::vector<std::string>{"/repos/o/r", "/repos/o/r/commits/main"}));

  server->reset();
  serve({{"/repos/o/r/commits/release%2F1.0", answer(json{{"sha", "c2"}})}});
  // A single segment can only be a ref, so no branch or tag listing is asked for and the commit is
  // read directly. The exact list of paths proves it.
  const auto one = gh.resolve(link_to(core_api::RemoteForge::github, "o/r", {"release/1.0"}));
  ASSERT_TRUE(one) << one.error().message();
  EXPECT_EQ(one->commit, "c2");
  EXPECT_FALSE(one->committed.has_value());
  EXPECT_EQ(paths(), (std::vector<std::string>{"/repos/o/r/commits/release%2F1.0"}));

  // No candidate matches: the sign-in hint only without a token.
  server->reset();
  serve({{"/repos/o/r/git/matching-refs/heads/a", answer(json::array())},
         {"/repos/o/r/git/matching-refs/tags/a", answer(json::array())}});
  // With two segments the split between ref and path is open, so the branches and tags starting
  // with "a" are looked up first. Both lists are empty here, which leaves no ref to resolve.
  const auto none = gh.resolve(link_to(core_api::RemoteForge::github, "o/r", {"a", "b"}));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), ForgeError::not_found(true));
  // The log and fixtures stay as they were. Only the token changes, so the difference in the hint
  // can come from nothing else.
  token = "t";
  const auto signed_in =
      github().resolve(link_to(core_api::RemoteForge::github, "o/r", {"a", "b"}));
  ASSERT_FALSE(signed_in);
  EXPECT_FALSE(signed_in.error().sign_in_hint);

  server->reset();
  // A null default branch is read as a project without one and reported as not found, not as a
  // malformed answer. The token set above is still in place, so no hint is expected.
  serve({{"/repos/o/r", answer(json{{"default_branch", nullptr}})}});
  const auto empty = github().resolve(link_to(core_api::RemoteForge::github, "o/r", {}));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), ForgeError::not_found(false));
}

TEST_F(Clients, github_history_pages_within_their_limit) {
  // The slash in the path is escaped too, since it is a query value here. Without a time there is
  // no "until" parameter at all, not an empty one.
  EXPECT_EQ(github().history_endpoint("docs/a b.md", "main", std::nullopt, 30),
            (ForgeEndpoint{"/commits", {"sha=main", "path=docs%2Fa%20b.md", "per_page=30"}}));
  // Characters with a meaning in a query must be escaped inside the file name; a bare & or # would
  // end the path value early. The time is written in UTC with a trailing Z.
  EXPECT_EQ(
      github()
          .history_endpoint(
              "a&=+#?;%.md", "main",
              std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours{12}, 1)
          .query,
      (std::vector<std::string>{"sha=main", "path=a%26%3D%2B%23%3F%3B%25.md", "per_page=1",
                                "until=2024-05-01T12:00:00Z"}));
  // The number of commits asked for, and what it should lead to: the requests made and the entries
  // returned.
  struct Case {
    std::int64_t limit;
    std::size_t requests;
    std::size_t entries;
  };
  // Pages hold at most 100 entries. A limit of 250 takes three pages, 300 entries, cut to 250. A
  // limit of 1000 stops after five pages with 500. A limit of 1 makes one request although a next
  // page is announced.
  for (const Case c : {Case{1, 1, 1}, Case{250, 3, 250}, Case{1000, 5, 500}}) {
    server->reset();
    // Has to equal the page size the client asks for, because it is part of the first page's
    // target; another value would leave that request without a fixture.
    const std::int64_t per = std::clamp<std::int64_t>(c.limit, 1, 100);
    json fixtures;
    // Six pages are served although no case may read more than five, so the stop at five is the
    // client's own bound and not the end of the data.
    for (int page = 1; page <= 6; ++page) {
      json items = json::array();
      for (std::int64_t i = 0; i < per; ++i)
        items.push_back({{"sha", std::to_string(page) + "-" + std::to_string(i)},
                         {"commit", {{"message", "m"}}}});
      // Only the first target is built by the client. The later ones leave out sha, path and
      // per_page, so they are reached only if the client follows the Link header as given.
      const std::string target =
          page == 1 ? "/repos/o/r/commits?sha=main&path=a.md&per_page=" + std::to_string(per)
                    : "/repos/o/r/commits?page=" + std::to_string(page);
      // Every page announces another, the last one included, so the listing never ends by itself.
      const std::string next = "<https://" + endpoints.github_api +
                               "/repos/o/r/commits?page=" + std::to_string(page + 1) +
                               ">; rel=\"next\"";
      fixtures[target] = answer(items, {{"Link", next}});
    }
    serve(fixtures);
    const auto got = github().history("a.md", "main", std::nullopt, c.limit);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(got->size(), c.entries) << c.limit;
    EXPECT_EQ(paths().size(), c.requests) << c.limit;
  }

  // A next link to another host ends the listing without a request there.
  server->reset();
  serve({{"/repos/o/r/branches?per_page=100",
          answer(json::array({{{"name", "main"}}}),
                 {{"Link", "<https://" + endpoints.github_web +
                               "/repos/o/r/branches?page=2>; rel=\"next\""}})},
         {"/repos/o/r", answer(json{{"default_branch", "main"}})}});
  // The web host is another port of the same server, so a request that did follow the link would
  // show up in the log and fail the check on hosts below.
  const auto branches = github().branches();
  ASSERT_TRUE(branches) << branches.error().message();
  EXPECT_EQ(branches->names, std::vector<std::string>{"main"});
  for (const auto& h : hosts_asked()) EXPECT_EQ(h, endpoints.github_api);
}

// One entry of a Git tree as the API lists it. Only blobs get a size, always 5, which is why the
// expected entries below end in 5. The default mode is that of a regular file.
json tree_item(const std::string& path, const std::string& type, const std::string& sha,
               const std::string& mode = "100644") {
  json item{{"path", path}, {"mode", mode}, {"type", type}, {"sha", sha}};
  if (type == "blob") item["size"] = 5;
  return item;
}

TEST_F(Clients, github_tree_lists_kept_files_below_the_folder) {
  // Only docs/a/b/c.md may remain. The folder docs is not a file, docs2/a.md shares the letters
  // but is not below docs/, docs/link.md has the mode of a symbolic link, and docs/module is a
  // submodule.
  serve({{"/repos/o/r/git/trees/c1?recursive=1",
          answer(json{
              {"tree",
               {tree_item("docs", "tree", "t1", "040000"), tree_item("docs/a/b/c.md", "blob", "b1"),
                tree_item("docs2/a.md", "blob", "b2"),
                tree_item("docs/link.md", "blob", "b3", "120000"),
                tree_item("docs/module", "commit", "s1", "160000")}}})}});
  const auto got = github().tree("c1", "docs");
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->entries, (std::vector<TreeEntry>{{"docs/a/b/c.md", "b1", 5}}));
  EXPECT_FALSE(got->truncated);
}

TEST_F(Clients, github_walks_a_truncated_tree_within_its_bounds) {
  // Marks the recursive listing as incomplete, which makes the client read folder by folder. Its
  // own list is empty, so whatever entries the tests get must come from that walk.
  const json truncated{{"tree", json::array()}, {"truncated", true}};
  // Descent to a/b: one request per part, then the folder itself.
  serve({{"/repos/o/r/git/trees/c1?recursive=1", answer(truncated)},
         {"/repos/o/r/git/trees/c1", answer(json{{"tree", {tree_item("a", "tree", "A")}}})},
         {"/repos/o/r/git/trees/A",
          answer(json{{"tree", {tree_item("b", "tree", "B"), tree_item("f", "blob", "F")}}})},
         {"/repos/o/r/git/trees/B", answer(json{{"tree", {tree_item("x.md", "blob", "X")}}})}});
  // The four requests are the recursive listing, the root c1, folder A and folder B. The trees
  // name their items relative to themselves, so x.md has to get the prefix a/b back.
  auto walked = github().tree("c1", "a/b");
  ASSERT_TRUE(walked) << walked.error().message();
  EXPECT_EQ(walked->entries, (std::vector<TreeEntry>{{"a/b/x.md", "X", 5}}));
  EXPECT_EQ(paths().size(), 4u);
  // The descent finds f in folder A, but as a blob. A file can't be walked as a folder, so the
  // answer is not found instead of an empty list.
  const auto file = github().tree("c1", "a/f");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), ForgeError::not_found(false));

  // A chain of folders: depth 7 is read, depth 8 is not.
  server->reset();
  json chain{{"/repos/o/r/git/trees/c1?recursive=1", answer(truncated)}};
  // Each level holds one file and one subfolder. The root is depth 0, so depths 0 to 7 give eight
  // files, the last of them under seven folders. Depth 8 is served too, which shows that the
  // client chose to stop there.
  for (int d = 0; d <= 8; ++d)
    chain["/repos/o/r/git/trees/" + (d == 0 ? std::string("c1") : "t" + std::to_string(d))] =
        answer(json{{"tree",
                     {tree_item("f.md", "blob", "f" + std::to_string(d)),
                      tree_item("d", "tree", "t" + std::to_string(d + 1))}}});
  serve(chain);
  walked = github().tree("c1", "");
  ASSERT_TRUE(walked) << walked.error().message();
  // The unread folder at the bottom has to be reported, or callers would take the partial list for
  // the whole tree.
  EXPECT_TRUE(walked->truncated);
  ASSERT_EQ(walked->entries.size(), 8u);
  EXPECT_EQ(walked->entries.back().path, "d/d/d/d/d/d/d/f.md");

  // 250 subfolders: 200 requests in all.
  server->reset();
  json wide_root = json::array();
  json wide{{"/repos/o/r/git/trees/c1?recursive=1", answer(truncated)}};
  // Every subfolder has its own sha and its own answer, so each costs one request and none of them
  // can fail for lack of a fixture.
  for (int i = 0; i < 250; ++i) {
    wide_root.push_back(tree_item("s" + std::to_string(i), "tree", "w" + std::to_string(i)));
    wide["/repos/o/r/git/trees/w" + std::to_string(i)] =
        answer(json{{"tree", {tree_item("a.md", "blob", "x")}}});
  }
  wide["/repos/o/r/git/trees/c1"] = answer(json{{"tree", wide_root}});
  serve(wide);
  walked = github().tree("c1", "");
  ASSERT_TRUE(walked) << walked.error().message();
  EXPECT_TRUE(walked->truncated);
  EXPECT_EQ(paths().size(), 201u);  // the recursive listing, then 200 walk requests
  // The root uses one of the 200 walk requests. The other 199 each read one subfolder with a
  // single file in it, leaving 51 folders unread.
  EXPECT_EQ(walked->entries.size(), 199u);
}

TEST_F(Clients, github_files_and_bodies) {
  // Of the three items only docs/a.md is kept. The folder is dropped by its type, and
  // docs/sub/b.md is dropped although it is a file, because it lies deeper than docs itself.
  serve({{"/repos/o/r/contents/docs?ref=main",
          answer(json::array({{{"path", "docs/a.md"}, {"sha", "1"}, {"size", 3}, {"type", "file"}},
                              {{"path", "docs/sub"}, {"sha", "2"}, {"type", "dir"}},
                              {{"path", "docs/sub/b.md"}, {"sha", "3"}, {"type", "file"}}}))},
         {"/repos/o/r/contents/a.md?ref=main", answer(json{{"path", "a.md"}})},
         {"/o/r/feature%2Fx/docs/read%20me%23.md", answer("raw bytes")}});
  const auto files = github().files("main", "docs");
  ASSERT_TRUE(files) << files.error().message();
  EXPECT_EQ(*files, (std::vector<TreeEntry>{{"docs/a.md", "1", 3}}));
  // GitHub answers with an object, not an array, when the path is a file. The client reports that
  // as an unexpected response and does not turn it into a list of one.
  const auto object = github().files("main", "a.md");
  ASSERT_FALSE(object);
  EXPECT_EQ(object.error().kind, K::unexpected_response);

  server->reset();
  serve({{"/o/r/feature%2Fx/docs/read%20me%23.md", answer("raw bytes")}});
  // The ref's slash is escaped because the ref is one part of the URL, while the slashes of the
  // file path stay. An unescaped # would start a fragment and cut the name short.
  const auto body = github().file("feature/x", "docs/read me#.md");
  ASSERT_TRUE(body) << body.error().message();
  EXPECT_EQ(*body, "raw bytes");
  EXPECT_EQ(hosts_asked(), std::vector<std::string>{endpoints.github_raw});
}

TEST_F(Clients, github_pull_request_comparison_and_progress) {
  json fixtures;
  // Longer than the 80 characters a title may have: the first 80 are kept and an ellipsis is
  // added.
  const std::string title(100, 't');
  // A closed state with a null merged_at means closed without merging. A null user gives an empty
  // author, not a failure. The head label is put together from the head owner's login and the
  // branch.
  fixtures["/repos/o/r/pulls/7"] = answer(
      json{{"number", 7},
           {"title", title},
           {"state", "closed"},
           {"merged_at", nullptr},
           {"user", nullptr},
           {"base", {{"ref", "main"}, {"sha", "b1"}, {"repo", {{"owner", {{"login", "Org"}}}}}}},
           {"head", {{"ref", "fix"}, {"sha", "h1"}, {"repo", {{"owner", {{"login", "ann"}}}}}}}});
  // Thirty pages of 100 give the 3000 files the client accepts. A 31st page exists and is
  // announced, so files_capped must be true.
  for (int page = 1; page <= 31; ++page) {
    json files = json::array();
    // The first file of each page has the status "copied", which is reported as added; files[0]
    // below checks this.
    for (int i = 0; i < 100; ++i)
      files.push_back({{"filename", "f" + std::to_string(page) + "-" + std::to_string(i)},
                       {"status", i == 0 ? "copied" : "modified"}});
    const std::string target = page == 1 ? "/repos/o/r/pulls/7/files?per_page=100"
                                         : "/repos/o/r/pulls/7/files?page=" + std::to_string(page);
    fixtures[target] = answer(
        files, {{"Link", "<https://" + endpoints.github_api + "/repos/o/r/pulls/7/files?page=" +
                             std::to_string(page + 1) + ">; rel=\"next\""}});
  }
  // The merge base comes from comparing the two shas of the pull request, not its branch names.
  // One commit per page is enough, as only merge_base_commit is needed.
  fixtures["/repos/o/r/compare/b1...h1?per_page=1"] =
      answer(json{{"merge_base_commit", {{"sha", "m1"}}}});
  serve(fixtures);
  const auto pr = github().request(7);
  ASSERT_TRUE(pr) << pr.error().message();
  EXPECT_EQ(pr->files.size(), 3000u);
  EXPECT_TRUE(pr->files_capped);
  EXPECT_EQ(pr->files[0].status, ForgeChangedFile::Status::added);
  EXPECT_EQ(pr->title, std::string(80, 't') + "…");
  EXPECT_EQ(pr->state, ForgeRequest::State::closed);
  EXPECT_EQ(pr->head_label, "ann:fix");
  EXPECT_EQ(pr->merge_base, "m1");
  EXPECT_EQ(pr->author, "");

  server->reset();
  // Four commits by A, nobody, B and A count as four, but the authors are A and B: a null author
  // is skipped and a repeated one is listed once, in order of first appearance.
  serve(
      {{"/repos/o/r/compare/c0...c4?per_page=100",
        answer(json{
            {"status", "ahead"},
            {"commits",
             {{{"commit", {{"author", {{"name", "A"}}}}}},
              {{"commit", {{"author", nullptr}}}},
              {{"commit", {{"author", {{"name", "B"}}}}}},
              {{"commit", {{"author", {{"name", "A"}}}}}}}},
            {"files",
             {{{"filename", "n.md"}, {"status", "renamed"}, {"previous_filename", "o.md"}}}}})},
       {"/repos/o/r/compare/c0...c9?per_page=100", answer(json{{"status", "identical"}})},
       {"/repos/o/r/compare/old...c4?per_page=1", answer(json{{"message", "Not Found"}}, {}, 404)},
       {"/repos/o/r/compare/c0...c4?per_page=1", answer(json{{"status", "ahead"}})}});
  // There are two layers to check: the outer one holds an error, the inner one is empty when there
  // is nothing to compare, as for the identical pair below.
  const auto compared = github().compare_files("c0", "c4");
  ASSERT_TRUE(compared && *compared);
  EXPECT_EQ((*compared)->authors, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ((*compared)->commits, 4);
  EXPECT_EQ((*compared)->files[0].previous_path, "o.md");
  const auto identical = github().compare_files("c0", "c9");
  ASSERT_TRUE(identical);
  EXPECT_FALSE(identical->has_value());
  // A 404 for the old commit is not passed on as an error: the commit is gone from the history, so
  // the progress is rewritten. The ahead answer below names no number of commits, hence its count
  // of 0.
  EXPECT_EQ(github().progress("old", "c4"), (ReviewProgress{ReviewProgress::Kind::rewritten, 0}));
  EXPECT_EQ(github().progress("c0", "c4"), (ReviewProgress{ReviewProgress::Kind::ahead, 0}));
  // Taken before the call with two equal commits, which has to be answered without any request.
  const std::size_t asked = paths().size();
  EXPECT_EQ(github().progress("c4", "c4"), (ReviewProgress{ReviewProgress::Kind::same, 0}));
  EXPECT_EQ(paths().size(), asked);
}

// --- GitLab ---

TEST(GitLabNextPage, announcements_that_grow_only) {
  struct Case {
    std::string_view header;
    std::optional<std::int64_t> next;
  };
  // The current page is 1. Spaces, tabs and a plus sign around a number are accepted. A page that
  // is not above the current one gives no next, which keeps a listing from going round in circles,
  // and so does a number too large for 64 bits.
  for (const Case c :
       {Case{" 2 ", 2}, Case{"\t+3", 3}, Case{"abc", {}}, Case{"1", {}}, Case{"0", {}},
        Case{"", {}}, Case{"2.0", {}}, Case{"-5", {}}, Case{"99999999999999999999", {}}})
    EXPECT_EQ(next_page_number(c.header, 1), c.next) << c.header;
}

TEST_F(Clients, gitlab_project_base_tree_and_files) {
  // GitLab takes the whole project path as one part of the URL, so the slashes between the groups
  // and the name are escaped.
  const std::string base = "/api/v4/projects/group%2Fsub%2Fname";
  json fixtures{{base, answer(json{{"default_branch", "main"}})}};
  // Each page of 100 has one symbolic link that is dropped, so 100 pages give 9900 files. The last
  // page still announces page 101, which has no fixture and must not be asked for; the list is
  // marked as truncated instead.
  for (int page = 1; page <= 100; ++page) {
    json items = json::array();
    for (int i = 0; i < 100; ++i)
      items.push_back({{"id", "b"},
                       {"type", "blob"},
                       {"path", "docs/guide/" + std::to_string(i)},
                       {"mode", i == 0 ? "120000" : "100644"}});
    fixtures[base +
             "/repository/tree?recursive=true&ref=main&per_page=100&path=docs%2Fguide&page=" +
             std::to_string(page)] = answer(items, {{"x-next-page", std::to_string(page + 1)}});
  }
  fixtures[base + "/repository/files/docs%2Fread%20me.md/raw?ref=main"] = answer("body");
  serve(fixtures);
  auto gl = gitlab();
  const auto branch = gl.default_branch();
  ASSERT_TRUE(branch) << branch.error().message();
  EXPECT_EQ(*branch, std::optional<std::string>("main"));
  const auto listed = gl.tree("main", "docs/guide");
  ASSERT_TRUE(listed) << listed.error().message();
  EXPECT_TRUE(listed->truncated);
  EXPECT_EQ(listed->entries.size(), 9900u);
  // One request for the default branch and 100 for the pages. The first tree request is therefore
  // at index 1.
  const auto asked = paths();
  ASSERT_EQ(asked.size(), 101u);
  EXPECT_EQ(
      asked[1],
      base + "/repository/tree?recursive=true&ref=main&per_page=100&path=docs%2Fguide&page=1");
  const auto raw = gl.file("main", "docs/read me.md");
  ASSERT_TRUE(raw) << raw.error().message();
  EXPECT_EQ(*raw, "body");

  // A tree item without "mode" fails its page.
  server->reset();
  serve({{base + "/repository/tree?ref=main&per_page=100&page=1",
          answer(json::array({{{"id", "b"}, {"type", "blob"}, {"path", "a.md"}}}))}});
  // files uses the same endpoint as tree but without recursive=true, and the empty folder leaves
  // out the path parameter. The bad item is not skipped quietly, since the caller would then miss
  // a file without knowing.
  const auto bad = gl.files("main", "");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, K::unexpected_response);
}

// The target project is always 1, so a source project of 2 stands for a fork. Without a value the
// key is absent, not null. The base_sha in diff_refs is what the client reports as the merge base,
// so no comparison is needed.
json merge_request(const std::string& state, std::optional<int> source_project) {
  json mr{{"iid", 7},
          {"title", "Fix links"},
          {"state", state},
          {"author", {{"username", "ann"}}},
          {"target_branch", "main"},
          {"source_branch", "fix"},
          {"sha", "h1"},
          {"diff_refs", {{"base_sha", "m1"}}},
          {"target_project_id", 1}};
  if (source_project) mr["source_project_id"] = *source_project;
  return mr;
}

TEST_F(Clients, gitlab_merge_requests) {
  const std::string base = "/api/v4/projects/group%2Fsub%2Fname";
  // The diffs endpoint answers 404, which sends the client to the older changes endpoint. There
  // "overflow" marks the list as capped. The source project is read as well, because its path
  // without the last part, team/tools, goes before the branch in the label.
  serve({{base + "/merge_requests/7", answer(merge_request("locked", 2))},
         {base + "/merge_requests/7/diffs?per_page=100&page=1",
          answer(json{{"message", "404"}}, {}, 404)},
         {base + "/merge_requests/7/changes",
          answer(json{
              {"changes",
               {{{"old_path", "a"}, {"new_path", "b"}, {"new_file", true}, {"renamed_file", true}},
                {{"old_path", "gone"}, {"new_path", "gone"}, {"deleted_file", true}}}},
              {"overflow", true}})},
         {"/api/v4/projects/2", answer(json{{"path_with_namespace", "team/tools/widget"}})}});
  auto got = gitlab().request(7);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->state, ForgeRequest::State::closed);
  EXPECT_EQ(got->head_label, "team/tools:fix");
  EXPECT_TRUE(got->files_capped);
  // A file flagged as both new and renamed counts as added and keeps no previous path: the
  // new_file flag wins.
  EXPECT_EQ(got->files, (std::vector<ForgeChangedFile>{
                            {"b", std::nullopt, ForgeChangedFile::Status::added},
                            {"gone", std::nullopt, ForgeChangedFile::Status::removed}}));
  EXPECT_EQ(got->merge_base, "m1");

  // The source project unreadable: the plain branch; "iid" as a string fails.
  server->reset();
  json as_text = merge_request("opened", 2);
  as_text["iid"] = "7";
  serve({{base + "/merge_requests/7", answer(merge_request("opened", 2))},
         {base + "/merge_requests/8", answer(as_text)},
         {base + "/merge_requests/7/diffs?per_page=100&page=1", answer(json::array())}});
  // No fixture answers for project 2. That lookup only improves the label, so its failure must not
  // fail the whole request.
  got = gitlab().request(7);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->head_label, "fix");
  EXPECT_EQ(got->state, ForgeRequest::State::open);
  const auto text_iid = gitlab().request(8);
  ASSERT_FALSE(text_iid);
  EXPECT_EQ(text_iid.error().kind, K::unexpected_response);

  // 3,000 diffs over 30 pages with more announced: capped at 30 requests.
  server->reset();
  // Without a source project id there is no project to look up, which matters for the count of
  // requests at the end.
  json pages{{base + "/merge_requests/7", answer(merge_request("merged", std::nullopt))}};
  for (int page = 1; page <= 31; ++page) {
    json diffs = json::array();
    for (int i = 0; i < 100; ++i)
      diffs.push_back(
          {{"old_path", "f" + std::to_string(i)}, {"new_path", "f" + std::to_string(i)}});
    pages[base + "/merge_requests/7/diffs?per_page=100&page=" + std::to_string(page)] =
        answer(diffs, {{"x-next-page", std::to_string(page + 1)}});
  }
  serve(pages);
  got = gitlab().request(7);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->state, ForgeRequest::State::merged);
  EXPECT_EQ(got->files.size(), 3000u);
  EXPECT_TRUE(got->files_capped);
  // The merge request itself and 30 pages of diffs. Page 31 is served, so reading it would give
  // 32.
  EXPECT_EQ(paths().size(), 31u);
}

TEST_F(Clients, gitlab_comparisons_and_progress) {
  const std::string base = "/api/v4/projects/group%2Fsub%2Fname";
  // The escaped refs%5B%5D is GitLab's repeated refs[] parameter, holding the older and the newer
  // ref. Each comparison below starts from this answer.
  serve({{base + "/repository/merge_base?refs%5B%5D=fix&refs%5B%5D=c4", answer(json{{"id", "c0"}})},
         {base + "/repository/merge_base?refs%5B%5D=bad&refs%5B%5D=c4",
          answer(json{{"message", "x"}}, {}, 400)},
         {base + "/repository/merge_base?refs%5B%5D=c0&refs%5B%5D=c4", answer(json{{"id", "c0"}})},
         {base + "/repository/compare?from=c0&to=c4&straight=false",
          answer(json{{"commits", {{{"id", "1"}, {"author_name", "A"}}, {{"id", "2"}}}},
                      {"diffs", {{{"old_path", "a"}, {"new_path", "a"}}}}})}});
  auto gl = gitlab();
  // The merge base of fix and c4 is c0 and not fix, so fix is no ancestor of c4. The client stops
  // after that one request with an empty result.
  const auto not_ancestor = gl.compare_files("fix", "c4");
  ASSERT_TRUE(not_ancestor);
  EXPECT_FALSE(not_ancestor->has_value());
  EXPECT_EQ(paths().size(), 1u);
  // The server's 400 is also turned into an empty result, not into an error, so a caller can treat
  // an unknown commit like one that is no ancestor.
  const auto refused = gl.compare_files("bad", "c4");
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->has_value());
  const auto compared = gl.compare_files("c0", "c4");
  ASSERT_TRUE(compared && *compared) << (compared ? "" : compared.error().message());
  // The second commit has no author_name. It still counts as a commit but adds nothing to the
  // authors.
  EXPECT_EQ((*compared)->commits, 2);
  EXPECT_EQ((*compared)->authors, std::vector<std::string>{"A"});
  // Unlike GitHub's answer above, this count is taken from the commits of the comparison, so it is
  // 2.
  EXPECT_EQ(gl.progress("c0", "c4"), (ReviewProgress{ReviewProgress::Kind::ahead, 2}));
  EXPECT_EQ(gl.progress("bad", "c4"), (ReviewProgress{ReviewProgress::Kind::rewritten, 0}));
}

TEST_F(Clients, an_anonymous_gitlab_client_sends_no_credential) {
  serve({{"/api/v4/projects/g%2Fp", answer(json{{"default_branch", "main"}})}});
  // The objects are declared in order of use. Locals are destroyed in reverse, so forges, routing
  // and tokens go before the stores they were built from.
  quarnel::testing::Scratch scratch;
  runtime::ManualExecutor main;
  settings::DefaultsStore defaults{scratch / "defaults.json", main};
  forge::MemorySecretStore secrets;
  forge::ForgeTokens tokens{secrets, defaults, *hosts};
  forge::AccountRouting routing{defaults};
  Forges forges(*hosts, tokens, routing, defaults, candidates());
  forges.session.ca_file = server->ca_file();
  forges.online = [] { return true; };
  core_api::RemoteLinkRecord link = link_to(core_api::RemoteForge::gitlab, "g/p", {});
  link.host = authority(3);
  auto client = forges.make(link);
  ASSERT_TRUE(client);
  // With no account saved, make returns the plain client, not the AccountFallbackForge that two
  // accounts lead to in a later test.
  EXPECT_EQ(std::dynamic_pointer_cast<GitLabForge>(client) != nullptr, true);
  (void)client->branches();
  for (const auto& a : server->stats()["auth"]) EXPECT_EQ(a[2], "");
}

TEST(ForgeExpiry, five_minutes_ahead) {
  // The time is passed in, so the result depends on no clock.
  const Instant now = std::chrono::sys_days{std::chrono::year{2026} / 1 / 1};
  auto expiring = [&](int seconds) {
    return Forges::expires_soon(
        forge::ForgeCredential{1, "a", "r", now + std::chrono::seconds(seconds), true}, now);
  };
  // The margin is 300 seconds: 299 falls inside it and 301 outside. A credential that has already
  // run out counts as expiring too, while one without an expiry time never does.
  EXPECT_TRUE(expiring(299));
  EXPECT_FALSE(expiring(301));
  EXPECT_TRUE(expiring(-10));
  EXPECT_FALSE(Forges::expires_soon(forge::ForgeCredential{1, "a", {}, {}, false}, now));
}

TEST_F(Clients, accounts_are_tried_in_turn) {
  quarnel::testing::Scratch scratch;
  runtime::ManualExecutor main;
  settings::DefaultsStore defaults{scratch / "defaults.json", main};
  forge::MemorySecretStore secrets;
  forge::ForgeTokens tokens{secrets, defaults, *hosts};
  forge::AccountRouting routing{defaults};
  const std::string host = authority(3);
  // Both accounts are on the same host, so only the order and the routing decide which one is
  // tried first.
  const forge::ForgeAccount a{host, core_api::RemoteForge::gitlab, "a", {}};
  const forge::ForgeAccount b{host, core_api::RemoteForge::gitlab, "b", {}};
  ASSERT_TRUE(tokens.save("tok-a", a));
  ASSERT_TRUE(tokens.save("tok-b", b));
  Forges forges(*hosts, tokens, routing, defaults, candidates());
  forges.session.ca_file = server->ca_file();
  forges.online = [] { return true; };
  core_api::RemoteLinkRecord link = link_to(core_api::RemoteForge::gitlab, "team/p", {});
  link.host = host;
  const std::string base = "/api/v4/projects/team%2Fp";
  // Makes one target answer differently depending on the token sent, so that a single fixture can
  // refuse one account and let the other read.
  auto by_token = [](json a_answer, json b_answer) {
    return json{{"by_token", {{"tok-a", a_answer}, {"tok-b", b_answer}}}};
  };
  const json denied = answer(json{{"message", "401"}}, {}, 401);
  const json forbidden = answer(json{{"message", "403"}}, {}, 403);
  const json limited = answer(json{{"message", "429"}}, {}, 429);
  const json readable = answer(json{{"default_branch", "main"}});
  struct Case {
    std::string name;
    json a_answer, b_answer;
    std::optional<K> error;
    std::size_t requests;
  };
  // In the first case the three requests are A's refused one, B's successful one and B's commit. A
  // rate limit ends the attempt at once, without trying B. When both refuse, the last failure is
  // the one reported.
  const Case cases[] = {
      {"A refuses, B reads", denied, readable, std::nullopt, 3},
      {"A is rate limited", limited, readable, K::rate_limited, 1},
      {"both refuse: B's failure", denied, forbidden, K::forbidden, 2},
  };
  for (const auto& c : cases) {
    // The first case routes the owner to B. Without forgetting that, the next cases would start
    // with B and their counts would be wrong.
    routing.forget(a);
    routing.forget(b);
    server->reset();
    serve({{base, by_token(c.a_answer, c.b_answer)},
           {base + "/repository/commits/main", answer(json{{"id", "c1"}})},
           {base + "/repository/files/a.md/raw?ref=c1", answer("A")}});
    auto client = forges.make(link);
    // With two accounts make wraps the clients, and the cast gives access to chosen, the index of
    // the account that worked. Index 1 is B.
    auto* fallback = dynamic_cast<AccountFallbackForge*>(client.get());
    ASSERT_TRUE(fallback) << c.name;
    const auto got = client->resolve(link);
    EXPECT_EQ(paths().size(), c.requests) << c.name;
    if (c.error) {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().kind, *c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(got) << c.name << ": " << got.error().message();
    EXPECT_EQ(fallback->chosen(), 1u);
    // The choice is stored for the owner, the first part of team/p, and so holds beyond this
    // client.
    EXPECT_EQ(routing.account(host, "team", {a, b}), b);
    server->reset();
    // Once B has been chosen, later calls go straight to it: one request with B's token and no new
    // attempt with A's.
    serve({{base + "/repository/files/a.md/raw?ref=c1", answer("A")}});
    ASSERT_TRUE(client->file("c1", "a.md"));
    const auto seen = server->stats()["auth"];
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0][2], "tok-b");
  }
}

// --- quarnel-forge ---

using testing::Ran;
using testing::shell;

TEST_F(Clients, the_program_checks_tokens_and_reads_links_as_the_account) {
  const std::string host = authority(3);
  const std::string program = "env QUARNEL_STUDIO_TEST=1 " + std::string(QUARNEL_FORGE_PROGRAM);
  const std::string ca = " --ca-file " + server->ca_file();
  const std::string base = "/api/v4/projects/g%2Fp";
  // These answers are written out because answer() has no field for a token. The two that name
  // pat-1 tie the answer to that token, so the first attempt with another one is refused.
  serve({{"/api/v4/user", {{"status", 200}, {"body", R"({"username":"ann"})"}, {"token", "pat-1"}}},
         {base, {{"status", 200}, {"body", R"({"default_branch":"main"})"}, {"token", "pat-1"}}},
         {base + "/repository/commits/main",
          {{"status", 200}, {"body", R"({"id":"c1","committed_date":"2024-05-01T12:00:00Z"})"}}}});
  const auto refused = shell("printf 'bad' | " + program + " accounts add " + host +
                             " --forge gitlab --token-stdin" + ca);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, host + " didn't accept this token. Check it and its scopes.\n");
  // No login is given, so the name ann comes from the user answer. The token ends in a line break
  // on the input, and the lookup below shows that it is stored without it.
  const auto added = shell("printf 'pat-1\\n' | " + program + " accounts add " + host +
                           " --forge gitlab --token-stdin" + ca);
  ASSERT_EQ(added.status, 0) << added.out;
  EXPECT_EQ(added.out, "Added " + host + " ann\n");
  EXPECT_EQ(
      shell("secret-tool lookup service studio.quarnel.forge-token account '" + host + " ann'").out,
      "pat-1");

  const auto resolved = shell(program + " resolve https://" + host + "/g/p" + ca);
  EXPECT_EQ(resolved.status, 0) << resolved.out;
  // The fields are ref, commit, path and date, separated by tabs. The path of a repository link is
  // empty, hence the two tabs in a row.
  EXPECT_EQ(resolved.out, "main\tc1\t\t2024-05-01T12:00:00Z\n");
  for (const auto& a : server->stats()["auth"])
    if (a[1].get<std::string>().starts_with("/api/v4/projects")) {
      EXPECT_EQ(a[2], "pat-1");
    }

  // A second account of the host: removing one leaves the other.
  ASSERT_EQ(shell("printf 'x' | " + program + " accounts add " + host +
                  " --forge gitlab --login bob --unchecked --token-stdin")
                .status,
            0);
  // Bob could be added with a token the server never saw because --unchecked skips the check,
  // which is also why his login had to be given. Accounts are named by host and login with a space
  // between, so the argument needs quotes.
  EXPECT_EQ(shell(program + " accounts remove '" + host + " ann'").status, 0);
  EXPECT_EQ(shell(program + " accounts list").out, host + " bob\tgitlab\n");
  // Accounts outlive each run of the program, so the last one is removed too and nothing is left
  // for the next test.
  EXPECT_EQ(shell(program + " accounts remove '" + host + " bob'").status, 0);
}

TEST_F(Clients, the_program_lists_history_and_chooses_among_accounts) {
  const std::string host = authority(3);
  const std::string program = "env QUARNEL_STUDIO_TEST=1 " + std::string(QUARNEL_FORGE_PROGRAM);
  const std::string ca = " --ca-file " + server->ca_file();
  const std::string link = " https://" + host + "/g/p";
  const std::string base = "/api/v4/projects/g%2Fp";
  const std::string commits = base + "/repository/commits?ref_name=c1&path=";
  auto entry = [](const std::string& id, const std::string& who) {
    return json{{"id", id},
                {"title", "t " + id},
                {"author_name", who},
                {"committed_date", "2024-05-01T12:00:00Z"}};
  };
  // A limit of 3 becomes the page size. The first page brings only two entries, so a second is
  // read, and b8 is cut off. The page 3 it announces is not asked for. The last fixture is for
  // --page, which asks for one page by number.
  serve({{base, answer(json{{"default_branch", "main"}})},
         {base + "/repository/commits/main", answer(json{{"id", "c1"}})},
         {commits + "&per_page=3&page=1",
          answer(json::array({entry("c1", "Ann"), entry("c0", "Bob")}), {{"x-next-page", "2"}})},
         {commits + "&per_page=3&page=2",
          answer(json::array({entry("b9", "Cy"), entry("b8", "Cy")}), {{"x-next-page", "3"}})},
         {base + "/repository/commits?page=2&ref_name=c1&path=&per_page=100",
          answer(json::array({entry("a1", "Dee")}))}});
  // Bob's account is shown by its label.
  for (const std::string login : {"ann", "bob"})
    ASSERT_EQ(shell("printf 'tok-" + login + "' | " + program + " accounts add " + host +
                    " --server gitLabServer --login " + login + " --unchecked --token-stdin" +
                    (login == "bob" ? " --label Work" : ""))
                  .status,
              0);

  // Two accounts of the host: the routed one is marked, and choosing the other routes the
  // owner to it.
  EXPECT_EQ(shell(program + " accounts read-as" + link).out,
            "* " + host + " ann\tann\n  " + host + " bob\tWork\n");
  // Before this choice the star marks ann. The account is given by host and login, but the reply
  // shows its label, Work.
  const auto chose = shell(program + " accounts read-as" + link + " '" + host + " bob'");
  EXPECT_EQ(chose.status, 0) << chose.out;
  EXPECT_EQ(chose.out, "Reading as Work\n");
  EXPECT_EQ(shell(program + " accounts read-as" + link).out,
            "  " + host + " ann\tann\n* " + host + " bob\tWork\n");

  // This is a new run of the program, so the choice of bob has to have been stored. The check on
  // the credentials below covers each request of the history.
  const auto history = shell(program + " history" + link + " --limit 3" + ca);
  EXPECT_EQ(history.status, 0) << history.out;
  EXPECT_EQ(history.out,
            "c1\t2024-05-01T12:00:00Z\tAnn\tt c1\n"
            "c0\t2024-05-01T12:00:00Z\tBob\tt c0\n"
            "b9\t2024-05-01T12:00:00Z\tCy\tt b9\n");
  for (const auto& a : server->stats()["auth"]) EXPECT_EQ(a[2], "tok-bob");

  // The host stays known once its link was read: with no account left the link still
  // reads, as nobody.
  EXPECT_EQ(shell(program + " accounts remove '" + host + " ann'").status, 0);
  EXPECT_EQ(shell(program + " accounts remove '" + host + " bob'").status, 0);
  // Clears the log, so the final check sees only requests made after both accounts were removed.
  server->reset();
  serve({{base, answer(json{{"default_branch", "main"}})},
         {base + "/repository/commits/main", answer(json{{"id", "c1"}})},
         {base + "/repository/commits?page=2&ref_name=c1&path=&per_page=100",
          answer(json::array({entry("a1", "Dee")}))}});
  const auto page = shell(program + " history" + link + " --page 2" + ca);
  EXPECT_EQ(page.status, 0) << page.out;
  EXPECT_EQ(page.out, "a1\t2024-05-01T12:00:00Z\tDee\tt a1\n");
  for (const auto& a : server->stats()["auth"]) EXPECT_EQ(a[2], "");
  EXPECT_EQ(shell(program + " accounts servers").out,
            "gitHub\tGitHub\ngitLabCom\tGitLab.com\ngitLabServer\tGitLab server\n");
  // A malformed option value ends with status 2, apart from the status 1 of the refused token
  // above.
  EXPECT_EQ(shell(program + " history" + link + " --limit x" + ca).status, 2);
}

TEST_F(Clients, the_program_reads_a_github_link_without_an_account) {
  // The variables point the program at the local ports in place of GitHub's own hosts. The web
  // host has to match the one in the link, or the link would not be taken for a GitHub one.
  const std::string program =
      "env QUARNEL_STUDIO_TEST=1 QUARNEL_FORGE_GITHUB_API_HOST=" + endpoints.github_api +
      " QUARNEL_FORGE_GITHUB_WEB_HOST=" + endpoints.github_web +
      " QUARNEL_FORGE_GITHUB_RAW_HOST=" + endpoints.github_raw + " " + QUARNEL_FORGE_PROGRAM;
  const std::string ca = " --ca-file " + server->ca_file();
  // The link ends in main/docs. The branch listing contains refs/heads/main, which settles the
  // split: the ref is main and the path is docs. Of the two files in the tree only the one below
  // docs is printed.
  serve({{"/repos/o/r/git/matching-refs/heads/main",
          answer(json::array({{{"ref", "refs/heads/main"}}}))},
         {"/repos/o/r/git/matching-refs/tags/main", answer(json::array())},
         {"/repos/o/r/commits/main", answer(json::parse(commit_c1))},
         {"/repos/o/r/git/trees/c1?recursive=1",
          answer(json{
              {"tree", {tree_item("docs/a.md", "blob", "b1"), tree_item("x.md", "blob", "b2")}}})},
         {"/o/r/c1/docs/a.md", answer("# A\n")}});
  const std::string link = " https://" + endpoints.github_web + "/o/r/tree/main/docs";
  const auto tree = shell(program + " tree" + link + ca);
  EXPECT_EQ(tree.status, 0) << tree.out;
  EXPECT_EQ(tree.out, "docs/a.md\tb1\t5\n");
  // The file is named from the root of the repository, although the link already points into docs.
  // The fixture's target holds c1, so the body is read at the resolved commit and not at the
  // branch.
  const auto cat = shell(program + " cat" + link + " docs/a.md" + ca);
  EXPECT_EQ(cat.status, 0) << cat.out;
  EXPECT_EQ(cat.out, "# A\n");
  // Without a token the body comes from the raw-content host, never the API.
  const auto stats = server->stats();
  // The log is in order of arrival, so its last entry is the request for the file's body.
  const auto& last = stats["auth"].back();
  EXPECT_EQ(last[0], endpoints.github_raw);
  EXPECT_EQ(last[2], "");
}

}  // namespace
}  // namespace quarnel::app::forge_clients
