/*
 * Tests the upload against a local HTTPS server and the mail bundle against a real temporary
 * folder. The server is started once for the ReportUpload suite and keeps a record of the requests
 * it gets, so it is reset before each test. The upload tests compare that record with the returned
 * result and with the captured log lines, which shows where a failed upload stopped. Ticket
 * parsing and mail texts are tested without the server.
 */
#include "quarnel/app/report_uploader.hpp"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "https_server.hpp"
#include "quarnel/app/log.hpp"

namespace quarnel::app::support {
namespace {

using net::testing::HttpsServer;

// Collects log records as "category: message" for as long as it lives. The sink holds a pointer to
// this object, so the destructor has to remove it before the lines are destroyed.
struct LogLines {
  LogLines() {
    runtime::log::set_sink([this](const runtime::log::Record& r) {
      lines.push_back(std::string(r.category) + ": " + std::string(r.message));
    });
  }
  ~LogLines() { runtime::log::set_sink({}); }
  std::vector<std::string> lines;
};

class ReportUpload : public ::testing::Test {
 protected:
  // Shared because one running server can serve the whole suite; the tests must therefore not rely
  // on what an earlier one left behind.
  static void SetUpTestSuite() { server = new HttpsServer; }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    // A failed assertion here makes GoogleTest skip the test body, so no test waits on a server
    // that did not start.
    ASSERT_TRUE(server->running());
    server->reset();
  }
  UploadSettings settings() const {
    UploadSettings s;
    // Lets the client check the test server's certificate against the server's own authority file
    // instead of the system's.
    s.ca_file = server->ca_file();
    return s;
  }
  // The requests the server saw: method, target, type and the body (POST) or its length.
  static nlohmann::json requests() { return server->stats()["reports"]; }
  static HttpsServer* server;
};
HttpsServer* ReportUpload::server = nullptr;

// The default zip is 11 bytes long: PK, two control bytes, a space and "bundle". The tests rely on
// that number.
core_api::BuiltReport report(std::string zip = "PK\x05\x06 bundle") {
  return {"QNV-0123456789AB", std::move(zip), {}};
}

TEST_F(ReportUpload, announces_then_puts_the_bundle) {
  const auto sent = upload(report(), server->url("/report"), settings());
  ASSERT_TRUE(sent) << sent.error().message;
  const auto seen = requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0][0], "POST");
  EXPECT_EQ(seen[0][2], "application/json");
  // Parsed before comparing, so the order of members does not matter. The size must be the string
  // "11", while the PUT below is recorded with the number 11.
  EXPECT_EQ(nlohmann::json::parse(seen[0][3].get<std::string>()),
            (nlohmann::json{{"id", "QNV-0123456789AB"}, {"size", "11"}}));
  EXPECT_EQ(seen[1], (nlohmann::json{"PUT", "/upload/r1", "application/zip", 11}));
}

// Each mode makes the server answer differently. One request means that upload() stopped after the
// announcement, two that the PUT was made as well.
TEST_F(ReportUpload, answers_decide_what_follows) {
  struct Case {
    std::string mode;
    std::optional<UploadErrorKind> error;  // none: sent
    std::size_t requests;
    std::size_t log_lines;
  };
  // In "http" the ticket itself can be read but its address is refused, which gives one request
  // and the only log line in the table. "number" and "bad" already fail in parse_ticket and log
  // nothing.
  const Case cases[] = {
      {"created", UploadErrorKind::bad_response, 1, 0},  // only 200 takes a ticket
      {"put204", std::nullopt, 2, 0},                    // any 2xx stores the bundle
      {"http", UploadErrorKind::insecure_upload, 1, 1},
      {"number", UploadErrorKind::bad_ticket, 1, 0},
      {"noid", std::nullopt, 2, 0},
      {"extra", std::nullopt, 2, 0},  // a null id and members it does not know
      {"big", UploadErrorKind::bad_response, 1, 0},
      {"bad", UploadErrorKind::bad_ticket, 1, 0},
  };
  for (const auto& c : cases) {
    // Without this the counts would add up over the cases. The new LogLines in each round does the
    // same for the log.
    server->reset();
    LogLines log;
    const auto sent = upload(report(), server->url("/report?mode=" + c.mode), settings());
    EXPECT_EQ(sent.has_value(), !c.error) << c.mode;
    // The kind is looked at only if the upload failed and was meant to; a mismatch between the two
    // was already reported above.
    if (!sent && c.error) {
      EXPECT_EQ(sent.error().kind, *c.error) << c.mode << ": " << sent.error().message;
      EXPECT_FALSE(sent.error().message.empty());
    }
    EXPECT_EQ(requests().size(), c.requests) << c.mode;
    EXPECT_EQ(log.lines.size(), c.log_lines) << c.mode;
    if (c.log_lines == 1 && !log.lines.empty()) {
      EXPECT_EQ(log.lines[0],
                "reports: The backend returned a non-HTTPS upload URL; nothing was uploaded");
    }
  }
}

TEST_F(ReportUpload, an_empty_bundle_announces_size_zero_and_puts_nothing) {
  ASSERT_TRUE(upload(report(""), server->url("/report"), settings()));
  const auto seen = requests();
  // An empty bundle still takes both requests; the PUT simply has a body of length 0.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(seen[0][3].get<std::string>())["size"], "0");
  EXPECT_EQ(seen[1][3], 0);
}

TEST_F(ReportUpload, a_stalling_service_times_out_and_nothing_is_put) {
  UploadSettings s = settings();
  // Short bounds keep the test to a few seconds; the stalled answer has to run into one of them.
  s.timeout = std::chrono::milliseconds(1'000);
  s.whole = std::chrono::milliseconds(3'000);
  const auto sent = upload(report(), server->url("/report?mode=stall"), s);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().kind, UploadErrorKind::transport);
  // The one request is the announcement: without an answer there is no address to put the bundle
  // to.
  EXPECT_EQ(requests().size(), 1u);
}

TEST(ReportTicket, parsing_takes_only_a_string_address) {
  struct Case {
    std::string body;
    bool ok;
  };
  // The http address is accepted because parsing leaves the scheme to checked_upload_url. The last
  // case, 100000 open brackets, has to end in a refusal and not in an exhausted stack.
  const Case cases[] = {
      {R"({"uploadURL":"https://r.example.org/u","reportID":"R-1"})", true},
      {R"({"uploadURL":"https://r.example.org/u","reportID":null})", true},
      {R"({"uploadURL":"https://r.example.org/u"})", true},
      {R"({"uploadURL":"http://r.example.org/u","more":[1,2]})", true},
      {R"({"uploadURL":"https://r.example.org/u","reportID":5})", false},
      {R"({"uploadURL":5})", false},
      {R"({"uploadURL":"no address"})", false},
      {R"({"uploadURL":""})", false},
      {R"({"reportID":"R-1"})", false},
      {R"(["https://r.example.org/u"])", false},
      {"", false},
      {std::string(100'000, '['), false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ticket(c.body).has_value(), c.ok) << c.body;
}

TEST(ReportMail, the_bundle_is_written_private_and_replaced) {
  const auto folder =
      std::filesystem::path(::testing::TempDir()) / ("reports-" + std::to_string(::getpid()));
  // The process id keeps runs at the same time apart; this clears what an aborted run with the
  // same id may have left, so write_bundle has to make the folder itself.
  std::filesystem::remove_all(folder);
  const auto first = write_bundle(report("one"), folder);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->filename(), "QNV-0123456789AB.zip");
  // The same id gives the same target, so this write has to replace the first file rather than
  // fail on it.
  const auto second = write_bundle(report("two"), folder);
  ASSERT_TRUE(second);
  std::ifstream in(*second, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "two");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(second->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // One entry after two writes shows that both temporary files were renamed away.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "no temporaries";

  // An id that is no plain file name cannot place the file elsewhere.
  for (const std::string id : {"../QNV-1", "a/b", "", ".hidden"}) {
    // The four ids break different rules of the name check: a slash behind dots, a slash inside,
    // no characters at all, and a leading dot.
    core_api::BuiltReport r = report();
    r.id = id;
    const auto refused = write_bundle(r, folder);
    ASSERT_FALSE(refused) << id;
    EXPECT_EQ(refused.error().kind, UploadErrorKind::write);
  }
  // A link in the folder's place is not followed.
  const auto link = folder.string() + "-link";
  std::filesystem::remove(link);
  // The link leads to a folder that was accepted a moment ago, so the refusal can only come from
  // the link itself.
  std::filesystem::create_directory_symlink(folder, link);
  EXPECT_FALSE(write_bundle(report(), link));
  std::filesystem::remove(link);
  std::filesystem::remove_all(folder);
}

TEST(ReportMail, subject_and_body_name_the_report) {
  EXPECT_EQ(report_subject("QNV-1"), "Quarnel Studio report QNV-1");
  EXPECT_EQ(report_body("QNV-1"), "Report QNV-1 is attached.");
}

}  // namespace
}  // namespace quarnel::app::support
