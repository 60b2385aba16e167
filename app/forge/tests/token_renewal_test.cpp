/*
 * Runs a token renewal with no network and no real clock: the fixture plugs a scripted POST, a
 * settable time and an in-memory secret store into it. A test stores a credential, sets the
 * scripted answer, calls fresh with the token it holds and whether that token was rejected, then
 * checks the returned token, the POST count and what is stored. Two tests call fresh from worker
 * threads, to check where the write runs and that concurrent callers share one POST. The last test
 * checks the addresses built for each forge and needs no fixture.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "forge_test_support.hpp"
#include "quarnel/app/token_renewal.hpp"

namespace quarnel::app::forge {
namespace {

using namespace std::chrono_literals;

// A renewal on virtual time whose token endpoint is scripted.
class Renewal : public ::testing::Test {
 protected:
  void SetUp() override {
    renewal.account = account;
    renewal.host = "git.example";
    renewal.store = &tokens;
    renewal.refresher = &refresher;
    renewal.client_id = [] { return std::optional<std::string>("app-1"); };
    // Reads the fixture's clock at each call, so a test moves time just by assigning to now.
    renewal.now = [this] { return now; };
    renewal.post = [this](const std::string& url, const std::map<std::string, std::string>& form)
        -> std::expected<FormAnswer, net::NetError> {
      ++posts;
      last_url = url;
      last_form = form;
      // An unset answer plays a network failure. The POST is counted and its form recorded first,
      // so a failed request still shows up in posts.
      if (!answer) return std::unexpected(net::NetError{});
      return *answer;
    };
  }
  void store(ForgeCredential c) { ASSERT_TRUE(tokens.save(c.stored(), account)); }
  // A body that is not a JSON object becomes no body at all, so reply(200, nullptr) stands for an
  // answer that could not be read as an object.
  static FormAnswer reply(long status, nlohmann::json body) {
    return FormAnswer{status, body.is_object() ? std::optional(body) : std::nullopt};
  }

  testing::ScratchDefaults d;
  MemorySecretStore secrets;
  ForgeTokens tokens{secrets, d.store, testing::hosts()};
  TokenRefresher refresher;
  ForgeAccount account{"git.example", RemoteForge::gitlab, "ann", {}};
  TokenRenewal renewal;
  Instant now = Instant{} + 2'000'000'000s;
  std::optional<FormAnswer> answer;
  std::atomic<int> posts{0};
  std::string last_url;
  std::map<std::string, std::string> last_form;
};

// Pins the edge of the renewal window: an expiry exactly 300 s ahead is not yet soon, so fresh
// hands back the stored token without a POST, while 299 s ahead sends one.
TEST_F(Renewal, expiry_300_s_ahead_renews_nothing_299_s_renews) {
  store({1, "old", "r1", now + 300s, true});
  EXPECT_FALSE(renewal.expiring_soon());
  EXPECT_EQ(renewal.fresh("old", false), "old");
  EXPECT_EQ(posts, 0);
  now -= 1s;  // the same expiry is now 301 s ahead; move it to 299 s
  store({1, "old", "r1", now + 299s, true});
  EXPECT_TRUE(renewal.expiring_soon());
  answer = reply(200, {{"access_token", "new"}, {"expires_in", 7200}});
  EXPECT_EQ(renewal.fresh("old", false), "new");
  EXPECT_EQ(posts, 1);
  EXPECT_EQ(last_url, "https://git.example/oauth/token");
  EXPECT_EQ(last_form,
            (std::map<std::string, std::string>{
                {"client_id", "app-1"}, {"grant_type", "refresh_token"}, {"refresh_token", "r1"}}));
  const auto c = tokens.credential(account);
  ASSERT_TRUE(c);
  // The answer carried no refresh token, so the old r1 must be kept, and the expiry is counted
  // from the virtual clock: now plus 7200 s.
  EXPECT_EQ(*c, (ForgeCredential{1, "new", "r1", now + 7200s, true}));
}

// A client on a worker thread hands the write of the renewed credential to the thread that
// owns the stored accounts; the renewal waits for it, and one that could not run is no token.
TEST_F(Renewal, the_renewed_credential_is_written_where_write_on_main_runs_it) {
  for (const bool runs : {true, false}) {
    SCOPED_TRACE(runs);
    store({1, "old", "r1", now + 10s, true});
    std::thread::id writer;
    renewal.write_on_main = [&](const std::function<bool()>& write) {
      if (!runs) return false;
      // A separate thread plays the owner of the accounts. Joining it before returning means the
      // write has finished, and writer is set, by the time the renewal goes on.
      std::thread owner([&] {
        writer = std::this_thread::get_id();
        EXPECT_TRUE(write());
      });
      owner.join();
      return true;
    };
    answer = reply(200, {{"access_token", "new"}, {"expires_in", 7200}});
    std::optional<std::string> got;
    std::thread worker([&] { got = renewal.fresh("old", false); });
    // The id has to be taken before join, because a joined std::thread reports the empty id and
    // the comparison below would then prove nothing.
    const auto worker_id = worker.get_id();
    worker.join();
    EXPECT_EQ(got, runs ? std::optional<std::string>("new") : std::nullopt);
    EXPECT_EQ(tokens.credential(account)->access, runs ? "new" : "old");
    if (runs) {
      EXPECT_NE(writer, worker_id);
    }
  }
}

// The single count at the end covers every call above it. A held token that differs from the
// stored one, or none held, gets the stored token even though it expired 10 s ago.
TEST_F(Renewal, no_request_when_nothing_can_or_need_be_renewed) {
  store({1, "old", "r1", now - 10s, true});
  EXPECT_EQ(renewal.fresh(std::nullopt, false), "old");  // no held token: the stored one
  EXPECT_EQ(renewal.fresh("other", true), "old");        // someone renewed meanwhile
  store({1, "plain", std::nullopt, std::nullopt, true});
  EXPECT_EQ(renewal.fresh("plain", false), "plain");
  EXPECT_EQ(renewal.fresh("plain", true), std::nullopt);  // rejected, nothing to renew with
  store({1, "old", "r1", std::nullopt, true});
  renewal.client_id = [] { return std::optional<std::string>(); };
  EXPECT_EQ(renewal.fresh("old", true), std::nullopt);
  EXPECT_EQ(posts, 0);
}

TEST_F(Renewal, a_refused_refresh_token_is_not_sent_again) {
  store({1, "old", "r1", std::nullopt, true});
  // The error key decides by being there, even with a null value: the access token beside it is
  // ignored and r1 counts as refused, so the second call sends nothing.
  answer = reply(200, {{"error", nullptr}, {"access_token", "ignored"}});
  EXPECT_EQ(renewal.fresh("old", true), std::nullopt);
  EXPECT_EQ(renewal.fresh("old", true), std::nullopt);
  EXPECT_EQ(posts, 1);
  // Only r1 was remembered as refused, so r2 is sent once, which takes the count from 1 to 2.
  store({1, "old", "r2", std::nullopt, true});  // a new sign-in
  answer = reply(400, nlohmann::json::object());
  EXPECT_EQ(renewal.fresh("old", true), std::nullopt);
  EXPECT_EQ(posts, 2);
}

TEST_F(Renewal, answers_classified) {
  const Instant t0 = Instant{} + 100s;
  using O = RefreshOutcome::Kind;
  // Status and body are judged together: a 401 is a refusal even with a token in its body, a 302
  // is a failure, and a 200 renews only with a non-empty string as access_token.
  struct Case {
    FormAnswer answer;
    O kind;
  } cases[] = {
      {reply(401, {{"access_token", "x"}}), O::refused},
      {reply(302, {{"access_token", "x"}}), O::failed},
      {reply(200, nullptr), O::failed},
      {reply(200, nlohmann::json::object()), O::failed},
      {reply(200, {{"error", "invalid_grant"}}), O::refused},
      {reply(200, {{"access_token", ""}}), O::failed},
      {reply(200, {{"access_token", 5}}), O::failed},
      {reply(200, {{"access_token", "x"}}), O::renewed},
  };
  for (const auto& c : cases)
    EXPECT_EQ(classify_refresh(c.answer, RemoteForge::github, "r", t0).kind, c.kind);
  const auto text_expiry = classify_refresh(
      reply(200, {{"access_token", "x"}, {"expires_in", "60"}, {"refresh_token", "r9"}}),
      RemoteForge::github, "r", t0);
  // An expires_in given as text is dropped rather than read as 60 s, so no expiry is stored, while
  // the new r9 still replaces the r passed in.
  EXPECT_EQ(text_expiry.credential, (ForgeCredential{1, "x", "r9", std::nullopt, false}));
}

TEST_F(Renewal, concurrent_callers_share_one_renewal) {
  store({1, "old", "r1", std::nullopt, true});
  std::atomic<bool> release{false};
  answer = reply(200, {{"access_token", "new"}});
  // Keeps a copy of the fixture's POST before replacing it; the gated version below calls this
  // copy once release is set.
  auto scripted = renewal.post;
  renewal.post = [&](const std::string& url, const std::map<std::string, std::string>& form) {
    while (!release) std::this_thread::yield();
    return scripted(url, form);
  };
  std::vector<std::thread> threads;
  // Sized up front so that each thread writes its own element and the vector never reallocates
  // under them.
  std::vector<std::optional<std::string>> got(10);
  for (int i = 0; i < 10; ++i)
    threads.emplace_back([&, i] { got[i] = renewal.fresh("old", true); });
  // Callers that join while the renewal runs wait for it; any that come after it find the
  // new token stored. Either way one POST.
  std::this_thread::sleep_for(50ms);
  release = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(posts, 1);
  for (const auto& g : got) EXPECT_EQ(g, "new");
}

// GitHub's addresses ignore the host argument. GitLab's are built from it with the port kept, and
// a host that is empty or contains a slash gives no address.
TEST(OAuthEndpoints, addresses) {
  const Endpoints e;
  EXPECT_EQ(token_url(RemoteForge::github, "whatever", e),
            "https://github.com/login/oauth/access_token");
  EXPECT_EQ(device_code_url(RemoteForge::github, "x", e), "https://github.com/login/device/code");
  EXPECT_EQ(device_code_url(RemoteForge::gitlab, "git.example:8443", e),
            "https://git.example:8443/oauth/authorize_device");
  EXPECT_EQ(token_url(RemoteForge::gitlab, "bad/host", e), std::nullopt);
  EXPECT_EQ(token_url(RemoteForge::gitlab, "", e), std::nullopt);
}

}  // namespace
}  // namespace quarnel::app::forge
