// Our own readers of commit headers and remote URLs, where libgit2 is stricter or silent.

#include <gtest/gtest.h>

#include "commit_header.hpp"
#include "remote_url.hpp"

using namespace quarnel::history;

TEST(CommitHeader, LenientFields) {
  const std::string tree(40, 'a');
  const std::string parent(40, 'b');
  const auto ok = parse_commit(
      "tree " + tree + "\nparent " + parent + "\nparent " + std::string(40, 'c') +
      "\nauthor Ann Author <a@x> 1700000000 +0100\ncommitter C <c@x> 1700000123 -0500\n"
      "gpgsig -----BEGIN\n continued\n\n\n  Subject line  \nsecond line\n\nbody\n");
  ASSERT_TRUE(ok.tree && ok.first_parent);
  EXPECT_EQ((*ok.first_parent)[0], 0xbb);
  EXPECT_EQ(ok.author_name, "Ann Author");
  EXPECT_EQ(ok.committer_time, 1700000123);
  EXPECT_EQ(ok.subject, "  Subject line second line");

  const auto bad = parse_commit("tree " + tree + "\nparent nothex\nparent " + parent +
                                "\nauthor nobody\ncommitter x <y> soon\n\n");
  EXPECT_TRUE(bad.tree);
  EXPECT_FALSE(bad.first_parent);  // the first parent line does not decode: no parent
  EXPECT_FALSE(bad.author_name);
  EXPECT_FALSE(bad.committer_time);
  EXPECT_EQ(bad.subject, "");

  EXPECT_FALSE(parse_commit("").tree);
  EXPECT_FALSE(parse_commit("tree " + tree).tree);  // no line end: nothing decodes
}

TEST(CommitHeader, SignatureTimes) {
  const struct {
    const char* sig;
    std::optional<std::int64_t> time;
  } cases[] = {
      {"A <a> 0 +0000", 0},
      {"A <a> -5 +0000", -5},
      {"A <a>   42", 42},
      {"A <a> 99999999999999999999 +0000", std::nullopt},
      {"A <a> 12x +0000", std::nullopt},
      {"A <a>", std::nullopt},
      {"A a 12 +0000", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(signature_time(c.sig), c.time) << c.sig;
}

TEST(RemoteUrl, HostAndPathOnly) {
  const struct {
    const char* url;
    std::optional<std::string> out;
  } cases[] = {
      {"git@github.com:owner/repo.git", "github.com/owner/repo"},
      {"github.com:owner/repo", "github.com/owner/repo"},
      {"https://user:pass@host:8443/owner/repo.git/", "host/owner/repo"},
      {"https://host/owner/repo.GIT", "host/owner/repo.GIT"},
      {"https://host/a/b.git.git", "host/a/b.git"},
      {"ssh://git@[::1]:22/a/b.git", "[::1]/a/b"},
      {"https://host//a//?token=x#frag", "host/a"},
      {"https://@/a", std::nullopt},
      {"file:///srv/repo.git", std::nullopt},
      {"/srv/repo.git", std::nullopt},
      {"./a:b", std::nullopt},
      {"relative/dir", std::nullopt},
      {":path", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(remote_host_path(c.url), c.out) << c.url;
}
