#include <gtest/gtest.h>

#include "forge_test_support.hpp"
#include "quarnel/app/account_routing.hpp"

namespace quarnel::app::forge {
namespace {

ForgeAccount acct(std::string host, std::optional<std::string> login) {
  return ForgeAccount{std::move(host), RemoteForge::github, std::move(login), std::nullopt};
}

TEST(AccountRouting, choice_table) {
  testing::ScratchDefaults d;
  AccountRouting routing(d.store);
  const auto work = acct("github.com", "work");
  const auto home = acct("github.com", "home");
  const auto bare = acct("github.com", std::nullopt);
  const std::vector<ForgeAccount> candidates = {home, work, bare};

  EXPECT_EQ(routing.account("gitlab.com", "acme", candidates), std::nullopt);
  EXPECT_EQ(routing.account("github.com", "acme", candidates), home);
  routing.remember(work, "Acme", "github.com");
  EXPECT_EQ(routing.account("github.com", "ACME", candidates), work);
  EXPECT_EQ(d.store.string_map(AccountRouting::owners_key)->at("github.com acme"), "work");
  // A route to a login no candidate has falls through to installations, then the first.
  routing.remember(acct("github.com", "gone"), "other", "github.com");
  routing.set_installations({"Other", "OTHER"}, work);
  routing.set_installations({"other"}, bare);
  EXPECT_EQ(routing.account("github.com", "other", candidates), work);
  EXPECT_EQ(routing.account("github.com", "nobody", candidates), home);
  // A route of no login removes it.
  routing.remember(bare, "acme", "github.com");
  EXPECT_EQ(routing.account("github.com", "acme", candidates), home);
  // Forgetting drops that login's routes on that host only.
  routing.remember(work, "a", "github.com");
  routing.remember(work, "a", "ghe.example");
  routing.forget(work);
  const auto routes = *d.store.string_map(AccountRouting::owners_key);
  EXPECT_EQ(routes.count("github.com a"), 0u);
  EXPECT_EQ(routes.count("ghe.example a"), 1u);
  EXPECT_EQ(routing.account("github.com", "other", candidates), bare);
  // An owner of a path without "/" is empty; its route key is the host and a space.
  EXPECT_EQ(AccountRouting::owner_of_project("group/sub/project"), "group/sub");
  EXPECT_EQ(AccountRouting::owner_of_project("project"), "");
  routing.remember(home, "", "github.com");
  EXPECT_EQ(d.store.string_map(AccountRouting::owners_key)->count("github.com "), 1u);
  // A table of another shape reads as empty.
  d.store.set_string(AccountRouting::installations_key, "junk");
  EXPECT_EQ(routing.account("github.com", "other", {work, bare}), work);
}

}  // namespace
}  // namespace quarnel::app::forge
