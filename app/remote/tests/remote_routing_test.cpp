#include "quarnel/app/remote_routing.hpp"

#include <gtest/gtest.h>

#include "remote_test_support.hpp"

namespace quarnel::app::remote {
namespace {

using testing::policy;
using K = Route::Kind;
using forge::ForgeError;

struct Asked {
  std::vector<std::string> hosts;
  std::optional<bool> answer;
  std::function<std::optional<bool>(const std::string&)> callback() {
    return [this](const std::string& host) {
      hosts.push_back(host);
      return answer;
    };
  }
};

TEST(Routing, links_route_by_the_table) {
  struct Case {
    const char* text;
    std::vector<std::string> known;
    std::optional<bool> answer;
    K kind;
    std::vector<std::string> asked;
    std::optional<std::string> new_host = std::nullopt;
  };
  const std::string big(100'000, 'a');
  const Case cases[] = {
      {"  https://github.com/o/repo/tree/main/docs \n", {}, true, K::remote, {}},
      {"HTTPS://github.com/o/repo", {}, true, K::remote, {}},
      {"http://github.com/o/repo", {}, true, K::invalid, {}},
      {"ftp://github.com/o/repo", {}, true, K::invalid, {}},
      {"github.com/o/repo", {}, true, K::invalid, {}},
      {"https:///o/repo", {}, true, K::invalid, {}},
      {"https://example.org/notes.md", {}, true, K::web, {}},
      {"https://example.org/a/b.md", {}, true, K::web, {}},
      {"https://example.org/g/p/-/tree/main", {}, std::nullopt, K::cancelled, {"example.org"}},
      {"https://example.org/g/p/-/tree/main", {}, false, K::web, {"example.org"}},
      {"https://127.0.0.1:8443/group/sub/project/-/tree/main/docs",
       {},
       true,
       K::remote,
       {"127.0.0.1:8443"},
       "127.0.0.1:8443"},
      {"https://gitlab.example.org/g/p", {}, false, K::web, {"gitlab.example.org"}},
      {"https://git.example/g/p/-/tree/main", {"git.example"}, true, K::remote, {}},
      // A known host whose link the core can't read is a web document, unasked.
      {"https://git.example/g/-/", {"git.example"}, true, K::web, {}},
      // Confirmed, yet still no link the core reads: a web document, the host kept nowhere.
      {"https://example.org/-/-/", {}, true, K::web, {"example.org"}},
      // Outside input of every kind is a refused link, never a crash.
      {"https://github.com/o/re%zzpo", {}, true, K::invalid, {}},
      {"https://user:secret@github.com/o/repo", {}, true, K::invalid, {}},
      {"https://github.com/o/repo has spaces", {}, true, K::invalid, {}},
      {"", {}, true, K::invalid, {}},
  };
  for (const auto& c : cases) {
    Asked asked{{}, c.answer};
    const Route got = policy().route(c.text, c.known, asked.callback());
    EXPECT_EQ(got.kind, c.kind) << c.text;
    EXPECT_EQ(asked.hosts, c.asked) << c.text;
    EXPECT_EQ(got.new_gitlab_host, c.new_host) << c.text;
  }
  Asked never{{}, true};
  EXPECT_EQ(policy().route("https://github.com/" + big, {}, never.callback()).kind, K::invalid);
  const std::string with_nul("https://github.com/o/r\0epo", 26);
  EXPECT_EQ(policy().route(with_nul, {}, never.callback()).kind, K::invalid);
  EXPECT_TRUE(never.hosts.empty());
}

TEST(Routing, a_trimmed_link_routes_like_the_bare_one) {
  const auto bare = policy().route("https://github.com/o/repo/blob/main/a.md", {}, {});
  const auto padded = policy().route(" \t https://github.com/o/repo/blob/main/a.md\n", {}, {});
  ASSERT_EQ(bare.kind, K::remote);
  EXPECT_EQ(bare, padded);
}

TEST(Routing, odd_refs_never_crash) {
  for (const char* text : {"https://github.com/o/r/tree/%20%20%20/docs",
                           "https://github.com/o/r/tree/feature%2Fx/docs",
                           "https://github.com/o/r/tree/%2F%2F", "https://github.com/o/r/pull/"}) {
    const auto got = policy().route(text, {}, {});
    EXPECT_NE(got.kind, K::invalid) << text;
  }
}

TEST(Routing, accounts_names_and_the_project_test) {
  const std::vector<forge::ForgeAccount> github{
      {"github.com", core_api::RemoteForge::github, "ann", {}}};
  EXPECT_TRUE(policy().has_account("raw.githubusercontent.com", github));
  EXPECT_TRUE(policy().has_account("GitHub.com", github));
  EXPECT_FALSE(policy().has_account("gitlab.com", github));
  EXPECT_FALSE(policy().has_account("github.com", {}));

  EXPECT_EQ(RemoteOpenPolicy::display_name("group/sub/project", ""), "project");
  EXPECT_EQ(RemoteOpenPolicy::display_name("owner/repo", "docs/guide/intro.md"),
            "repo \u203a intro.md");
  EXPECT_EQ(RemoteOpenPolicy::display_name("///", ""), "///");
  EXPECT_EQ(RemoteOpenPolicy::display_name("owner/repo", "docs"), "repo \u203a docs");

  EXPECT_TRUE(policy().looks_like_project("https://git.example/g/p"));
  EXPECT_FALSE(policy().looks_like_project("https://git.example/g/p/readme.md"));
  EXPECT_FALSE(policy().looks_like_project("https://git.example/p"));
  EXPECT_FALSE(policy().looks_like_project("https://github.com/o/r"));
}

mirrors::MirrorFailure of(ForgeError e) { return {e, std::nullopt, 0, false}; }

TEST(Routing, failure_texts) {
  core_api::RemoteLinkRecord github;
  github.host = "raw.githubusercontent.com";
  github.project = "o/repo";
  core_api::RemoteLinkRecord gitlab = github;
  gitlab.forge = core_api::RemoteForge::gitlab;
  gitlab.host = "127.0.0.1:8443";
  struct Case {
    const char* name;
    mirrors::MirrorFailure error;
    const core_api::RemoteLinkRecord* link;
    bool account;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"cancelled", {std::nullopt, std::nullopt, 0, true}, &github, false, std::nullopt},
      {"forge cancelled", of(ForgeError::of(ForgeError::Kind::cancelled)), &github, false,
       std::nullopt},
      {"GitHub limit without a token", of(ForgeError::rate_limited(std::nullopt)), &github, false,
       "GitHub's limit for requests without a token is reached. Try again later, or add a token "
       "in Settings \u2192 Accounts."},
      {"limit with an account", of(ForgeError::rate_limited(std::nullopt)), &github, true,
       "github.com's limit for requests is reached. Try again later."},
      {"GitLab limit", of(ForgeError::rate_limited(std::nullopt)), &gitlab, false,
       "127.0.0.1:8443's limit for requests is reached. Try again later."},
      {"a token that failed",
       of(ForgeError::with_host(ForgeError::Kind::unauthorized, "127.0.0.1:8443")), &gitlab, true,
       "The token for 127.0.0.1:8443 no longer works. Update it in Settings \u2192 Accounts."},
      {"private or missing", of(ForgeError::not_found(true)), &github, false,
       "This repository is private or doesn't exist. Add a token for github.com in Settings "
       "\u2192 Accounts."},
      {"not found", of(ForgeError::not_found(false)), &github, false,
       ForgeError::not_found(false).message()},
      {"a copy's own",
       {std::nullopt, mirrors::RemoteMirrorError::missing, 0, false},
       &github,
       false,
       std::string(mirrors::message(mirrors::RemoteMirrorError::missing))},
  };
  for (const auto& c : cases)
    EXPECT_EQ(policy().message(c.error, *c.link, c.account), c.text) << c.name;

  const auto reset = std::chrono::system_clock::now();
  const auto at = policy().message(of(ForgeError::rate_limited(reset)), github, false);
  ASSERT_TRUE(at);
  EXPECT_TRUE(
      at->starts_with("GitHub's limit for requests without a token is reached. Try again "
                      "after "));
  EXPECT_TRUE(at->ends_with(", or add a token in Settings \u2192 Accounts.")) << *at;
}

TEST(Routing, failures_show_the_copy_only_for_refusals) {
  core_api::RemoteLinkRecord link;
  link.host = "github.com";
  link.project = "o/repo";
  const auto refused = of(ForgeError::with_host(ForgeError::Kind::unauthorized, "github.com"));
  const mirrors::MirrorFailure cancelled{std::nullopt, std::nullopt, 0, true};
  EXPECT_EQ(policy().failure(cancelled, link, false, true).kind, Failure::Kind::silent);
  EXPECT_EQ(policy().failure(cancelled, link, false, false).kind, Failure::Kind::silent);
  EXPECT_EQ(policy().failure(refused, link, true, false).kind, Failure::Kind::alert);
  EXPECT_EQ(policy().failure(refused, link, true, true).kind, Failure::Kind::show_copy);
  EXPECT_EQ(policy().failure(of(ForgeError::rate_limited(std::nullopt)), link, false, true).kind,
            Failure::Kind::show_copy);
  EXPECT_EQ(policy().failure(of(ForgeError::not_found(true)), link, false, true).kind,
            Failure::Kind::alert);
}

}  // namespace
}  // namespace quarnel::app::remote
