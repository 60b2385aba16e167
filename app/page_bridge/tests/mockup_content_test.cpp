/*
 * Checks how a mockup folder is served to a web view: mapping request addresses to files, the
 * content security policy, the content blocking rules, the host names a page may report, and the
 * content types. Address resolution runs against a real folder with links leading inside and
 * outside it. The other tests compare returned strings exactly, so a change in order or spacing of
 * the policy or the rules shows up here.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "quarnel/app/mockup_content.hpp"

namespace fs = std::filesystem;
namespace mockup = quarnel::app::page_bridge::mockup;

namespace {

constexpr const char* kToken = "0f8e6c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5b";

// Builds a site folder with secret.txt next to it, one level up, so that a request escaping the
// folder would find an existing file and not fail merely because it is missing.
class MockupResolve : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart. Ids are reused, so
    // leftovers of an earlier run are removed first.
    base_ = fs::temp_directory_path() / ("mockup-resolve-" + std::to_string(::getpid()));
    fs::remove_all(base_);
    folder_ = base_ / "site";
    fs::create_directories(folder_ / "pages");
    fs::create_directories(folder_ / "a");
    write(folder_ / "index.html");
    write(folder_ / "pages" / "a b.html");
    write(folder_ / "b.html");
    write(folder_ / "a" / "b.html");
    write(base_ / "secret.txt");
    fs::create_symlink(folder_ / "b.html", folder_ / "inside-link.html");
    fs::create_symlink(base_ / "secret.txt", folder_ / "outside-link.txt");
    // Expected paths are built from folder_ and compared with resolved ones, so links in the
    // temporary path must be gone. The call comes last because canonical needs an existing path.
    folder_ = fs::canonical(folder_);
  }
  void TearDown() override { fs::remove_all(base_); }
  static void write(const fs::path& p) { std::ofstream(p) << "x"; }
  // Varies the token in the address while the expected one stays kToken, so a test can present a
  // wrong token by passing a second argument.
  std::optional<std::string> resolve(const std::string& path, const char* token = kToken) {
    return mockup::resolve("qnmock://" + std::string(token) + path, folder_.string(), kToken);
  }
  fs::path base_, folder_;
};

}  // namespace

TEST_F(MockupResolve, ServesFilesInsideTheFolderOnly) {
  struct Case {
    std::string path;
    std::optional<std::string> file;  // below the folder
  };
  // Percent escapes are decoded before the path is judged, so %2E%2E is refused like a plain "..".
  // Dot segments are refused and not folded away: /a/../b.html would end at the existing b.html
  // and still yields nothing. A link that stays inside is answered with the path of its target,
  // and a subfolder such as /a is not served.
  const Case cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/pages/a%20b.html", "pages/a b.html"},
      {"/a/b.html?x=1#top", "a/b.html"},
      {"/inside-link.html", "b.html"},
      {"/%2E%2E/secret.txt", std::nullopt},
      {"/a/./b.html", std::nullopt},
      {"/a/../b.html", std::nullopt},
      {"/a%2F..%2Fb.html", std::nullopt},
      {"/b%00.html", std::nullopt},
      {"/%zz", std::nullopt},
      {"/outside-link.txt", std::nullopt},
      {"/a", std::nullopt},
      {"/missing.html", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = resolve(c.path);
    if (c.file)
      EXPECT_EQ(got, (folder_ / *c.file).string()) << c.path;
    else
      EXPECT_EQ(got, std::nullopt) << c.path;
  }
}

TEST_F(MockupResolve, RefusesAnotherSchemeOrToken) {
  EXPECT_EQ(resolve("/", "0f8e6c1a-2b3d-4e5f-8a9b-0c1d2e3f4a5c"), std::nullopt);
  // Tokens are compared exactly: the same digits in capitals do not match. The scheme in the next
  // check is just as strict.
  EXPECT_EQ(resolve("/", "0F8E6C1A-2B3D-4E5F-8A9B-0C1D2E3F4A5B"), std::nullopt);
  EXPECT_EQ(mockup::resolve(std::string("QNMOCK://") + kToken + "/", folder_.string(), kToken),
            std::nullopt);
  // With three slashes the token's place is empty, and index.html is not served although it exists
  // at this point.
  EXPECT_EQ(mockup::resolve("qnmock:///index.html", folder_.string(), kToken), std::nullopt);
  // No index.html: nothing to serve for the folder itself.
  fs::remove(folder_ / "index.html");
  EXPECT_EQ(resolve("/"), std::nullopt);
}

TEST(MockupPolicy, ListsAllowedHostsInOrderAfterTheFixedSources) {
  EXPECT_EQ(mockup::content_security_policy({}),
            "default-src qnmock: 'unsafe-inline' 'unsafe-eval' data: blob:; connect-src qnmock:; "
            "frame-ancestors 'none'; form-action 'none'");
  EXPECT_EQ(mockup::content_security_policy({"fonts.example.org", "cdn.example.com"}),
            "default-src qnmock: 'unsafe-inline' 'unsafe-eval' data: blob: "
            "https://cdn.example.com https://fonts.example.org; connect-src qnmock: "
            "https://cdn.example.com https://fonts.example.org; frame-ancestors 'none'; "
            "form-action 'none'");
}

TEST(MockupRules, BlockEverythingThenLetAllowedHostsThrough) {
  EXPECT_EQ(mockup::rules_json({}),
            R"([{"action":{"type":"block"},"trigger":{"url-filter":"^https?://"}}])");
  // ignore-previous-rules cancels rules that stand before it, so the block has to come first. The
  // dots are escaped so that they match literally, with the backslash doubled for JSON. The
  // closing [:/] ends the host name; without it, cdn.example.com.org would match too.
  EXPECT_EQ(mockup::rules_json({"cdn.example.com"}),
            R"([{"action":{"type":"block"},"trigger":{"url-filter":"^https?://"}},)"
            R"({"action":{"type":"ignore-previous-rules"},)"
            R"("trigger":{"url-filter":"^https://cdn\\.example\\.com[:/]"}}])");
}

TEST(MockupHostReport, AcceptsOnlyPlainHostNames) {
  struct Case {
    std::string posted;
    std::optional<std::string> host;
  };
  // Accepted names come back in lower case. The length limit lies at 253 characters: 249 letters
  // plus ".com" pass, and one letter more fails.
  const Case cases[] = {
      {"CDN.Example.com", "cdn.example.com"},
      {"a-b.example.org", "a-b.example.org"},
      {"", std::nullopt},
      {"localhost", std::nullopt},
      {".example.com", std::nullopt},
      {"-example.com", std::nullopt},
      {"example.com.", std::nullopt},
      {"ex_ample.com", std::nullopt},
      {"exämple.com", std::nullopt},
      {std::string(250, 'a') + ".com", std::nullopt},
      {std::string(249, 'a') + ".com", std::string(249, 'a') + ".com"},
  };
  for (const Case& c : cases) EXPECT_EQ(mockup::accept_host(c.posted), c.host) << c.posted;
  EXPECT_NE(mockup::host_report_script().find("messageHandlers.qnmockHosts.postMessage(host)"),
            std::string_view::npos);
}

TEST(MockupContentType, KnowsCommonWebFiles) {
  // The last extension counts, in any letter case. An unknown extension and a missing one both
  // fall back to application/octet-stream.
  EXPECT_EQ(mockup::content_type("landing.page.html"), "text/html");
  EXPECT_EQ(mockup::content_type("a/style.CSS"), "text/css");
  EXPECT_EQ(mockup::content_type("logo.svg"), "image/svg+xml");
  EXPECT_EQ(mockup::content_type("data.bin"), "application/octet-stream");
  EXPECT_EQ(mockup::content_type("README"), "application/octet-stream");
}
