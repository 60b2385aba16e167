// Links of a real document over the real core: the core resolves the written target, the
// behaviour routes it by where it really leads on disk.

#include <sys/stat.h>

#include <fstream>

#include "core_bindings.hpp"
#include "preview_behaviour_rig.hpp"
#include "quarnel/app/real_core.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
using namespace quarnel::app::model::testing_rig;

namespace {

// Builds a second controller and behaviour, rc and rb, on the real core, beside the pair Rig makes
// on its fake core; the tests here drive rb. The files live under Rig's dir, which ~Rig deletes
// once this fixture's own members are gone.
struct preview_behaviour_links_real_core : testing::Test, Rig {
  core_bindings::RealCore real;
  std::unique_ptr<PreviewController> rc;
  std::unique_ptr<PreviewBehaviour> rb;
  std::unique_ptr<files::FolderAccess> folders;
  std::unique_ptr<GrantedLinkAccess> access;
  std::shared_ptr<FakeNavigator> nav = std::make_shared<FakeNavigator>();
  std::shared_ptr<page_bridge::FakePage> page = std::make_shared<page_bridge::FakePage>();
  fs::path window, other, outside;

  preview_behaviour_links_real_core() {
    window = dir / "granted" / "window";
    other = dir / "granted-other";
    outside = dir / "outside";
    // The last entry is a directory that carries a document's extension, so its name and its kind
    // on disk disagree.
    for (const auto& d : {window / "sub", other, outside, window / "a folder.md"})
      fs::create_directories(d);
    // Each file has a Usage heading, so "#usage" names a real section and the hover test can look
    // for that word in the html.
    for (const auto& f : {window / "doc.md", window / "next.md", window / "sub" / "deep.md",
                          window / "with space.md", dir / "granted" / "up.md", other / "far.md",
                          outside / "secret.md"})
      std::ofstream(f) << "# Title\n\n## Usage\n\nText.\n";
    std::ofstream(window / "run.sh") << "#!/bin/sh\n";
    std::ofstream(window / "table.csv") << "a,b\n";
    // The link lies inside the granted folder and its target does not, so the path as written and
    // the place it leads to give opposite answers.
    fs::create_symlink(outside / "secret.md", window / "escape.md");
    ::mkfifo((window / "pipe.md").c_str(), 0600);

    folders = std::make_unique<files::FolderAccess>(*defaults, main);
    // The grant covers granted as a whole, and window is merely a folder inside it. That gives
    // three zones: the window's folder, granted but outside the window (up.md, granted-other), and
    // not granted (outside).
    EXPECT_TRUE(folders->grant(files::Url::file((dir / "granted").string())));
    EXPECT_TRUE(folders->grant(files::Url::file(other.string())));
    access = std::make_unique<GrantedLinkAccess>(*folders);
    rc = std::make_unique<PreviewController>(
        PreviewController::Services{main, *defaults, real, themes, desktop});
    rb = std::make_unique<PreviewBehaviour>(PreviewBehaviour::Services{*rc, main, *defaults, real});
    rb->announce = [this](const std::string& s) { spoken.push_back(s); };
    rc->attach(page);
    rc->page_did_load();
    rc->has_content = true;
    rb->links = access.get();
    rb->navigator = nav;
    // The fake navigator now claims any path below window; a link that leads elsewhere has to take
    // another route.
    nav->folder = files::Url::file(window.string());
    rc->set_document_path((window / "doc.md").string());
    rc->current_section.set("usage");
  }
  // Left to member order, access and folders would be destroyed before rb, which holds the raw
  // pointer from access.get(). Resetting here ends rb first, then the controller it was built on,
  // while both still exist.
  ~preview_behaviour_links_real_core() override {
    rb.reset();
    rc.reset();
  }
  // Folds "." and ".." by text alone, without asking the disk, so escape.md keeps its own path in
  // the expected strings instead of its target's.
  std::string at(const fs::path& p) const { return p.lexically_normal().string(); }
};

TEST_F(preview_behaviour_links_real_core, LinksRouteByWhereTheyLead) {
  const std::string doc = at(window / "doc.md");
  // Each row sets one of the three outcomes. An empty navigator or platform means that log must
  // stay empty, and an unset needs_access means no request for access may be raised.
  struct Case {
    std::string href;
    std::string navigator, platform;
    std::optional<std::string> needs_access;
  };
  // Hrefs resolve against window, the folder of doc.md: "../../outside/secret.md" climbs past
  // window and granted to dir, then goes down into outside. Written with %2e%2e it must end at the
  // same place, so the access decision has to rest on the decoded path.
  const std::vector<Case> cases = {
      {"next.md", "open:" + at(window / "next.md") + "#", "", {}},
      {"next.md#usage", "open:" + at(window / "next.md") + "#usage", "", {}},
      {"./sub/deep.md#usage", "open:" + at(window / "sub" / "deep.md") + "#usage", "", {}},
      {"with%20space.md", "open:" + at(window / "with space.md") + "#", "", {}},
      {"sub/../next.md", "open:" + at(window / "next.md") + "#", "", {}},
      // Out of the window's folder but granted: the document router, with the way back.
      {"../up.md", "", "show:" + at(dir / "granted" / "up.md") + "# from " + doc + "#usage", {}},
      {"../../granted-other/far.md#usage",
       "",
       "show:" + at(other / "far.md") + "#usage from " + doc + "#usage",
       {}},
      // Outside every granted folder, by its path or by where a symbolic link leads.
      {"../../outside/secret.md", "", "", at(outside / "secret.md")},
      {"%2e%2e/%2e%2e/outside/secret.md", "", "", at(outside / "secret.md")},
      {"escape.md", "", "", at(window / "escape.md")},
      // Not safe to hand to the system: shown in the file manager instead.
      {"run.sh", "", "reveal:" + at(window / "run.sh"), {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.href);
    platform.log.clear();
    nav->log.clear();
    // The request outlives a call, so it is cleared with the logs; otherwise a row could pass on
    // what the row before it left.
    rb->link_needs_access.set(std::nullopt);
    rb->open_local_link(k.href);
    EXPECT_EQ(nav->log, k.navigator.empty() ? Names{} : Names{k.navigator});
    EXPECT_EQ(platform.log, k.platform.empty() ? Names{} : Names{k.platform});
    const auto needs = rb->link_needs_access.peek();
    EXPECT_EQ(needs ? std::optional<std::string>(needs->path()) : std::nullopt, k.needs_access);
  }
}

// Both names end in .md and lie in the window's folder, yet neither is a regular file. Opening a
// FIFO for reading waits for a writer, and there is none here, so a call that tried to read
// pipe.md could hang the test instead of failing it.
TEST_F(preview_behaviour_links_real_core, AFolderOrAFifoNamedLikeADocumentIsRevealedNotRead) {
  for (const auto& [href, file] : {std::pair{"a%20folder.md", window / "a folder.md"},
                                   std::pair{"pipe.md", window / "pipe.md"}}) {
    SCOPED_TRACE(href);
    platform.log.clear();
    rb->open_local_link(href);
    EXPECT_TRUE(nav->log.empty());
    EXPECT_EQ(platform.log, (Names{"reveal:" + at(file)}));
    rb->preview_local_link(href);  // hovering reads nothing
    EXPECT_TRUE(page->calls_of(M::show_link_preview).empty());
  }
}

// "%00" decodes to a NUL, which ends a path in the C file calls: "next.md%00.sh" would name
// next.md there although its text ends in .sh. The logs are not cleared between rows, since they
// must still be empty after the last one.
TEST_F(preview_behaviour_links_real_core, AnEncodedNulFollowsNothing) {
  for (const std::string href : {"next.md%00.sh", "%00", "sub/%00/deep.md"}) {
    SCOPED_TRACE(href);
    rb->open_local_link(href);
    rb->preview_local_link(href);
  }
  EXPECT_TRUE(platform.log.empty());
  EXPECT_TRUE(nav->log.empty());
  EXPECT_TRUE(page->calls_of(M::show_link_preview).empty());
}

TEST_F(preview_behaviour_links_real_core, HostileHrefsOpenNothingOutside) {
  // Each either resolves to nothing or stays inside what was granted; none reaches outside.
  for (const std::string href : {"javascript:alert(1)", "file:///etc/passwd", "/etc/passwd", "",
                                 "#usage", "https://example.com/x.md", "next.md?x=1", "%zz.md"}) {
    SCOPED_TRACE(href);
    platform.log.clear();
    nav->log.clear();
    rb->link_needs_access.set(std::nullopt);
    rb->open_local_link(href);
    // These are bounds, not exact results. "open:" is barred in the platform's log, where it means
    // a file handed to the system; the navigator writes the same prefix for a document opened in
    // the window, which is allowed.
    for (const auto& line : platform.log) {
      EXPECT_FALSE(line.starts_with("open:")) << line;
      EXPECT_EQ(line.find("/etc/"), std::string::npos) << line;
    }
    for (const auto& line : nav->log) EXPECT_EQ(line.find("/etc/"), std::string::npos) << line;
    if (const auto needs = rb->link_needs_access.peek()) {
      EXPECT_TRUE(needs->path().starts_with("/etc/")) << needs->path();
    }
  }
}

TEST_F(preview_behaviour_links_real_core, HoverPreviewsGrantedDocumentsOnly) {
  rb->preview_local_link("next.md#usage");
  ASSERT_EQ(page->calls_of(M::show_link_preview).size(), 1u);
  EXPECT_NE(
      page->calls_of(M::show_link_preview)[0].argument("html").get<std::string>().find("Usage"),
      std::string::npos);
  page->clear_calls();
  rb->preview_local_link("escape.md");
  rb->preview_local_link("../../outside/secret.md");
  EXPECT_TRUE(page->calls_of(M::show_link_preview).empty());
  // Hovering over escape.md leaves no request for access, whereas following the same link raises
  // one.
  EXPECT_FALSE(rb->link_needs_access.peek());
}

}  // namespace
