/*
 * Checks which redirects are followed silently, which need consent and which are refused. An
 * address is reduced to a normalised authority, the decision compares it with the one already
 * accepted, and ApprovedHostRedirects carries the accepted authority from one redirect to the
 * next, asking through a callback when it changes.
 */
#include <gtest/gtest.h>

#include "quarnel/app/redirect_policy.hpp"

namespace quarnel::app::page_bridge {
namespace {

using Kind = RedirectDecision::Kind;

// Upper case is folded, user info is dropped, and port 443 disappears as the https default while
// 8443 stays. An address without a host has no authority.
TEST(redirect_policy, authorities) {
  struct Case {
    const char* url;
    std::optional<std::string> authority;
  } cases[] = {
      {"https://Example.ORG/a", "example.org"},
      {"https://example.org:443/a", "example.org"},
      {"https://example.org:8443/a", "example.org:8443"},
      {"https://[2001:DB8::1]/a", "[2001:db8::1]"},
      {"https://[2001:db8::1]:8443/a", "[2001:db8::1]:8443"},
      {"https://user:pw@example.org/a", "example.org"},
      {"https:///a", std::nullopt},
      {"mailto:a@b", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(redirect_policy::authority_of(c.url), c.authority) << c.url;
}

// The same host is not enough: over plain http it is refused. A different port makes a different
// authority, so 8443 asks. Only an ask result carries an authority, the one to put in the
// question.
TEST(redirect_policy, decisions) {
  struct Case {
    const char* url;
    Kind kind;
    std::string authority;
  } cases[] = {
      {"https://docs.example.org/b", Kind::follow, ""},
      {"https://DOCS.example.org:443/b", Kind::follow, ""},
      {"http://docs.example.org/b", Kind::refuse, ""},
      {"ftp://docs.example.org/b", Kind::refuse, ""},
      {"https:///b", Kind::refuse, ""},
      {"https://docs.example.org:8443/b", Kind::ask, "docs.example.org:8443"},
      {"https://cdn.example.net/b", Kind::ask, "cdn.example.net"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(redirect_policy::decide("Docs.Example.org", c.url),
              (RedirectDecision{c.kind, c.authority}))
        << c.url;
}

TEST(redirect_policy, a_download_remembers_the_host_the_user_accepted) {
  std::vector<std::string> asked;
  ApprovedHostRedirects redirects("docs.example.org",
                                  [&](const std::string& authority, const std::string&) {
                                    asked.push_back(authority);
                                    return authority == "cdn.example.net";
                                  });
  EXPECT_TRUE(redirects.will_redirect("https://cdn.example.net/1"));
  EXPECT_TRUE(
      redirects.will_redirect("https://cdn.example.net/2"));  // within the accepted host: silent
  EXPECT_FALSE(
      redirects.will_redirect("https://docs.example.org/3"));  // back to the first host asks again
  // Three redirects lead to two questions, because the second stayed on the accepted host.
  EXPECT_EQ(asked, (std::vector<std::string>{"cdn.example.net", "docs.example.org"}));
  EXPECT_EQ(redirects.outcome(), ApprovedHostRedirects::Outcome::declined);

  // No callback is given, and the outcome is refused, not declined: declined stands for a question
  // that was answered with no.
  ApprovedHostRedirects other("docs.example.org", {});
  EXPECT_FALSE(other.will_redirect("http://docs.example.org/plain"));
  EXPECT_EQ(other.outcome(), ApprovedHostRedirects::Outcome::refused);
  EXPECT_EQ(redirects.outcome(), ApprovedHostRedirects::Outcome::declined);
}

}  // namespace
}  // namespace quarnel::app::page_bridge
