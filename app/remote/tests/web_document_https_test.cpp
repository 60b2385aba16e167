#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "https_server.hpp"
#include "quarnel/app/defaults_keys.hpp"
#include "quarnel/app/defaults_store.hpp"
#include "quarnel/app/manual_executor.hpp"
#include "quarnel/app/web_document.hpp"
#include "quarnel/testing/scratch.hpp"

using namespace quarnel::app;
using namespace quarnel::app::remote;
using Kind = FetchError::Kind;
using net::testing::HttpsServer;
namespace fs = std::filesystem;

namespace {

class WebFetch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new HttpsServer; }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server->running());
    server->reset();
  }
  static net::HttpSession session() { return web_document::session(server->ca_file()); }
  static int requests() { return server->stats()["requests"].get<int>(); }
  static HttpsServer* server;
};
HttpsServer* WebFetch::server = nullptr;

std::string text_of(const std::expected<std::string, WebFailure>& got) {
  if (got) return "text of " + std::to_string(got->size());
  if (got.error().fetch) return got.error().fetch->description();
  return got.error().kind == WebFailure::Kind::cancelled ? "cancelled" : "transfer";
}

}  // namespace

TEST_F(WebFetch, answers_are_taken_or_refused_as_the_cases_say) {
  const std::string max = std::to_string(web_document::kMaxBytes);
  const std::string over = std::to_string(web_document::kMaxBytes + 1);
  struct Case {
    std::string path;
    std::string outcome;
  } cases[] = {
      {"/bytes?n=" + max + "&type=text/plain", "text of " + max},
      {"/bytes?n=" + over + "&type=text/plain", "The document is larger than 10 MB."},
      {"/bytes?n=" + over + "&type=text/plain&chunk=1", "The document is larger than 10 MB."},
      {"/bytes?n=5&type=text/markdown", "text of 5"},
      {"/bytes?n=5&type=text/html",
       "The link is a web page, not a Markdown file. On GitHub and similar sites, use the file's Raw link."},
      {"/bytes?n=5&type=application/json", "The link is not a text document (application/json)."},
      {"/bytes?n=5&type=text/plain&status=404", "The server answered with status 404."},
      {"/bytes?n=5&type=text/plain&bad=1", "The document is not UTF-8 text."},
      {"/redirect?to=http://127.0.0.1:" + std::to_string(server->port()) +
           "/bytes%3Fn%3D5%26type%3Dtext/plain",
       "The link redirected to an address that is not HTTPS."},
      {"/redirect?to=/bytes%3Fn%3D3%26type%3Dtext/plain", "text of 3"},
  };
  for (const auto& c : cases) {
    bool asked = false;
    auto got = web_document::fetch(server->url(c.path), session(), [&](auto&, auto&) {
      asked = true;
      return true;
    });
    EXPECT_EQ(text_of(got), c.outcome) << c.path;
    EXPECT_FALSE(asked) << "within one host nothing is asked: " << c.path;
  }
  // No cookie is kept from one hop to the next.
  (void)web_document::fetch(server->url("/cookie"), session(), {});
  EXPECT_EQ(server->stats()["cookies"].get<int>(), 0);
}

TEST_F(WebFetch, a_redirect_to_another_host_is_asked_and_a_no_ends_silently) {
  const std::string elsewhere = server->url_on("localhost", "/bytes?n=4&type=text/plain");
  const std::string link = server->url("/redirect?to=" + net::percent_encode(elsewhere, "/:"));
  for (const bool yes : {false, true}) {
    std::vector<std::string> asked;
    auto got = web_document::fetch(link, session(),
                                   [&](const std::string& authority, const std::string& url) {
                                     asked.push_back(authority + " " + url);
                                     return yes;
                                   });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "localhost:" + std::to_string(server->port()) + " " + elsewhere);
    EXPECT_EQ(text_of(got), yes ? "text of 4" : "cancelled");
  }
}

TEST_F(WebFetch, a_redirect_loop_stops_after_five_hops) {
  nlohmann::json loop;
  loop["/loop"] = {
      {"status", 302},
      {"headers", nlohmann::json::array({nlohmann::json::array({"Location", "/loop"})})}};
  ASSERT_TRUE(server->serve(loop));
  auto got = web_document::fetch(server->url("/loop"), session(), {});
  EXPECT_EQ(text_of(got), "transfer");
  EXPECT_EQ(requests(), 1 + web_document::kMaxRedirects);
}

TEST_F(WebFetch, a_server_that_stops_answering_times_out) {
  auto s = session();
  s.request_timeout = std::chrono::milliseconds(1'000);
  auto got = web_document::fetch(server->url("/stall"), s, {});
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, WebFailure::Kind::transfer);
  EXPECT_FALSE(got.error().message.empty());
}

namespace {

// The whole road with a real pool and a real defaults file; the main executor is pumped
// until what a step waits for has happened.
struct Road {
  quarnel::testing::Scratch dir;
  runtime::ManualExecutor ex;
  runtime::BackgroundPool pool{1};
  settings::DefaultsStore defaults{dir / "defaults.json", ex};
  std::vector<std::string> questions, alerts;
  std::vector<std::string> opened;
  bool answer = true;
  std::unique_ptr<WebDocuments> docs;

  explicit Road(const std::string& ca) {
    docs = std::make_unique<WebDocuments>(WebDocuments::Services{
        ex,
        pool,
        defaults,
        files::Url::directory((dir / "Downloaded").string()),
        web_document::session(ca),
        [this](const std::string& title, const std::string&, std::function<void(bool)> done) {
          questions.push_back(title);
          done(answer);
        },
        [this](const std::string& title, const std::string& detail) {
          alerts.push_back(title + "\n" + detail);
        },
        [this](const files::Url& file) { opened.push_back(file.path()); },
        {}});
  }
  bool wait(const std::function<bool()>& done) { return ex.run_until(done, runtime::seconds(30)); }
};

std::string read(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

TEST_F(WebFetch, a_link_is_kept_opened_and_reloaded_by_a_second_get) {
  Road road(server->ca_file());
  const std::string link = server->url("/bytes?n=7&type=text/markdown");
  road.docs->fetch_and_open(link + "#part");
  ASSERT_TRUE(road.wait([&] { return !road.opened.empty(); }))
      << testing::PrintToString(road.alerts);
  EXPECT_TRUE(road.questions.empty()) << "the link's own host is not asked about again";
  const std::string file = road.opened[0];
  EXPECT_EQ(read(file), "xxxxxxx");
  EXPECT_EQ(requests(), 1);

  // The fragment does not make another file.
  road.docs->fetch_and_open(link);
  ASSERT_TRUE(road.wait([&] { return road.opened.size() == 2; }));
  EXPECT_EQ(road.opened[1], file);
  EXPECT_EQ(requests(), 2);

  fs::resize_file(file, 0);
  ASSERT_TRUE(road.docs->reload(files::Url::file(file)));
  ASSERT_TRUE(road.wait([&] { return read(file) == "xxxxxxx"; }));
  EXPECT_EQ(requests(), 3) << "Reload gets the document again";
  EXPECT_TRUE(road.alerts.empty());
  EXPECT_FALSE(road.docs->reload(files::Url::file((road.dir / "other.md").string())));
}

TEST_F(WebFetch, failures_reach_one_alert_and_a_declined_redirect_none) {
  Road road(server->ca_file());
  road.docs->fetch_and_open(server->url("/bytes?n=5&type=text/plain&status=404"));
  ASSERT_TRUE(road.wait([&] { return !road.alerts.empty(); }));
  EXPECT_EQ(road.alerts[0], "Couldn't open the document\nThe server answered with status 404.");

  // A declined redirect to another host: nothing shown.
  const std::string elsewhere = server->url_on("localhost", "/bytes?n=4&type=text/plain");
  road.answer = false;
  road.docs->fetch_and_open(server->url("/redirect?to=" + net::percent_encode(elsewhere, "/:")));
  ASSERT_TRUE(road.wait([&] { return road.questions.size() == 1; }));
  EXPECT_EQ(road.questions[0], "Open this document from localhost?");
  // One pool thread: the redirect's download has ended before the next one starts.
  road.answer = true;
  road.docs->fetch_and_open(server->url("/bytes?n=5&type=text/plain&status=404"));
  ASSERT_TRUE(road.wait([&] { return road.alerts.size() == 2; }));
  EXPECT_TRUE(road.opened.empty());
}
