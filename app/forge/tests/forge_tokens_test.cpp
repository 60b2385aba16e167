/*
 * Tests ForgeTokens, which keeps secrets in a secret store and the list of accounts in the
 * defaults, and has to keep the two in step. The tests change one side or both, then read the raw
 * list text and the stored items to see what was written. Secrets are keyed by host and login, and
 * reconcile() repairs items whose key no longer fits the list. The last test covers the text form
 * in which a credential is stored.
 */
#include <gtest/gtest.h>

#include "forge_test_support.hpp"
#include "quarnel/app/forge_tokens.hpp"

namespace quarnel::app::forge {
namespace {

using K = ForgeTokens::Failure::Kind;
using namespace std::chrono_literals;

// tokens is built from the defaults store and the secret store, so it must stay declared after
// them: members are constructed in order and destroyed in reverse.
class Tokens : public ::testing::Test {
 protected:
  testing::ScratchDefaults d;
  MemorySecretStore secrets;
  ForgeTokens tokens{secrets, d.store, testing::hosts()};
  std::string list() const { return d.store.data(accounts_key).value_or("<none>"); }
  ForgeAccount gh(std::optional<std::string> login = std::nullopt) const {
    return ForgeAccount{"github.com", RemoteForge::github, std::move(login), std::nullopt};
  }
};

TEST_F(Tokens, two_saves_give_one_item_and_one_entry_with_the_new_label) {
  ForgeAccount a = gh("ann");
  a.label = "first";
  ASSERT_TRUE(tokens.save("  tok1\n", a));
  a.label = "second";
  // GitHub.com:443 normalises to github.com, so this save replaces the first item instead of
  // adding a second.
  a.host = "GitHub.com:443";
  ASSERT_TRUE(tokens.save("tok2", a));
  EXPECT_EQ(secrets.items().size(), 1u);
  EXPECT_EQ(secrets.items().begin()->second.secret, "tok2");
  // The label must not carry any part of the token.
  EXPECT_EQ(secrets.items().begin()->second.label.find("tok"), std::string::npos);
  ASSERT_EQ(tokens.accounts().size(), 1u);
  EXPECT_EQ(tokens.accounts()[0].label, "second");
  EXPECT_EQ(list(), R"([{"forge":"github","host":"github.com","label":"second","login":"ann"}])");
  EXPECT_EQ(tokens.token(gh("ann")), "tok2");
  EXPECT_EQ(tokens.token_for_host("GITHUB.com"), "tok2");
}

TEST_F(Tokens, refusals_before_any_change) {
  EXPECT_EQ(tokens.save(" \n\t", gh()).error().kind, K::empty_token);
  EXPECT_EQ(tokens.save("t", ForgeAccount{"bad host", RemoteForge::github, {}, {}}).error().kind,
            K::invalid_host);
  // The secret store now fails. The account must not be listed when its token could not be stored,
  // so the list key stays absent after this save, as after the two refusals before it.
  secrets.set_down(true);
  const auto down = tokens.save("t", gh());
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().kind, K::keyring);
  EXPECT_NE(down.error().message().find("No keyring is available"), std::string::npos);
  EXPECT_FALSE(d.store.has(accounts_key));
}

TEST_F(Tokens, unknown_elements_survive_and_text_makes_the_list_unreadable) {
  const std::string bitbucket = R"({"host":"bitbucket.org","forge":"bitbucket","x":[1,2]})";
  const std::string capital = R"({"host":"GitLab.Example","forge":"gitlab"})";
  d.store.set_data(accounts_key, "[" + bitbucket + "," + capital + "]");
  // Neither element is usable, one for its unknown forge and one for its capitals, yet saving must
  // write them back unchanged and in place.
  EXPECT_TRUE(tokens.accounts().empty());
  ASSERT_TRUE(tokens.save("t", gh()));
  EXPECT_EQ(list(),
            "[" + bitbucket + "," + capital + R"(,{"forge":"github","host":"github.com"}])");
  ASSERT_TRUE(tokens.remove_host("bitbucket.org"));
  // Removal by host still reaches such elements, and the normalised name matches the stored
  // GitLab.Example.
  ASSERT_TRUE(tokens.remove_host("gitlab.example"));
  EXPECT_EQ(list(), R"([{"forge":"github","host":"github.com"}])");

  // With text in place of a list, saving and removing are refused, so the stored value is not
  // overwritten and the token saved above keeps its item.
  d.store.set_string(accounts_key, "not a list");
  EXPECT_TRUE(tokens.accounts().empty());
  EXPECT_EQ(tokens.save("t", gh()).error().kind, K::accounts_unreadable);
  EXPECT_EQ(tokens.remove(gh()).error().kind, K::accounts_unreadable);
  EXPECT_EQ(d.store.string(accounts_key), "not a list");
  EXPECT_EQ(secrets.items().size(), 1u);
}

TEST_F(Tokens, logins_absent_and_empty_share_a_key_but_differ) {
  // An absent and an empty login both give the bare host as the key, so they share one secret
  // although the accounts compare unequal. A real login is added after a space.
  EXPECT_EQ(gh().key(), "github.com");
  EXPECT_EQ(gh("").key(), "github.com");
  EXPECT_FALSE(gh() == gh(""));
  EXPECT_EQ(gh("ann").key(), "github.com ann");
}

TEST_F(Tokens, passes_move_host_keyed_items_and_clean_up_orphans) {
  d.store.set_data(accounts_key, R"([{"host":"github.com","forge":"github","login":"ann"},)"
                                 R"({"host":"github.com","forge":"github","login":"bob"},)"
                                 R"({"host":"kept.example","forge":"bitbucket"}])");
  // Sets up one item under the bare host, one whose account is gone, one whose host is listed only
  // with an unknown forge, and one of another service.
  ASSERT_TRUE(secrets.store(token_service, "github.com", "l", "old"));
  ASSERT_TRUE(secrets.store(token_service, "gone.example zed", "l", "x"));
  ASSERT_TRUE(secrets.store(token_service, "kept.example who", "l", "y"));
  ASSERT_TRUE(secrets.store("other.service", "gone.example", "l", "z"));
  // A secret whose account is not in the list is not handed out, even though its key matches.
  EXPECT_EQ(tokens.credential(ForgeAccount{"gone.example", RemoteForge::github, "zed", {}}),
            std::nullopt);
  tokens.reconcile();
  const auto items = secrets.items();
  // The bare-host item moves to ann, the first login listed for the host, and bob gets nothing.
  // The orphan is deleted, while kept.example survives because the list still names its host.
  EXPECT_EQ(items.count({token_service, "github.com ann"}), 1u);
  EXPECT_EQ(items.at({token_service, "github.com ann"}).secret, "old");
  EXPECT_EQ(items.count({token_service, "github.com"}), 0u);
  EXPECT_EQ(items.count({token_service, "github.com bob"}), 0u);
  EXPECT_EQ(items.count({token_service, "gone.example zed"}), 0u);
  EXPECT_EQ(items.count({token_service, "kept.example who"}), 1u);
  EXPECT_EQ(items.count({"other.service", "gone.example"}), 1u);
}

TEST_F(Tokens, replace_credential_and_remove) {
  ASSERT_TRUE(tokens.save("t", gh("ann")));
  // The stored expiry counts from 978'307'200 s after the epoch, so this instant is written as
  // 10.0.
  ForgeCredential c{1, "new", "r1", Instant{} + 978'307'200s + 10s, true};
  ASSERT_TRUE(tokens.replace_credential(c, gh("ann")));
  EXPECT_EQ(secrets.items().begin()->second.secret,
            R"({"access":"new","expires":10.0,"oauth":true,"refresh":"r1","version":1})");
  EXPECT_EQ(tokens.credential(gh("ann")), c);
  (void)secrets.clear(token_service, "github.com ann");
  // Replacing needs both a listed account and an existing secret: ann has lost her secret and zed
  // was never listed. A late replacement therefore cannot bring back a removed token.
  EXPECT_EQ(tokens.replace_credential(c, gh("ann")).error().kind, K::not_listed);
  EXPECT_EQ(tokens.replace_credential(c, gh("zed")).error().kind, K::not_listed);
  // Removing succeeds although the secret is already gone, and it takes the account off the list.
  ASSERT_TRUE(tokens.remove(gh("ann")));
  EXPECT_EQ(list(), "[]");
  ASSERT_TRUE(tokens.save("t", gh("ann")));
  // Adds an item under the bare host, so remove_host has to clear that key as well as the one with
  // the login.
  ASSERT_TRUE(secrets.store(token_service, "github.com", "l", "host-keyed"));
  ASSERT_TRUE(tokens.remove_host("github.com"));
  EXPECT_TRUE(secrets.items().empty());
}

// Reading does not fail: text that is not a complete credential object is taken whole as a bare
// token with version 1. An expiry of -978307200 gives the epoch itself. One that is too large,
// such as 9.9e10, turns the entire text into a token instead of just losing the expiry.
TEST(StoredCredential, forms) {
  struct Case {
    std::string text;
    ForgeCredential read;
  } cases[] = {
      {"plain-token", {1, "plain-token", {}, {}, false}},
      {"{not json", {1, "{not json", {}, {}, false}},
      {R"({"access":"a"})", {1, R"({"access":"a"})", {}, {}, false}},
      {R"({"version":2,"access":"a","oauth":false,"refresh":"r"})", {2, "a", "r", {}, false}},
      {R"({"version":1,"access":"a","oauth":true,"expires":-978307200})",
       {1, "a", {}, Instant{}, true}},
      {R"({"version":1,"access":"a","oauth":true,"expires":1e300})",
       {1, R"({"version":1,"access":"a","oauth":true,"expires":1e300})", {}, {}, false}},
      {R"({"version":1,"access":"a","oauth":true,"expires":9.9e10})",
       {1, R"({"version":1,"access":"a","oauth":true,"expires":9.9e10})", {}, {}, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(ForgeCredential::from_stored(c.text), c.read) << c.text;
  // A bare token forgets its version and expiry.
  const ForgeCredential bare{7, "tok", {}, Instant{} + 5s, false};
  EXPECT_EQ(bare.stored(), "tok");
  EXPECT_EQ(ForgeCredential::from_stored(bare.stored()),
            (ForgeCredential{1, "tok", {}, {}, false}));
}

}  // namespace
}  // namespace quarnel::app::forge
