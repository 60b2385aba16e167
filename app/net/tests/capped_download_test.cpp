/*
 * Runs capped_download against a local HTTPS server whose paths choose the size, redirects or
 * delays of the answer. The fixture starts one server for the whole suite, and each test makes its
 * own session that accepts the server's certificate authority. Because the server's counters run
 * on from test to test, tests that read them compare a value from before with one from after.
 */
#include <gtest/gtest.h>

#include "https_server.hpp"
#include "quarnel/app/capped_download.hpp"

namespace quarnel::app::net {
namespace {

using testing::HttpsServer;

// Starting a server means making keys and a process, so it is done once per suite. SetUp checks it
// before each test, so a failed start is reported there and the test body is skipped.
class CappedDownload : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new HttpsServer; }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(server->running()); }
  // The certificate comes from an authority made for this run, which the system's bundle does not
  // know; without ca_file every request would fail.
  HttpSession session() const {
    HttpSession s;
    s.ca_file = server->ca_file();
    return s;
  }
  static HttpsServer* server;
};
HttpsServer* CappedDownload::server = nullptr;

// Not a multiple of the piece size: four pieces make 262,144 bytes and 37,856 remain, so the flush
// after the transfer is exercised too.
constexpr std::uint64_t limit = 300'000;

TEST_F(CappedDownload, capped_the_limit_passes_one_byte_more_fails) {
  struct Case {
    std::string path;
    bool ok;
  } cases[] = {
      {"/bytes?n=300000", true},
      {"/bytes?n=300001", false},
      {"/bytes?n=300000&chunk=1", true},
      {"/bytes?n=300001&chunk=1", false},
      {"/bytes?n=0", true},
  };
  for (const auto& c : cases) {
    auto got = capped_download(server->url(c.path), session(), limit);
    EXPECT_EQ(got.has_value(), c.ok) << c.path;
    if (c.ok) {
      ASSERT_TRUE(got) << got.error().message;
      EXPECT_EQ(got->response.status, 200);
      // The expected size is read back from the path: stoul starts after the first '=' and stops
      // at '&', so "300000&chunk=1" gives 300000.
      EXPECT_EQ(got->body.size(), std::stoul(c.path.substr(c.path.find('=') + 1)));
    } else {
      EXPECT_EQ(got.error().kind, NetErrorKind::too_large) << c.path;
    }
  }
}

// Ten bytes would fit easily, so too_large can come only from the announced 300,001.
TEST_F(CappedDownload, capped_an_announced_length_over_the_limit_is_refused_unread) {
  auto got = capped_download(server->url("/bytes?n=10&announce=300001"), session(), limit);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, NetErrorKind::too_large);
}

TEST_F(CappedDownload, capped_an_unannounced_body_is_dropped_within_a_piece_past_the_limit) {
  const auto before = server->stats()["written"].get<std::uint64_t>();
  // This limit is exactly 320 pieces. The 320th flush still passes, as equal is allowed, and the
  // 321st ends the transfer.
  auto got = capped_download(server->url("/bytes?n=30000000&chunk=1"), session(), 20'971'520);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, NetErrorKind::too_large);
  // The server wrote what socket buffers took besides; far less than the whole body.
  const auto written = server->stats()["written"].get<std::uint64_t>() - before;
  EXPECT_LT(written, 30'000'000u);
}

// Zero is a real limit and does not mean "unlimited": 0 > 0 is false, so an empty body passes,
// while a single byte is refused.
TEST_F(CappedDownload, capped_limit_zero_takes_only_an_empty_body) {
  EXPECT_TRUE(capped_download(server->url("/bytes?n=0"), session(), 0));
  EXPECT_FALSE(capped_download(server->url("/bytes?n=1"), session(), 0));
  EXPECT_FALSE(capped_download(server->url("/bytes?n=1&chunk=1"), session(), 0));
}

TEST_F(CappedDownload, capped_a_server_announcing_ten_bytes_gives_ten) {
  auto got = capped_download(server->url("/bytes?n=30000000&announce=10"), session(), limit);
  ASSERT_TRUE(got) << got.error().message;
  // The client stops reading at the announced length, so whatever the server has beyond ten bytes
  // never reaches on_body.
  EXPECT_EQ(got->body.size(), 10u);
}

TEST_F(CappedDownload, capped_https_only_on_every_hop_and_no_cookies) {
  EXPECT_EQ(capped_download("http://127.0.0.1:1/x", session(), limit).error().kind,
            NetErrorKind::transfer);
  auto to_http =
      capped_download(server->url("/redirect?to=http://127.0.0.1:1/x"), session(), limit);
  ASSERT_FALSE(to_http);
  EXPECT_EQ(to_http.error().kind, NetErrorKind::transfer);

  // %3F and %3D stand for '?' and '=', so the target is the relative "/bytes?n=5", which also
  // shows that a Location without a host is followed.
  auto followed = capped_download(server->url("/redirect?to=/bytes%3Fn%3D5"), session(), limit);
  ASSERT_TRUE(followed) << followed.error().message;
  EXPECT_EQ(followed->body, "xxxxx");

  const auto cookies_before = server->stats()["cookies"].get<int>();
  auto seen = capped_download(server->url("/cookie"), session(), limit);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->body, "ok");
  EXPECT_EQ(server->stats()["cookies"].get<int>(), cookies_before);
}

TEST_F(CappedDownload, capped_five_hops_at_most_and_the_hook_sees_each) {
  // Five redirects, then the body, each level's address escaped into the next.
  std::string url = "/bytes?n=1";
  // Escaping '%' as well adds one layer per round: "/" becomes "%2F", then "%252F". Each redirect
  // takes off one layer and finds the next complete address.
  for (int i = 0; i < 5; ++i) {
    std::string escaped;
    for (char c : url) {
      if (c == '?' || c == '=' || c == '&' || c == '%' || c == '/') {
        // Room for '%', two hex digits and the closing zero.
        char buf[4];
        std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
        escaped += buf;
      } else {
        escaped += c;
      }
    }
    url = "/redirect?to=" + escaped;
  }
  int hops = 0;
  auto five = capped_download(server->url(url), session(), limit,
                              [&](const std::string&) { return ++hops, true; });
  ASSERT_TRUE(five) << five.error().message;
  EXPECT_EQ(hops, 5);
  EXPECT_EQ(five->body, "x");
  HttpSession four = session();
  // The same chain has five redirects: hops 0 to 3 are followed and the redirect at hop 4 is
  // refused.
  four.max_redirects = 4;
  auto refused = capped_download(server->url(url), four, limit);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, NetErrorKind::too_many_redirects);
  // A hook that says no ends at the redirect answer.
  auto stopped =
      capped_download(server->url(url), session(), limit, [](const std::string&) { return false; });
  // Stopping by the hook is a success that carries the redirect's own status, unlike running out
  // of redirects.
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->response.status, 302);
}

TEST_F(CappedDownload, capped_a_stalling_server_times_out) {
  HttpSession s = session();
  // One second without progress should end this; the three seconds for the whole transfer bound
  // the test if it does not.
  s.request_timeout = std::chrono::milliseconds(1000);
  s.resource_timeout = std::chrono::milliseconds(3000);
  auto got = capped_download(server->url("/stall"), s, limit);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, NetErrorKind::transfer);
}

TEST_F(CappedDownload, capped_a_cancelled_download_ends) {
  runtime::CancellationSource source;
  // Cancelled before the call, so the outcome does not depend on timing: the first progress call
  // already sees it.
  source.cancel();
  auto got =
      capped_download(server->url("/slow?n=10&wait=2"), session(), limit, {}, source.token());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, NetErrorKind::cancelled);
}

TEST(CappedDownloadCertificate, capped_another_hosts_certificate_is_refused) {
  HttpsServer other("other.example");
  ASSERT_TRUE(other.running());
  HttpSession s;
  s.ca_file = other.ca_file();
  auto got = capped_download(other.url("/bytes?n=1"), s, limit);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, NetErrorKind::transfer);
}

}  // namespace
}  // namespace quarnel::app::net
