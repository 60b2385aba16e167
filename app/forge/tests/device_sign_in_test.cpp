/*
 * Tests device sign-in without a network or real waiting: the clock, the sleep and the post
 * function of DeviceAuthorization are replaced by lambdas. The fixture queues answers and records
 * addresses, forms, times and waits, so a test can check what was sent and when. The tests cover
 * starting, the check of the verification page, polling with its endings, connection loss and the
 * choice of client ids.
 */
#include <gtest/gtest.h>

#include <deque>

#include <nlohmann/json.hpp>

#include "forge_test_support.hpp"
#include "quarnel/app/device_sign_in.hpp"

namespace quarnel::app::forge {
namespace {

using namespace std::chrono_literals;
using K = DeviceError::Kind;

// Device sign-in on virtual time: `sleep` moves the clock and records each wait.
class Device : public ::testing::Test {
 protected:
  // The lambdas capture this and read the members when they are called, so a test can change now,
  // answers or cancel_in_sleep after the setup.
  void SetUp() override {
    auth = DeviceAuthorization::make(RemoteForge::gitlab, "git.example", "app-1", Endpoints{});
    auth.now = [this] { return now; };
    auth.cancel = cancel.token();
    auth.sleep = [this](double s, const runtime::CancellationToken& c) {
      waits.push_back(s);
      // Cancelling inside the sleep stands for a user who stops during a wait. The wait has been
      // recorded by then, but the clock does not move.
      if (cancel_in_sleep) cancel.cancel();
      if (c.is_cancelled()) return false;
      now += std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(s));
      return true;
    };
    auth.post = [this](const std::string& url, const std::map<std::string, std::string>& form)
        -> std::expected<FormAnswer, net::NetError> {
      urls.push_back(url);
      forms.push_back(form);
      post_times.push_back(now);
      // With no answer queued, the post fails with a network error, so a test must queue one
      // answer for each post it expects to succeed.
      if (answers.empty()) return std::unexpected(net::NetError{});
      auto a = answers.front();
      answers.pop_front();
      return a;
    };
  }
  void answer(long status, nlohmann::json body) {
    // A body that is not an object, such as nullptr, becomes an answer without an object, as for a
    // page that is not JSON.
    answers.push_back(FormAnswer{status, body.is_object() ? std::optional(body) : std::nullopt});
  }
  DeviceCode code(double interval = 5) const {
    // The code expires 900 seconds after the fixture's clock at the time of the call, not after
    // the start of the test.
    return DeviceCode{"ABCD", "https://git.example/oauth/device", now + 900s, interval, "dev"};
  }

  DeviceAuthorization auth;
  runtime::CancellationSource cancel;
  bool cancel_in_sleep = false;
  Instant now = Instant{} + 1'000'000s;
  std::deque<FormAnswer> answers;
  std::vector<std::string> urls;
  std::vector<std::map<std::string, std::string>> forms;
  std::vector<Instant> post_times;
  std::vector<double> waits;
};

TEST_F(Device, start_reads_the_code_with_defaults) {
  answer(200, {{"device_code", "dev"},
               {"user_code", "ABCD"},
               {"verification_uri", "https://git.example/oauth/device"}});
  const auto got = auth.start();
  ASSERT_TRUE(got);
  // The answer names neither an interval nor a lifetime, so the defaults of 5 and 900 seconds must
  // appear.
  EXPECT_EQ(got->interval, 5);
  EXPECT_EQ(got->expires_at, now + 900s);
  EXPECT_EQ(urls[0], "https://git.example/oauth/authorize_device");
  EXPECT_EQ(forms[0], (std::map<std::string, std::string>{{"client_id", "app-1"},
                                                          {"scope", "read_api read_repository"}}));
  answer(200, {{"device_code", "dev"},
               {"user_code", "ABCD"},
               {"interval", 0},
               {"verification_uri", "https://git.example/oauth/device"}});
  // An interval of 0 is raised to 1, which keeps polling from running without a pause.
  EXPECT_EQ(auth.start()->interval, 1);
}

TEST_F(Device, start_failures) {
  // The body matters as well as the status: invalid_client at 400 means a rejected client, while
  // an unknown error at 401 stays a server error. The last three cases have status 200 but no page
  // to show, a page on another host, or a page without https; all three count as unsupported.
  struct Case {
    long status;
    nlohmann::json body;
    DeviceError error;
  } cases[] = {
      {400, {{"error", "invalid_client"}}, {K::rejected_client, {}}},
      {401, {{"error", "other"}}, {K::network, ForgeError::server(401)}},
      {404, nullptr, {K::unsupported, {}}},
      {302, nullptr, {K::network, ForgeError::server(302)}},
      {200, {{"device_code", "d"}, {"user_code", "u"}}, {K::unsupported, {}}},
      {200,
       {{"device_code", "d"}, {"user_code", "u"}, {"verification_uri", "https://evil.example/"}},
       {K::unsupported, {}}},
      {200,
       {{"device_code", "d"}, {"user_code", "u"}, {"verification_uri", "http://git.example/"}},
       {K::unsupported, {}}},
  };
  for (const auto& c : cases) {
    answer(c.status, c.body);
    const auto got = auth.start();
    ASSERT_FALSE(got) << c.status;
    EXPECT_EQ(got.error(), c.error) << c.status << " " << c.body.dump();
  }
}

TEST_F(Device, own_pages) {
  // The port must agree as well as the host, where 443 equals no port at all because it is the
  // default for https. Letter case in the host is ignored, and a port that is not a number does
  // not match.
  struct Case {
    std::string url, host;
    bool own;
  } cases[] = {
      {"https://git.example:8443/x", "git.example:8443", true},
      {"https://git.example/x", "git.example:8443", false},
      {"https://git.example:443/x", "git.example", true},
      {"https://git.example:8443/x", "git.example", false},
      {"https://GIT.example/x", "Git.Example", true},
      {"http://git.example/x", "git.example", false},
      {"https://git.example/x", "git.example:port", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DeviceAuthorization::is_own_page(c.url, c.host), c.own) << c.url << " " << c.host;
  // For GitHub the host passed in is replaced by the one from the endpoints.
  const auto gh = DeviceAuthorization::make(RemoteForge::github, "anything", "id", Endpoints{});
  EXPECT_EQ(gh.host, "github.com");
}

TEST_F(Device, first_poll_one_interval_after_start_and_slow_down_adds_five) {
  answer(200, {{"error", "authorization_pending"}});
  answer(400, {{"error", "slow_down"}, {"interval", 60}});
  answer(400, {{"error", "slow_down"}});
  // The token is accepted although the status is 400, so the body decides here and not the status.
  answer(400, {{"access_token", "tok"}, {"refresh_token", "r"}, {"expires_in", 7200}});
  const Instant started = now;
  const auto got = auth.poll(code(5));
  ASSERT_TRUE(got);
  // The fixture's clock stands at the time of the last post, 35 seconds after the start, so the
  // expiry counts from there.
  EXPECT_EQ(*got, (GrantedToken{"tok", "r", now + 7200s}));
  // The first wait is the interval of 5, and a pending answer leaves it at 5. Each slow_down then
  // adds 5, giving 10 and 15; the interval of 60 sent with the first one is not used.
  EXPECT_EQ(waits, (std::vector<double>{5, 5, 10, 15}));
  EXPECT_EQ(post_times[0], started + 5s);
  EXPECT_EQ(urls[0], "https://git.example/oauth/token");
  EXPECT_EQ(forms[0].at("grant_type"), "urn:ietf:params:oauth:grant-type:device_code");
  EXPECT_EQ(forms[0].at("device_code"), "dev");
}

TEST_F(Device, poll_endings) {
  // An empty access token does not count as a grant, even with status 200, and ends as a server
  // error. An unknown error falls back to the meaning of its status, here not found.
  struct Case {
    long status;
    nlohmann::json body;
    DeviceError error;
  } cases[] = {
      {400, {{"error", "expired_token"}}, {K::expired, {}}},
      {400, {{"error", "access_denied"}}, {K::denied, {}}},
      {200, {{"access_token", ""}}, {K::network, ForgeError::server(200)}},
      {404, {{"error", "what"}}, {K::network, ForgeError::not_found(false)}},
  };
  for (const auto& c : cases) {
    answer(c.status, c.body);
    const auto got = auth.poll(code());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.error) << c.body.dump();
  }
}

TEST_F(Device, the_deadline_and_cancellation) {
  // Far more pending answers than are needed, so that the poll ends by its deadline and not
  // because the queue ran dry.
  for (int i = 0; i < 500; ++i) answer(400, {{"error", "authorization_pending"}});
  auto short_code = code(5);
  // With waits of 5 seconds, the test at second 10 still passes, since 10 is before 12. One more
  // wait and post follow at 15, and only then does the poll end.
  short_code.expires_at = now + 12s;
  const auto expired = auth.poll(short_code);
  ASSERT_FALSE(expired);
  EXPECT_EQ(expired.error().kind, K::expired);
  EXPECT_EQ(post_times.size(), 3u);  // at 5, 10 and 15 s: the deadline is tested before a wait

  // Pending answers are still queued, so only the cancelled sleep can end this poll.
  cancel_in_sleep = true;
  const auto stopped = auth.poll(code());
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, K::cancelled);
}

TEST(DeviceTransfer, unreachable_is_retried_offline_ends) {
  Instant now = Instant{} + 10s;
  int posts = 0;
  bool online = true;
  auto auth = DeviceAuthorization::make(RemoteForge::gitlab, "git.example", "id", Endpoints{});
  auth.now = [&] { return now; };
  auth.online = [&] { return online; };
  // The clock moves by whole seconds here, which is enough for the interval of 1 used below.
  auth.sleep = [&](double s, const runtime::CancellationToken&) {
    now += std::chrono::seconds(static_cast<int>(s));
    return true;
  };
  auth.post =
      [&](const std::string&,
          const std::map<std::string, std::string>&) -> std::expected<FormAnswer, net::NetError> {
    // The first two posts fail in transfer and the third brings the token, so a poll that retries
    // makes exactly three posts.
    if (++posts < 3) return std::unexpected(net::NetError{net::NetErrorKind::transfer, "", true});
    return FormAnswer{200, nlohmann::json{{"access_token", "t"}}};
  };
  const DeviceCode c{"u", "https://git.example/", now + 100s, 1, "d"};
  EXPECT_TRUE(auth.poll(c));
  EXPECT_EQ(posts, 3);
  // The same failure now meets a machine that is offline. The poll must end after its first post
  // and report offline instead of trying again.
  online = false;
  posts = 0;
  const auto off = auth.poll(c);
  ASSERT_FALSE(off);
  EXPECT_EQ(off.error(), (DeviceError{K::network, ForgeError::of(ForgeError::Kind::offline)}));
  EXPECT_EQ(posts, 1);
}

TEST(ClientIds, choice_and_stored_application_ids) {
  testing::ScratchDefaults d;
  const Endpoints e;
  const BuiltInClientIDs none;
  // With no built-in ids there is nothing to offer, even for the public host.
  EXPECT_EQ(client_id(RemoteForge::github, "github.com", d.store, none, e), std::nullopt);
  BuiltInClientIDs ids{"gh-id", "glc-id", ""};
  // The host "x" makes no difference for GitHub, whereas GitLab ids depend on the host.
  EXPECT_EQ(client_id(RemoteForge::github, "x", d.store, ids, e), "gh-id");
  EXPECT_EQ(client_id(RemoteForge::gitlab, "gitlab.com", d.store, ids, e), "glc-id");
  // The id is stored with the white space around it removed, and each server has its own.
  set_gitlab_server_id("  app-7\n", "git.example", d.store);
  set_gitlab_server_id("app-8", "other.example", d.store);
  EXPECT_EQ(client_id(RemoteForge::gitlab, "git.example", d.store, ids, e), "app-7");
  // The stored host is matched exactly here, so another letter case finds no id.
  EXPECT_EQ(client_id(RemoteForge::gitlab, "GIT.example", d.store, ids, e), std::nullopt);
  // A blank id leaves this server without one; the check at the end shows that the other server
  // keeps its own.
  set_gitlab_server_id(" ", "other.example", d.store);
  EXPECT_EQ(client_id(RemoteForge::gitlab, "other.example", d.store, ids, e), std::nullopt);
  EXPECT_EQ(gitlab_server_id("git.example", d.store), "app-7");
}

}  // namespace
}  // namespace quarnel::app::forge
