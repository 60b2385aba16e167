/*
 * Fetches the app's scheme addresses from inside a real page and checks the status, headers and
 * size that come back. The fixture builds a temporary folder tree around a document, with files at
 * the edges of each rule, and opens a view on that document with or without a granted folder. A
 * script run in the page does each fetch and returns the answer as a value. The last test spans
 * two threads: a mirror holds a request open while the view is closed, and then lets the answer
 * come too late.
 */
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "quarnel/app/scheme_url.hpp"
#include "web_view_fixture.hpp"

namespace quarnel::app::webkit::testing {
namespace {

namespace fs = std::filesystem;

class SchemeHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/qnv-webview-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    // Resolves links in the temporary path itself, so that the paths built from it are already in
    // their real form.
    dir = fs::canonical(name);
    fs::create_directories(dir / "granted" / "doc");
    write(dir / "granted" / "doc" / "pic.png", "png");
    write(dir / "granted" / "doc" / "Pic2.PNG", "png2");
    write(dir / "granted" / "doc" / "table.csv", "a,b\n1,2\n");
    write(dir / "granted" / "other.csv", "a,b");
    write(dir / "granted" / "doc" / "notes.txt", "t");
    write(dir / "granted" / "doc" / "empty.png", "");
    fs::create_directory(dir / "granted" / "doc" / "folder.png");
    // An image by name, but a link to a table in the same folder.
    fs::create_symlink(dir / "granted" / "doc" / "table.csv", dir / "granted" / "doc" / "link.png");
    write(dir / "granted" / "doc" / "exact.png", "");
    // Grows the empty file to exactly the limit without writing the bytes out here; over.png below
    // gets one byte more.
    fs::resize_file(dir / "granted" / "doc" / "exact.png",
                    page_bridge::preview_scheme::max_file_bytes);
    write(dir / "granted" / "doc" / "over.png", "");
    fs::resize_file(dir / "granted" / "doc" / "over.png",
                    page_bridge::preview_scheme::max_file_bytes + 1);
    // Only the path is set and no such file is written: its folder decides what counts as beside
    // the document.
    controller.path = (dir / "granted" / "doc" / "readme.md").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  static void write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }

  // Meant to be called once per test: `did_load` is not cleared, so a second call would not wait
  // for its own page.
  std::unique_ptr<PreviewWebView> open(bool grant = true) {
    auto env = environment(stand_in_root());
    const std::string granted = (dir / "granted").string();
    if (grant)
      env.granted_folders = [granted] {
        return std::vector<files::Url>{files::Url::directory(granted)};
      };
    auto view = std::make_unique<PreviewWebView>(env, controller);
    // EXPECT and not ASSERT, because ASSERT returns without a value, which this function cannot
    // do.
    EXPECT_TRUE(run_until([&] { return controller.did_load > 0; }));
    return view;
  }

  // What the page gets when it fetches `url`.
  static page_bridge::PageValue fetch(PreviewWebView& view, const std::string& url) {
    // The body is read in full so that its real length can be reported. A header that is absent
    // comes back as null.
    const std::string body =
        "const r = await fetch(" + page_bridge::PageValue(url).dump() +
        "); const b = await r.arrayBuffer();"
        "return {status: r.status, cache: r.headers.get('Cache-Control'),"
        " csp: r.headers.get('Content-Security-Policy'), type: r.headers.get('Content-Type'),"
        " size: b.byteLength};";
    auto v = eval(view.web_view(), body);
    // A failed script gives null, which matches none of the expected values.
    return v ? *v : page_bridge::PageValue(nullptr);
  }
  std::string fs_url(const fs::path& p) const {
    return "qnv-preview://app/fs" + page_bridge::percent_encode_path(p.string());
  }

  fs::path dir;
  FakeController controller;
};

TEST_F(SchemeHandler, scheme_page_assets_and_local_files_through_the_real_view) {
  auto view = open();
  const page_bridge::PageValue index = fetch(*view, "qnv-preview://app/index.html");
  EXPECT_EQ(index["status"], 200);
  EXPECT_EQ(index["cache"], "no-store");
  EXPECT_EQ(index["csp"], PreviewHandlerConfig::default_content_security_policy());
  EXPECT_EQ(index["type"], "text/html");

  const fs::path doc = dir / "granted" / "doc";
  // The same kind of table is served beside the document and refused one folder up, although both
  // lie in the granted folder. An empty file and a folder named like an image are refused as
  // missing, while a file over the limit gets 413, so the page can tell the two apart.
  struct Case {
    std::string url;
    int status;
  } cases[] = {
      {"qnv-preview://app/", 404},
      {"qnv-preview://app/../../../etc/passwd", 404},
      {"qnv-preview://app/%2e%2e/%2e%2e/etc/passwd", 404},
      {"qnv-preview://app/missing.js", 404},
      {fs_url(doc / "pic.png"), 200},
      {fs_url(doc / "Pic2.PNG"), 200},
      {fs_url(doc / "table.csv"), 200},
      {fs_url(dir / "granted" / "other.csv"), 404},
      {fs_url(doc / "notes.txt"), 404},
      {fs_url(doc / "empty.png"), 404},
      {fs_url(doc / "folder.png"), 404},
      {fs_url(doc / "link.png"), 200},
      {fs_url(doc / "exact.png"), 200},
      {fs_url(doc / "over.png"), 413},
      {fs_url(doc / "pic.png") + "%00", 404},
      {"qnv-preview://app/remote?u=https%3A%2F%2Fexample.org%2Fa.png",
       404},  // no allowance: no network
  };
  for (const auto& c : cases) {
    const page_bridge::PageValue got = fetch(*view, c.url);
    EXPECT_EQ(got["status"], c.status) << c.url;
    if (c.status != 200) {
      EXPECT_EQ(got["size"], 0) << c.url;
    }
  }
  // The status alone would not show a file cut short, so the largest one allowed is also measured.
  EXPECT_EQ(fetch(*view, fs_url(doc / "exact.png"))["size"],
            page_bridge::preview_scheme::max_file_bytes);
  EXPECT_EQ(fetch(*view, fs_url(doc / "table.csv"))["type"], "text/csv");
}

TEST_F(SchemeHandler, scheme_no_granted_folders_serve_no_local_file) {
  auto view = open(false);
  // The same file is served in the test above; only the grant differs.
  EXPECT_EQ(fetch(*view, fs_url(dir / "granted" / "doc" / "pic.png"))["status"], 404);
}

// A mirror whose download waits until the test lets it go, to hold a request open.
class HeldMirror final : public page_bridge::RemoteMirrors {
 public:
  explicit HeldMirror(files::Url root) : root_(std::move(root)) {}
  std::optional<page_bridge::RemoteMirror> mirror_containing(
      const files::Url& file) const override {
    if (file.path().starts_with(root_.path())) return page_bridge::RemoteMirror{"m", root_};
    return std::nullopt;
  }
  void fetch_missing(const page_bridge::RemoteMirror&, const std::string& path) override {
    std::unique_lock lock(mutex);
    ++started;
    cv.notify_all();
    // Waiting gives up the mutex, so the test's thread can still take it in has_started and
    // release.
    cv.wait(lock, [&] { return released; });
    // The root's path must end in a slash, as the rest is appended directly. The stream closes at
    // the end of the statement, so the file is complete on return.
    std::ofstream(root_.path() + "tree/" + path) << "png";
  }
  void release() {
    std::lock_guard lock(mutex);
    // Stays set, so any later download passes without waiting.
    released = true;
    cv.notify_all();
  }
  bool has_started() {
    std::lock_guard lock(mutex);
    return started > 0;
  }
  std::mutex mutex;
  std::condition_variable cv;
  int started = 0;
  bool released = false;

 private:
  files::Url root_;
};

TEST_F(SchemeHandler, scheme_a_view_gone_before_the_answer_gets_none_and_the_next_is_answered) {
  fs::create_directories(dir / "mirror" / "tree" / "docs");
  // The test keeps its own share of the mirror, to release it after the view is gone.
  auto mirror = std::make_shared<HeldMirror>(files::Url::directory((dir / "mirror").string()));
  controller.path = (dir / "mirror" / "tree" / "docs" / "readme.md").string();
  auto env = environment(stand_in_root());
  // No folder is granted here, so the file can only be served because the mirror holds it.
  env.mirrors = mirror;
  auto view = std::make_unique<PreviewWebView>(env, controller);
  ASSERT_TRUE(run_until([&] { return controller.did_load > 0; }));
  const std::string url = fs_url(dir / "mirror" / "tree" / "docs" / "shot.png");
  // The page starts the fetch; the answer is held in the mirror's download.
  eval(view->web_view(), "window.held = fetch(" + page_bridge::PageValue(url).dump() +
                             ").then(r => r.status); return true;");
  // Closing the view any earlier could find no request in progress, and the test would show
  // nothing.
  ASSERT_TRUE(run_until([&] { return mirror->has_started(); }));
  view.reset();
  mirror->release();
  run_until([] { return false; }, 0.5);  // the late answer finds no view and is dropped

  // The first controller has already counted a load, so waiting on it again would end at once.
  FakeController second;
  second.path = controller.path;
  PreviewWebView again(env, second);
  ASSERT_TRUE(run_until([&] { return second.did_load > 0; }));
  EXPECT_EQ(fetch(again, url)["status"], 200);
}

}  // namespace
}  // namespace quarnel::app::webkit::testing
