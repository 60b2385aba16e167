/*
 * Fetches remote images from inside a real page, through the app's own scheme, and compares what
 * the page gets with what an HTTPS test server saw. The fixture shares one server across the
 * suite, resets it before each test and opens a view whose controller allows one remote load.
 * Scripts evaluated in the page do the fetching, and the server's counters tell a request refused
 * inside the app from one that went out. Two tests replace the view with one that knows a local
 * copy of a repository, with the allowance at zero, so that the images have to come through the
 * copy.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../../net/tests/https_server.hpp"
#include "quarnel/app/capped_download.hpp"
#include "quarnel/app/stub_core.hpp"
#include "web_view_fixture.hpp"

namespace quarnel::app::webkit::testing {
namespace {

class RemoteImages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new net::testing::HttpsServer; }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server->running());
    // The server outlives each test, so its counters must start again from zero here.
    server->reset();
    controller.remote_loads = 1;
    auto env = environment(stand_in_root());
    // Downloads check the server's certificate against this file.
    env.remote_session.ca_file = server->ca_file();
    view = std::make_unique<PreviewWebView>(env, controller);
    // The scripts need a loaded page to run in, so no test body starts before this.
    ASSERT_TRUE(run_until([&] { return controller.did_load > 0; }));
  }

  // The statuses the page gets for the remote images at `paths` of the server, fetched
  // one after another, or all at once.
  std::vector<int> statuses(const std::vector<std::string>& addresses, bool together = false) {
    // Dumped as JSON, the list is also a JavaScript literal, so quotes or odd characters in an
    // address need no escaping by hand.
    page_bridge::PageValue list = page_bridge::PageValue::array();
    for (const auto& a : addresses) list.push_back(a);
    const std::string get =
        "(a) => fetch('qnv-preview://app/remote?u=' + encodeURIComponent(a)).then((r) => r.status)";
    // Promise.all keeps the order of the list whichever fetch ends first, so entry i of the result
    // belongs to address i in both modes.
    const std::string body =
        "const list = " + list.dump() + "; const get = " + get + ";" +
        (together ? "return await Promise.all(list.map(get));"
                  : "const out = []; for (const a of list) out.push(await get(a)); return out;");
    auto v = eval(view->web_view(), body, 60);
    std::vector<int> out;
    // A script that failed leaves the list empty, which the callers' comparisons of size or
    // content then catch.
    if (v && v->is_array())
      for (const auto& s : *v) out.push_back(s.get<int>());
    return out;
  }

  static net::testing::HttpsServer* server;
  FakeController controller;
  std::unique_ptr<PreviewWebView> view;
};
net::testing::HttpsServer* RemoteImages::server = nullptr;

TEST_F(RemoteImages, webview_two_hundred_distinct_addresses_per_generation_repeats_free) {
  std::vector<std::string> addresses;
  // Only `i` differs, which is enough to make 201 distinct addresses, 0 to 200. The two repeats
  // added below bring the list to 203.
  for (int i = 0; i < 201; ++i)
    addresses.push_back(server->url("/bytes?n=3&i=" + std::to_string(i)));
  addresses.push_back(addresses[0]);
  addresses.push_back(addresses[199]);
  const auto got = statuses(addresses);
  ASSERT_EQ(got.size(), 203u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(got[i], 200) << i;
  // Address 200 is the 201st distinct one and is refused. The repeats after it still pass, so they
  // are not counted against the limit.
  EXPECT_EQ(got[200], 404);
  EXPECT_EQ(got[201], 200);
  EXPECT_EQ(got[202], 200);
  // 200 first fetches and 2 repeats make 202: a repeat is free of the limit but still goes to the
  // server.
  EXPECT_EQ(server->stats()["requests"], 202);  // the refused one never reached the server
}

TEST_F(RemoteImages, webview_four_fetches_at_once_at_most) {
  std::vector<std::string> addresses;
  // The wait holds each request open long enough for the others to overlap with it.
  for (int i = 0; i < 8; ++i)
    addresses.push_back(server->url("/slow?wait=0.4&n=1&i=" + std::to_string(i)));
  // All eight succeed: those beyond the fourth wait their turn and are not refused.
  EXPECT_EQ(statuses(addresses, true), std::vector<int>(8, 200));
  // Exactly 4, so this fails as well if the fetches run one by one.
  EXPECT_EQ(server->stats()["max_running"], 4);
}

TEST_F(RemoteImages, webview_answers_that_are_not_images_or_too_large_or_not_https_are_refused) {
  const std::string plain =
      "http://127.0.0.1:" + server->url("").substr(server->url("").rfind(':') + 1) + "/bytes?n=1";
  // The size limit is 20 * 1024 * 1024 = 20971520 bytes: that many pass and one more is refused.
  // Status 203 is refused although it is a success code. The redirect targets are percent-encoded:
  // the first decodes to a plain http address and is refused, the second to /bytes?n=2 on the same
  // server and is followed.
  struct Case {
    std::string address;
    int status;
  } cases[] = {
      {server->url("/bytes?n=20971520&chunk=1"), 200},
      {server->url("/bytes?n=20971521&chunk=1"), 404},
      {server->url("/bytes?n=1&type=text/html"), 404},
      {server->url("/bytes?n=1&status=203"), 404},
      {plain, 404},
      {server->url("/redirect?to=") + "http%3A%2F%2F127.0.0.1%3A1%2Fx.png", 404},
      {server->url("/redirect?to=%2Fbytes%3Fn%3D2"), 200},
      {server->url("/cookie"), 200},
  };
  for (const auto& c : cases)
    EXPECT_EQ(statuses({c.address}), std::vector<int>{c.status}) << c.address;
  EXPECT_EQ(server->stats()["cookies"], 0);
}

TEST_F(RemoteImages, webview_without_an_allowance_the_server_sees_nothing) {
  // Changed after SetUp opened the view and still expected to count, so the allowance must not be
  // fixed when the page loads.
  controller.remote_loads = 0;
  EXPECT_EQ(statuses({server->url("/bytes?n=1")}), std::vector<int>{404});
  // The 404 alone could be the server's; no request at all shows that the refusal came earlier.
  EXPECT_EQ(server->stats()["requests"], 0);
}

// A copy of github.com/o/r at main holding the document, over a core that knows only the
// copy's blob addresses.
class CopyOfRepo final : public page_bridge::RemoteMirrors {
 public:
  // The root must end in a slash, because it is matched as a plain text prefix: without it,
  // /tmp/copy would also claim files under /tmp/copy-2.
  explicit CopyOfRepo(std::string root) : root_(std::move(root)) {}
  std::optional<page_bridge::RemoteMirror> mirror_containing(
      const files::Url& file) const override {
    if (!file.path().starts_with(root_)) return std::nullopt;
    return page_bridge::RemoteMirror{"copy",
                                     files::Url::directory(root_),
                                     core_api::RemoteForge::github,
                                     "github.com",
                                     "o/r",
                                     "main",
                                     "abc"};
  }
  // Downloads nothing, so a file that is not on disk stays missing and the page gets 404 for it.
  void fetch_missing(const page_bridge::RemoteMirror&, const std::string&) override {}

 private:
  std::string root_;
};

TEST_F(RemoteImages,
       webview_an_image_of_the_documents_copy_comes_from_the_copy_without_an_allowance) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's folder.
  const fs::path root = fs::temp_directory_path() / ("qnv-copy-" + std::to_string(::getpid()));
  fs::create_directories(root / "tree" / "img");
  std::ofstream(root / "tree" / "img" / "logo.png") << "copy bytes";
  core_api::FakeCore core;
  core.on_parse_remote_link =
      [](const std::string& url,
         const std::vector<std::string>&) -> std::optional<core_api::RemoteLinkRecord> {
    const std::string prefix = "https://github.com/o/r/blob/";
    if (!url.starts_with(prefix)) return std::nullopt;
    core_api::RemoteLinkRecord r{core_api::RemoteForge::github,  "github.com", "o/r", {},
                                 core_api::RemoteLinkKind::blob, std::nullopt};
    std::string rest = url.substr(prefix.size());
    // Cuts at every slash, since a branch name may hold slashes and the address does not show
    // where it ends: main/img/logo.png becomes main, img, logo.png. The last piece has no slash
    // behind it and is added after the loop.
    for (std::size_t at; (at = rest.find('/')) != std::string::npos; rest = rest.substr(at + 1))
      r.ref_and_path.push_back(rest.substr(0, at));
    r.ref_and_path.push_back(rest);
    return r;
  };
  // Offers a single reading, the first piece as the branch and the rest joined again as the path:
  // main, img, logo.png gives main and img/logo.png. An empty list gives an empty branch and path.
  core.on_remote_ref_candidates = [](const std::vector<std::string>& s) {
    std::string path;
    for (std::size_t i = 1; i < s.size(); ++i) path += (i > 1 ? "/" : "") + s[i];
    return std::vector<core_api::RefCandidate>{{s.empty() ? "" : s[0], path}};
  };
  auto env = environment(stand_in_root());
  env.remote_session.ca_file = server->ca_file();
  env.mirrors = std::make_shared<CopyOfRepo>(fs::path(root).string() + "/");
  env.extensions.image = {"png"};
  env.core = &core;
  controller.remote_loads = 0;
  controller.path = (root / "tree" / "guide.md").string();
  // The old view goes before the counter is cleared, since both views report to the same
  // controller and a late load of the first could end the wait too early.
  view.reset();
  controller.did_load = 0;
  view = std::make_unique<PreviewWebView>(env, controller);
  ASSERT_TRUE(run_until([&] { return controller.did_load > 0; }));

  const std::string get =
      "const r = await fetch('qnv-preview://app/remote?u=' + encodeURIComponent(a)); return [r.status, await r.text()];";
  auto fetched = [&](const std::string& address) {
    return eval(view->web_view(),
                "const a = " + page_bridge::PageValue(address).dump() + "; " + get, 60);
  };
  // The path behind the branch is looked up under the copy's tree folder, so img/logo.png is the
  // file written above.
  EXPECT_EQ(fetched("https://github.com/o/r/blob/main/img/logo.png"),
            (page_bridge::PageValue{200, "copy bytes"}));
  EXPECT_EQ(fetched("https://github.com/o/r/blob/main/img/missing.png")
                .value_or(page_bridge::PageValue())[0],
            404);
  // Another branch is the network's, and without an allowance the network is not asked.
  EXPECT_EQ(
      fetched("https://github.com/o/r/blob/dev/img/logo.png").value_or(page_bridge::PageValue())[0],
      404);
  EXPECT_EQ(server->stats()["requests"], 0);
  // The view is a member of the fixture and would outlive the local core it was given a pointer
  // to, so it has to go before the test returns.
  view.reset();
  fs::remove_all(root);
}

// A copy of github.com/o/r at main whose missing files are downloaded from the test server,
// slowly, so that downloads running at once overlap there and are counted.
class DownloadingCopy final : public page_bridge::RemoteMirrors {
 public:
  DownloadingCopy(std::string root, const net::testing::HttpsServer& server)
      : root_(std::move(root)) {
    session_.ca_file = server.ca_file();
    // Ends in an open parameter, so that a file's path can simply be appended. The three bytes the
    // server sends are the body the page is expected to get.
    address_ = server.url("/slow?wait=1&n=3&p=");
  }
  std::optional<page_bridge::RemoteMirror> mirror_containing(
      const files::Url& file) const override {
    if (!file.path().starts_with(root_)) return std::nullopt;
    return page_bridge::RemoteMirror{"copy",
                                     files::Url::directory(root_),
                                     core_api::RemoteForge::github,
                                     "github.com",
                                     "o/r",
                                     "main",
                                     "abc"};
  }
  // Blocks its thread until the download ends. The file lands under tree/, in a folder that must
  // already exist, since a stream creates no folders. A failed download writes nothing, so the
  // file stays missing.
  void fetch_missing(const page_bridge::RemoteMirror&, const std::string& path) override {
    auto got = net::capped_download(address_ + path, session_, 1024);
    if (got) std::ofstream(root_ + "tree/" + path, std::ios::binary) << got->body;
  }

 private:
  std::string root_;
  std::string address_;
  net::HttpSession session_;
};

TEST_F(RemoteImages, webview_four_downloads_into_the_copy_at_once_for_files_and_images_together) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("qnv-copy-dl-" + std::to_string(::getpid()));
  fs::create_directories(root / "tree" / "img");
  core_api::FakeCore core;
  core.on_parse_remote_link =
      [](const std::string& url,
         const std::vector<std::string>&) -> std::optional<core_api::RemoteLinkRecord> {
    // With the branch inside the prefix, the parts are always two, such as main and img/r0.png,
    // and the candidate function below relies on that.
    const std::string prefix = "https://github.com/o/r/blob/main/";
    if (!url.starts_with(prefix)) return std::nullopt;
    return core_api::RemoteLinkRecord{
        core_api::RemoteForge::github,  "github.com", "o/r", {"main", url.substr(prefix.size())},
        core_api::RemoteLinkKind::blob, std::nullopt};
  };
  core.on_remote_ref_candidates = [](const std::vector<std::string>& s) {
    return std::vector<core_api::RefCandidate>{{s.at(0), s.at(1)}};
  };
  // More workers than the gate lets run: the limit must come from the gate.
  runtime::BackgroundPool pool{12};
  auto env = environment(stand_in_root());
  // The pool is set on construction, so a wider one needs a new environment. The remote session is
  // not carried over: the copy downloads with its own.
  PreviewEnvironment wide(env.context, env.main, pool);
  wide.root = env.root;
  wide.extensions.image = {"png"};
  wide.mirrors = std::make_shared<DownloadingCopy>(root.string() + "/", *server);
  wide.core = &core;
  controller.remote_loads = 0;
  controller.path = (root / "tree" / "guide.md").string();
  view.reset();
  controller.did_load = 0;
  // Gone before the pool it works with.
  auto copy_view = std::make_unique<PreviewWebView>(wide, controller);
  ASSERT_TRUE(run_until([&] { return controller.did_load > 0; }));

  page_bridge::PageValue files = page_bridge::PageValue::array();
  // Five local files and four remote images make nine downloads, more than four slots but fewer
  // than the twelve workers.
  for (int i = 0; i < 5; ++i)
    files.push_back("qnv-preview://app/fs" + (root / "tree" / "img").string() + "/f" +
                    std::to_string(i) + ".png");
  page_bridge::PageValue images = page_bridge::PageValue::array();
  for (int i = 0; i < 4; ++i)
    images.push_back("https://github.com/o/r/blob/main/img/r" + std::to_string(i) + ".png");
  const std::string body =
      "const urls = " + files.dump() + ".concat(" + images.dump() +
      ".map((a) => 'qnv-preview://app/remote?u=' + encodeURIComponent(a)));"
      " return await Promise.all(urls.map(async (u) => { const r = await fetch(u);"
      " return [r.status, await r.text()]; }));";
  const auto got = eval(copy_view->web_view(), body, 120);
  ASSERT_TRUE(got && got->is_array());
  ASSERT_EQ(got->size(), 9u);
  // The body shows that each file was stored in the copy and then served, by either route.
  for (std::size_t i = 0; i < got->size(); ++i)
    EXPECT_EQ((*got)[i], (page_bridge::PageValue{200, "xxx"})) << i;
  const auto stats = server->stats();
  // Nine requests for nine files: none is downloaded twice.
  EXPECT_EQ(stats["requests"], 9);
  // One limit covers both routes. With a separate limit of four for each, 4 files and 4 images
  // could overlap and the server would count up to 8.
  EXPECT_EQ(stats["max_running"], 4);
  // The view closes before the folder it serves from is removed.
  copy_view.reset();
  fs::remove_all(root);
}

}  // namespace
}  // namespace quarnel::app::webkit::testing
