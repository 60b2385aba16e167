#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarnel/remote/remote_link.hpp"

namespace remote = quarnel::remote;
using remote::RemoteForge;
using remote::RemoteLinkKind;
using remote::RemoteLinkRecord;

namespace {

struct Case {
  std::string_view url;
  std::optional<RemoteLinkRecord> want;
};

RemoteLinkRecord hub(std::string project, RemoteLinkKind kind, std::vector<std::string> rest = {},
                     std::optional<std::uint64_t> request = {}) {
  return {RemoteForge::GitHub, "github.com", std::move(project), std::move(rest), kind, request};
}

RemoteLinkRecord lab(std::string host, std::string project, RemoteLinkKind kind,
                     std::vector<std::string> rest = {},
                     std::optional<std::uint64_t> request = {}) {
  return {RemoteForge::GitLab, std::move(host), std::move(project), std::move(rest), kind, request};
}

TEST(RemoteLink, ReadsEachFormOrRefusesIt) {
  const std::vector<std::string> extra = {"Git.Example.COM:8443", "bad host", "user@x.org"};
  const Case cases[] = {
      {"HTTPS://github.com/o/r", hub("o/r", RemoteLinkKind::Repo)},
      {"http://github.com/o/r", std::nullopt},
      {"https:/github.com/o/r", std::nullopt},
      {"https://", std::nullopt},
      {"https://GitHub.com:443/o/r.git", hub("o/r", RemoteLinkKind::Repo)},
      {"https://github.com:8443/o/r", std::nullopt},
      {"https://github.com/o/.git", std::nullopt},
      {"https://github.com/o", std::nullopt},
      {"https://github.com//o//r//", hub("o/r", RemoteLinkKind::Repo)},
      {"https://github.com/o/r/pull/12/files", hub("o/r", RemoteLinkKind::Request, {}, 12)},
      {"https://github.com/o/r/pull/0", std::nullopt},
      {"https://github.com/o/r/pull/+5", std::nullopt},
      {"https://github.com/o/r/pull/18446744073709551616", std::nullopt},
      {"https://github.com/o/r/pull", std::nullopt},
      {"https://github.com/o/r/blob/refs/heads/main/README.md",
       hub("o/r", RemoteLinkKind::Blob, {"main", "README.md"})},
      {"https://github.com/o/r/tree/refs/heads",
       hub("o/r", RemoteLinkKind::Tree, {"refs", "heads"})},
      {"https://github.com/o/r/raw/v1/a.md", hub("o/r", RemoteLinkKind::Raw, {"v1", "a.md"})},
      {"https://github.com/o/r/tree", std::nullopt},
      {"https://github.com/o/r/issues/3", std::nullopt},
      {"https://github.com/o/r/blob/main/a.md?plain=1#L3",
       hub("o/r", RemoteLinkKind::Blob, {"main", "a.md"})},
      {"https://github.com?o/r", std::nullopt},
      {"https://github.com#/o/r", std::nullopt},
      {"https://github.com/o/r/blob/main/a%20b.md",
       hub("o/r", RemoteLinkKind::Blob, {"main", "a b.md"})},
      {"https://github.com/o/r/blob/main/a%2Fb.md", std::nullopt},
      {"https://github.com/o/r/blob/main/%2e%2e/x", std::nullopt},
      {"https://github.com/o/r/blob/main/./x", std::nullopt},
      {"https://github.com/o/r/blob/main/a%5Cb", std::nullopt},
      {"https://github.com/o/r/blob/main/a%00", std::nullopt},
      {"https://github.com/o/r/blob/main/%FF", std::nullopt},
      {"https://user:secret@github.com/o/r", std::nullopt},
      {"https://[::1]/o/r", std::nullopt},
      {"https://raw.githubusercontent.com/o/r/main", std::nullopt},
      {"https://raw.githubusercontent.com/o/r/main/docs/a.md",
       RemoteLinkRecord{RemoteForge::GitHub,
                        "raw.githubusercontent.com",
                        "o/r",
                        {"main", "docs", "a.md"},
                        RemoteLinkKind::Raw,
                        {}}},
      {"https://raw.githubusercontent.com/o/r/refs/heads/main", std::nullopt},
      {"https://raw.githubusercontent.com/o/r.git/refs/tags/v1/a.md",
       RemoteLinkRecord{RemoteForge::GitHub,
                        "raw.githubusercontent.com",
                        "o/r",
                        {"v1", "a.md"},
                        RemoteLinkKind::Raw,
                        {}}},
      {"https://git.example.com:8443/g/sub/p/-/blob/main/a.md",
       lab("git.example.com:8443", "g/sub/p", RemoteLinkKind::Blob, {"main", "a.md"})},
      {"https://git.example.com/g/p", std::nullopt},
      {"https://x.org/g/p", std::nullopt},
      {"https://gitlab.com/g/p/-/merge_requests/7",
       lab("gitlab.com", "g/p", RemoteLinkKind::Request, {}, 7)},
      {"https://gitlab.com/g/p/merge_requests/7/diffs",
       lab("gitlab.com", "g/p", RemoteLinkKind::Request, {}, 7)},
      {"https://gitlab.com/g/p/-/issues/7", std::nullopt},
      {"https://gitlab.com/g/-/tree/main", std::nullopt},
      {"https://gitlab.com/g/p/-", std::nullopt},
      {"https://gitlab.com/g/p/-/merge_requests/x", std::nullopt},
      {"https://gitlab.com/g/sub/p.git", lab("gitlab.com", "g/sub/p", RemoteLinkKind::Repo)},
      {"https://gitlab.com/g", std::nullopt},
      {"https://gitlab.com/g/p/merge_requests",
       lab("gitlab.com", "g/p/merge_requests", RemoteLinkKind::Repo)},
      {"https://gitlab.com/g/p/tree/refs/tags/v2/docs",
       lab("gitlab.com", "g/p", RemoteLinkKind::Tree, {"v2", "docs"})},
      {"https://gitlab.com/g/p.git/-/raw/main/a.md",
       lab("gitlab.com", "g/p", RemoteLinkKind::Raw, {"main", "a.md"})},
      {"https://gitlab.com/g/.git/-/raw/main/a.md", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(remote::parse_remote_link(c.url, extra), c.want) << c.url;
  }
}

TEST(RemoteLink, TheGitHubHostWinsOverAGitLabEntryOfItsName) {
  const std::vector<std::string> extra = {"github.com"};
  auto r = remote::parse_remote_link("https://github.com/o/r/-/tree/main", extra);
  EXPECT_EQ(r, std::nullopt);
  auto repo = remote::parse_remote_link("https://github.com/o/r", extra);
  ASSERT_TRUE(repo);
  EXPECT_EQ(repo->forge, RemoteForge::GitHub);
}

TEST(RemoteLink, NormalizeHost) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"Host:8080", "host:8080"},
      {"host:443", "host"},
      {"host:0443", "host:0443"},
      {"host:", std::nullopt},
      {"user@host", std::nullopt},
      {"host:80a", std::nullopt},
      {"", std::nullopt},
      {":80", std::nullopt},
      {"h\xC3\xA9.org", std::nullopt},
      {"[::1]:443", std::nullopt},
      {"a-b.C.d", "a-b.c.d"},
      {"host:1:2", std::nullopt},
      {"host:99999999999999999999", "host:99999999999999999999"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(remote::normalize_host(in), want) << in;
}

TEST(RemoteLink, RefCandidatesLongestFirst) {
  const std::vector<std::string> s = {"feature", "x", "README.md"};
  const std::vector<remote::RefCandidate> want = {
      {"feature/x/README.md", ""}, {"feature/x", "README.md"}, {"feature", "x/README.md"}};
  EXPECT_EQ(remote::ref_candidates(s), want);
  EXPECT_TRUE(remote::ref_candidates({}).empty());
}

TEST(RemoteLink, SupportingRules) {
  EXPECT_EQ(remote::strip_git(".git"), std::nullopt);
  EXPECT_EQ(remote::strip_git("git"), "git");
  EXPECT_EQ(remote::strip_git("a.git"), "a");
  EXPECT_EQ(remote::strip_git("a.git.git"), "a.git");
  EXPECT_EQ(remote::non_empty({}), std::nullopt);
  EXPECT_EQ(remote::strip_ref_prefix({"refs", "tags"}), (std::vector<std::string>{"refs", "tags"}));
  EXPECT_EQ(remote::strip_ref_prefix({"refs", "remotes", "x"}),
            (std::vector<std::string>{"refs", "remotes", "x"}));
  EXPECT_EQ(remote::request_number("007"), 7u);
  EXPECT_EQ(remote::request_number("18446744073709551615"), 18446744073709551615ull);
  EXPECT_EQ(remote::request_number("-1"), std::nullopt);
  EXPECT_EQ(remote::request_number(""), std::nullopt);
  EXPECT_EQ(remote::segments("/a%20b//c/"), (std::vector<std::string>{"a b", "c"}));
  EXPECT_EQ(remote::segments(""), std::vector<std::string>{});
}

}  // namespace
