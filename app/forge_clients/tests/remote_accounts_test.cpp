#include "quarnel/app/remote_accounts.hpp"

#include <gtest/gtest.h>

#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/testing/scratch.hpp"

namespace quarnel::app::forge_clients {
namespace {

using core_api::RemoteForge;
using forge::ForgeAccount;
using Server = RemoteAccounts::Server;

// Enough of the core's host rule for these cases: no user information, no blanks.
std::optional<std::string> normalize(const std::string& h) {
  if (h.empty() || h.find_first_of("@ /") != std::string::npos) return std::nullopt;
  return h;
}

// Members are built in the order written and destroyed in reverse, so each must stay below the
// ones it refers to: defaults after scratch and main, tokens after secrets, defaults and hosts.
struct Accounts : ::testing::Test {
  quarnel::testing::Scratch scratch;
  runtime::ManualExecutor main;
  settings::DefaultsStore defaults{scratch / "defaults.json", main};
  forge::MemorySecretStore secrets;
  forge::ForgeHost hosts{normalize, {}};
  forge::ForgeTokens tokens{secrets, defaults, hosts};
  forge::AccountRouting routing{defaults};
  RemoteAccounts remote{hosts};
};

TEST(RemoteAccountsServer, raw_values_titles_and_order) {
  struct Case {
    Server server;
    const char* raw;
    const char* title;
  };
  // The order of the rows is checked too, since row i must match all_servers[i].
  const Case cases[] = {{Server::github, "gitHub", "GitHub"},
                        {Server::gitlab_com, "gitLabCom", "GitLab.com"},
                        {Server::gitlab_server, "gitLabServer", "GitLab server"}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(RemoteAccounts::all_servers[i], cases[i].server);
    EXPECT_EQ(RemoteAccounts::raw_value(cases[i].server), cases[i].raw);
    EXPECT_EQ(RemoteAccounts::title(cases[i].server), cases[i].title);
    // The raw value has to lead back to the same server.
    EXPECT_EQ(RemoteAccounts::server_named(cases[i].raw), cases[i].server);
  }
  // The match is exact: other capitals, a trailing space or a title in place of the raw value find
  // nothing.
  for (const char* other : {"", "github", "GitHub", "gitLabServer "})
    EXPECT_FALSE(RemoteAccounts::server_named(other)) << other;
}

TEST(RemoteAccountsNames, bare_hosts_and_display_names) {
  struct Case {
    const char* typed;
    const char* bare;
  };
  const Case cases[] = {
      {"  git.example.org/team/tools \n", "git.example.org"},
      {"https://me@git.example.org:8443/team?x#y", "me@git.example.org:8443"},
      {"git.example.org", "git.example.org"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoteAccounts::bare_host(c.typed), c.bare) << c.typed;

  // The account's fourth field wins, then the login, then the host. An empty login still counts as
  // a login, so the last row gives an empty name and not h.
  EXPECT_EQ(RemoteAccounts::name({"h", RemoteForge::gitlab, "ann", "Work"}), "Work");
  EXPECT_EQ(RemoteAccounts::name({"h", RemoteForge::gitlab, "ann", std::nullopt}), "ann");
  EXPECT_EQ(RemoteAccounts::name({"h", RemoteForge::gitlab, std::nullopt, std::nullopt}), "h");
  EXPECT_EQ(RemoteAccounts::name({"h", RemoteForge::gitlab, "", std::nullopt}), "");
}

TEST_F(Accounts, targets_and_the_authorizations_page) {
  // The two public servers have fixed hosts, so whatever was typed is ignored.
  EXPECT_EQ(remote.target(Server::github, "anything")->host, "github.com");
  EXPECT_EQ(remote.target(Server::gitlab_com, "")->host, "gitlab.com");
  EXPECT_EQ(remote.target(Server::gitlab_server, " https://git.example.org/a/b ")->host,
            "git.example.org");
  // User information stays for the host rule, which refuses it; a blank host names nothing
  // and is added without a request.
  EXPECT_FALSE(remote.target(Server::gitlab_server, "https://me@git.example.org/a"));
  EXPECT_FALSE(remote.target(Server::gitlab_server, "  "));
  // Only the check function sets this, so false at the end shows that add() gave up before asking
  // for a login.
  bool asked = false;
  EXPECT_FALSE(remote.add("t", Server::gitlab_server, " ", tokens,
                          [&](const std::string&, RemoteForge, const std::string&) {
                            asked = true;
                            return ForgeResult<std::string>("x");
                          }));
  EXPECT_FALSE(asked);
  EXPECT_EQ(remote.github_authorizations_url(), "https://github.com/settings/apps/authorizations");
}

TEST_F(Accounts, gitlab_hosts_are_remembered_once_and_listed_after_the_accounts) {
  const std::vector<ForgeAccount> accounts = {{"a.example", RemoteForge::gitlab, "ann", {}},
                                              {"github.com", RemoteForge::github, "bob", {}},
                                              {"b.example", RemoteForge::gitlab, "cy", {}}};
  EXPECT_EQ(RemoteAccounts::known_gitlab_hosts(defaults, {}), std::vector<std::string>{});
  // A value of the wrong type under the key reads as an empty list.
  defaults.set_string(RemoteAccounts::gitlab_hosts_key, "not a list");
  EXPECT_EQ(RemoteAccounts::known_gitlab_hosts(defaults, {}), std::vector<std::string>{});
  // The string is removed so that remembering starts from a missing key.
  defaults.remove(RemoteAccounts::gitlab_hosts_key);
  RemoteAccounts::remember_gitlab_host("c.example", defaults);
  RemoteAccounts::remember_gitlab_host("a.example", defaults);
  RemoteAccounts::remember_gitlab_host("c.example", defaults);
  // The second c.example is neither added again nor moved to the end.
  EXPECT_EQ(defaults.strings(RemoteAccounts::gitlab_hosts_key),
            (std::vector<std::string>{"c.example", "a.example"}));
  // The GitLab hosts of the accounts come first, in account order, then the remembered ones.
  // github.com is left out, and a.example appears twice because both lists hold it.
  EXPECT_EQ(RemoteAccounts::known_gitlab_hosts(defaults, accounts),
            (std::vector<std::string>{"a.example", "b.example", "c.example", "a.example"}));
}

TEST_F(Accounts, a_link_is_read_as_one_of_several_accounts_of_its_host) {
  core_api::RemoteLinkRecord link;
  link.forge = RemoteForge::gitlab;
  link.host = "git.example.org";
  link.project = "team/tools/widget";
  const ForgeAccount a{"git.example.org", RemoteForge::gitlab, "ann", {}};
  const ForgeAccount b{"git.example.org", RemoteForge::gitlab, "bob", {}};
  const ForgeAccount other{"else.example", RemoteForge::gitlab, "cy", {}};
  // Two accounts are saved, but only one belongs to the link's host, so there is still no choice
  // to offer.
  ASSERT_TRUE(tokens.save("ta", a));
  ASSERT_TRUE(tokens.save("tc", other));
  // One account: nothing to choose.
  auto one = remote.read_as(link, tokens, routing);
  EXPECT_TRUE(one.accounts.empty());
  EXPECT_FALSE(one.current);

  ASSERT_TRUE(tokens.save("tb", b));
  auto two = remote.read_as(link, tokens, routing);
  // cy has an account on another host and stays out of the list.
  EXPECT_EQ(two.accounts, (std::vector<ForgeAccount>{a, b}));
  // Until a choice is recorded, the first account listed is the current one.
  EXPECT_EQ(two.current, a);
  // Records the choice in routing alone; the tokens are not touched.
  RemoteAccounts::read(link, b, routing);
  EXPECT_EQ(remote.read_as(link, tokens, routing).current, b);
  // The choice is also found under team/tools, the project's path without its last part, widget.
  EXPECT_EQ(routing.account("git.example.org", "team/tools", {a, b}), b);

  // A GitHub link is looked up under GitHub's web host, whatever host it records.
  core_api::RemoteLinkRecord gh;
  gh.forge = RemoteForge::github;
  gh.host = "raw.githubusercontent.com";
  gh.project = "o/r";
  // Both accounts are saved under github.com and none under the host the link records, so finding
  // 2 shows that the recorded host was not used.
  ASSERT_TRUE(tokens.save("g1", {"github.com", RemoteForge::github, "g1", {}}));
  ASSERT_TRUE(tokens.save("g2", {"github.com", RemoteForge::github, "g2", {}}));
  EXPECT_EQ(remote.read_as(gh, tokens, routing).accounts.size(), 2u);
}

}  // namespace
}  // namespace quarnel::app::forge_clients
