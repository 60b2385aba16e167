/*
 * Pins the wording, equality and unreachable classes of ForgeError, then the two functions that
 * turn network results into errors or reset times. from_transfer receives the online check as a
 * callable and rate_limit_reset receives the current time as an argument, so the results do not
 * depend on the machine's connection or clock. The cases form tables or short lists of inputs with
 * the exact value expected. The wording test also sets the process time zone, because one message
 * contains a time of day.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "quarnel/app/forge_error.hpp"

namespace quarnel::app::forge {
namespace {

using K = ForgeError::Kind;
using namespace std::chrono_literals;

// The expected 22:13 is a UTC time, so the zone is fixed before a message is built. 1'700'000'000
// s after the epoch falls at 22:13:20 UTC, and adding three whole days moves the date but not the
// time.
TEST(ForgeErrorText, every_kind_has_its_text) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // A reset on another day shows the time of day only.
  const Instant reset = Instant{} + 1'700'000'000s + 3 * 24h;
  // The host appears in the text for unauthorized, forbidden and unreachable. For ip_allow_list it
  // must stay out: the case passes "secret.host" and expects a sentence without it.
  struct Case {
    ForgeError error;
    std::string text;
  } cases[] = {
      {ForgeError::not_found(true),
       "The repository or file was not found. If it is private, add a read-only token in "
       "Settings \u2192 Accounts (GitHub: fine-grained, Contents read-only; GitLab: read_api)."},
      {ForgeError::not_found(false), "The repository, branch or file was not found."},
      {ForgeError::with_host(K::unauthorized, "127.0.0.1:8443"),
       "The token for 127.0.0.1:8443 no longer works. Update it in Settings \u2192 Accounts."},
      {ForgeError::with_host(K::forbidden, "github.com"),
       "Your token for github.com can't read this repository. Check its access."},
      {ForgeError::rate_limited(std::nullopt),
       "The server's request limit was reached. Try again later, or add a token in Settings "
       "\u2192 Accounts."},
      {ForgeError::rate_limited(reset),
       "The server's request limit was reached. Try again after 22:13, or add a token in "
       "Settings \u2192 Accounts."},
      {ForgeError::with_host(K::unreachable, "git.corp"),
       "Can't reach git.corp. If it's on a private network, check that Tailscale or your VPN "
       "is connected."},
      {ForgeError::with_host(K::ip_allow_list, "secret.host"),
       "This organisation only allows access from approved networks. Connect to your VPN and "
       "try again."},
      {ForgeError::server(503), "The server answered with an error (503). Try again later."},
      {ForgeError::server(0), "The server answered with an error (0). Try again later."},
      {ForgeError::of(K::too_large), "The file is larger than 10 MB."},
      {ForgeError::of(K::not_text), "The file is not text."},
      {ForgeError::of(K::offline),
       "The server cannot be reached. Check the connection and try again."},
      {ForgeError::of(K::refused_redirect),
       "The server redirected to an address Quarnel Studio does not follow."},
      {ForgeError::of(K::not_https), "Quarnel Studio reads repositories only over HTTPS."},
      {ForgeError::of(K::unexpected_response),
       "The server sent an answer Quarnel Studio cannot read. Try again later."},
  };
  // Whole strings are compared, so a change to the wording, the port or the arrow character has to
  // be made in the table too.
  for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);
}

TEST(ForgeErrorText, equality_and_unreachable_classes) {
  // Two errors without a reset time are equal; the absent time counts as a value like any other.
  EXPECT_EQ(ForgeError::rate_limited(std::nullopt), ForgeError::rate_limited(std::nullopt));
  // These two resets fall in the same minute and would show the same time of day, yet they differ:
  // equality looks at the stored instant, not at the message.
  EXPECT_NE(ForgeError::rate_limited(Instant{} + 1s), ForgeError::rate_limited(Instant{} + 2s));
  EXPECT_NE(ForgeError::not_found(true), ForgeError::not_found(false));
  EXPECT_TRUE(ForgeError::of(K::offline).is_unreachable());
  EXPECT_TRUE(ForgeError::with_host(K::unreachable, "a").is_unreachable());
  // A server error with status 0 still counts as an answer problem, not as a lost connection.
  EXPECT_FALSE(ForgeError::server(0).is_unreachable());
}

TEST(ForgeErrorTransfer, failures_before_an_answer) {
  // The two transfer errors differ only in their last field, which decides between a
  // connection-type failure and a general server error.
  net::NetError lost{net::NetErrorKind::transfer, "x", true};
  net::NetError other{net::NetErrorKind::transfer, "x", false};
  const auto online = [] { return true; };
  const auto offline = [] { return false; };
  // With a connection-type failure the online check picks the result: online blames the host,
  // offline blames the local connection and drops the host name.
  EXPECT_EQ(from_transfer(lost, "h", online), ForgeError::with_host(K::unreachable, "h"));
  EXPECT_EQ(from_transfer(other, "h", online), ForgeError::server(0));
  EXPECT_EQ(from_transfer(lost, "h", offline), ForgeError::of(K::offline));
  EXPECT_EQ(from_transfer({net::NetErrorKind::too_large, "", false}, "h", online),
            ForgeError::of(K::too_large));
  // Cancellation wins over the offline state, so a cancelled request is not reported as a
  // connection problem.
  EXPECT_EQ(from_transfer({net::NetErrorKind::cancelled, "", false}, "h", offline),
            ForgeError::of(K::cancelled));
}

TEST(ForgeErrorRateLimit, headers_decide) {
  const Instant now = Instant{} + 1'000s;
  struct Case {
    net::Headers headers;
    // There are three outcomes. An empty outer optional means not rate limited, a set outer with
    // an empty inner means limited with no known reset, and both set gives the reset time. In the
    // table std::nullopt is the first and std::optional<Instant>{} the second.
    std::optional<std::optional<Instant>> expected;
  } cases[] = {
      {{{"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", "1700000000"}},
       std::optional<Instant>{Instant{} + 1'700'000'000s}},
      {{{"x-ratelimit-remaining", "0"}}, std::optional<Instant>{}},
      {{{"RateLimit-Remaining", " 0 "}}, std::optional<Instant>{}},
      {{{"x-ratelimit-remaining", "12"}, {"retry-after", "30"}}, std::optional<Instant>{now + 30s}},
      {{{"x-ratelimit-remaining", "12"}}, std::nullopt},
      {{{"retry-after", "Wed, 21 Oct 2015 07:28:00 GMT"}}, std::nullopt},
      {{{"x-ratelimit-remaining", "0"}, {"retry-after", "30"}, {"x-ratelimit-reset", "later"}},
       std::optional<Instant>{}},
      {{}, std::nullopt},
      // Beyond what the clock holds: limited, with no time to show.
      {{{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", "99999999999999"}},
       std::optional<Instant>{}},
      {{{"retry-after", "999999999999999"}}, std::optional<Instant>{}},
  };
  // Names match in either letter case and " 0 " counts as zero. A numeric retry-after means
  // limited even with 12 requests remaining, and is added to now: 1000 s + 30 s = 1030 s. The
  // reset header is an absolute time instead. An unreadable reset gives no time, even when a
  // retry-after stands beside it.
  for (const auto& c : cases) {
    net::HttpResponse r;
    r.headers = c.headers;
    // The first header names the failing case; the empty case has no element 0, so it is tested
    // for before indexing.
    EXPECT_EQ(rate_limit_reset(r, now), c.expected)
        << (c.headers.empty() ? "" : c.headers[0].first);
  }
}

}  // namespace
}  // namespace quarnel::app::forge
