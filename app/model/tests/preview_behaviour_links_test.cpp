/*
 * Follows, hovers over and opens links in a preview whose core and link access are fakes, so a
 * short made-up path is enough to pick a route. The fixture scripts the fake core to resolve an
 * href against the document's folder; the behaviour works from that result and the answers of
 * FakeLinks and the navigator. Outcomes are read from the recording logs, the page's calls, the
 * notice and link_needs_access. The last test puts real granted folders in place of FakeLinks,
 * because path text cannot tell a symbolic link or a FIFO from a plain file.
 */
#include <sys/stat.h>

#include <fstream>

#include "preview_behaviour_rig.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
using namespace quarnel::app::model::testing_rig;
using namespace std::chrono_literals;

namespace {

// Grants everything under /granted, and opens only what lies under /granted/safe.
class FakeLinks final : public LinkAccess {
 public:
  // The prefix ends in a slash, so "/granted-x/a.md" is not covered. The document the link stands
  // in plays no part here.
  std::optional<files::Url> folder_covering(const files::Url& target,
                                            const files::Url&) const override {
    if (target.path().starts_with("/granted/")) return files::Url::file("/granted");
    return std::nullopt;
  }
  std::vector<files::Url> granted_folders() const override {
    return {files::Url::file("/granted")};
  }
  // Narrower than the grant on purpose of the routes: /granted/run.sh is covered but not openable
  // and ends in a reveal, while /granted/safe/data.pdf is both and is opened.
  std::optional<files::Url> openable_target(const files::Url& file,
                                            const std::vector<files::Url>&) const override {
    if (file.path().starts_with("/granted/safe/")) return file;
    return std::nullopt;
  }
  // A relative reference fails the first test, as "../../../etc/passwd" does; an absolute one that
  // climbs, such as "/granted/../etc/x", passes it and fails the second.
  std::optional<files::Url> code_ref_target(const std::string& reference, const std::string&,
                                            const std::vector<files::Url>&) const override {
    if (reference.starts_with("/granted/") && reference.find("/../") == std::string::npos)
      return files::Url::file(reference);
    return std::nullopt;
  }
  // This folder lies inside /granted/safe/, so a page in it is openable as well. The Page.HTML row
  // expects "mockup:" and not "open:", so for such a page the received folder decides.
  std::optional<files::Url> received_folder(const files::Url& file) const override {
    if (file.path().starts_with("/granted/safe/received/"))
      return files::Url::file("/granted/safe/received");
    return std::nullopt;
  }
};

struct preview_behaviour_links : testing::Test, Rig {
  FakeLinks fake_links;
  std::shared_ptr<FakeNavigator> nav = std::make_shared<FakeNavigator>();
  preview_behaviour_links() {
    b->links = &fake_links;
    b->navigator = nav;
    nav->folder = files::Url::file("/granted/window");
    c->set_document_path("/granted/window/doc.md");
    // The core resolves "path#anchor" against the document's folder, absolute paths as they are.
    core.on_resolve_local_target =
        [](const std::string& document,
           const std::string& href) -> std::optional<core_api::LocalTarget> {
      // Resolving to nothing must end the matter: the "javascript:" row expects both logs empty
      // and no request for access.
      if (href.empty() || href.starts_with("javascript:")) return std::nullopt;
      const auto hash = href.find('#');
      // Without a '#', find gives npos and substr keeps the whole href; the anchor then stays
      // unset, while "n.md#" would give an empty one.
      std::string path = href.substr(0, hash);
      std::optional<std::string> anchor;
      if (hash != std::string::npos) anchor = href.substr(hash + 1);
      // The + 1 keeps the slash: "/granted/window/doc.md" and "other.md" give
      // "/granted/window/other.md". Any ".." is left in the path as written.
      if (!path.starts_with('/')) path = document.substr(0, document.rfind('/') + 1) + path;
      return core_api::LocalTarget{path, anchor};
    };
    // The text names the path it was read from, so the html in the hover test shows which file was
    // asked for.
    core.on_read_document_text = [](const std::string& p) -> core_api::CoreResult<std::string> {
      return "# " + p;
    };
    core.on_link_preview_html = [](const std::string& md, const std::optional<std::string>&,
                                   const std::optional<std::string>&) {
      return "<p>" + md + "</p>";
    };
  }
};

TEST_F(preview_behaviour_links, FollowedLinksRouteByWhereTheyLead) {
  // Here platform stands before navigator. An empty string means that log must stay empty.
  struct Case {
    std::string href;
    std::string platform, navigator;
    std::optional<std::string> needs_access;
  };
  // A missing grant outweighs the kind of file: /outside/tool.sh raises a request for access,
  // while /granted/run.sh is revealed. The rows with .MD and .HTML require extensions to match
  // whatever their case.
  const std::vector<Case> cases = {
      {"other.md#usage", "", "open:/granted/window/other.md#usage", {}},
      {"/granted/elsewhere/b.MD",
       "show:/granted/elsewhere/b.MD# from /granted/window/doc.md#intro",
       "",
       {}},
      {"/outside/c.md", "", "", "/outside/c.md"},
      {"/outside/tool.sh", "", "", "/outside/tool.sh"},
      {"/granted/safe/data.pdf", "open:/granted/safe/data.pdf", "", {}},
      {"/granted/safe/received/Page.HTML",
       "mockup:/granted/safe/received:/granted/safe/received/Page.HTML",
       "",
       {}},
      {"/granted/run.sh", "reveal:/granted/run.sh", "", {}},
      {"javascript:alert(1)", "", "", {}},
  };
  // The current section becomes the anchor of the way back, hence "from
  // /granted/window/doc.md#intro" in the "show:" row.
  c->current_section.set("intro");
  for (const auto& k : cases) {
    platform.log.clear();
    nav->log.clear();
    b->link_needs_access.set(std::nullopt);
    b->open_local_link(k.href);
    EXPECT_EQ(platform.log, k.platform.empty() ? Names{} : Names{k.platform}) << k.href;
    EXPECT_EQ(nav->log, k.navigator.empty() ? Names{} : Names{k.navigator}) << k.href;
    const auto needs = b->link_needs_access.peek();
    EXPECT_EQ(needs ? std::optional<std::string>(needs->path()) : std::nullopt, k.needs_access)
        << k.href;
  }
}

// Both targets are granted, but only /granted/window/n.md lies in the navigator's folder, so the
// other tab is opened without one. The callback receives the place, and the window's own navigator
// must stay unused.
TEST_F(preview_behaviour_links, ANewTabGetsTheWindowFolderOnlyForItsOwnDocuments) {
  std::vector<std::string> tabs;
  auto open_tab = [&](const files::DocumentPlace& place, const std::optional<files::Url>& folder) {
    tabs.push_back(place.url.path() + "#" + place.anchor.value_or("") + " in " +
                   (folder ? folder->path() : "none"));
  };
  b->open_local_link_in_new_tab("n.md#x", fake_links, open_tab);
  b->open_local_link_in_new_tab("/granted/far/n.md", fake_links, open_tab);
  EXPECT_EQ(tabs,
            (Names{"/granted/window/n.md#x in /granted/window", "/granted/far/n.md# in none"}));
  EXPECT_TRUE(nav->log.empty());
}

TEST_F(preview_behaviour_links, HoverPreviewsOnlyInsideTheGrantedFolders) {
  b->preview_local_link("/outside/c.md");
  // methods() lists whatever the page was sent, so this rules out any call, not just a preview.
  // Following the same link would raise a request for access; hovering does not.
  EXPECT_TRUE(methods().empty());
  EXPECT_FALSE(b->link_needs_access.peek());
  b->preview_local_link("other.md");
  const auto shown = calls(M::show_link_preview);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].argument("href"), "other.md");
  EXPECT_EQ(shown[0].argument("html"), "<p># /granted/window/other.md</p>");
  // From here on reading fails. The count below stays at 1, the preview already shown, so a failed
  // read sends the page nothing.
  core.on_read_document_text = [](const std::string&) -> core_api::CoreResult<std::string> {
    return std::unexpected(core_api::CoreError{core_api::CoreErrorKind::io, "gone"});
  };
  b->preview_local_link("other.md");
  EXPECT_EQ(view->count(M::show_link_preview), 1u);
}

TEST_F(preview_behaviour_links, ARefusedCodeReferenceIsUnlinkedWithANotice) {
  b->open_code_ref("/granted/src/main.cpp", 12);
  EXPECT_EQ(platform.log, (Names{"editor:/granted/src/main.cpp:12"}));
  platform.log.clear();
  b->open_code_ref("../../../etc/passwd", 3);
  EXPECT_TRUE(platform.log.empty());
  const auto unlinked = calls(M::unlink_code_ref);
  ASSERT_EQ(unlinked.size(), 1u);
  EXPECT_EQ(unlinked[0].argument("path"), "../../../etc/passwd");  // as the page sent it
  EXPECT_EQ(unlinked[0].argument("line"), 3);
  EXPECT_EQ(c->code_ref_notice.peek(), "This file is outside the folders Quarnel Studio can open.");

  // A second notice replaces the first at once and lasts its own 20 s.
  main.advance(15s);
  // Counted from the refusal, this notice comes at 15 s. At 25 s it is still up, so the first
  // notice's end at 20 s did not take it down, and at 35 s its own time is over.
  c->show_notice("That place is no longer in the document.");
  main.advance(10s);
  EXPECT_EQ(c->code_ref_notice.peek(), "That place is no longer in the document.");
  main.advance(10s);
  EXPECT_FALSE(c->code_ref_notice.peek());
}

TEST_F(preview_behaviour_links, OpenInEditorAtTheCurrentSection) {
  b->open_in_editor();
  c->set_outline({core_api::OutlineEntry{2, "Usage", "usage", 20}});
  c->current_section.set("usage");
  b->open_in_editor();
  EXPECT_EQ(platform.log,
            (Names{"editor:/granted/window/doc.md:1", "editor:/granted/window/doc.md:20"}));
}

// The real granted folders on disk: a symbolic link inside one that leads outside it is
// treated as outside.
TEST_F(preview_behaviour_links, ASymbolicLinkLeavingTheGrantedFolderIsOutside) {
  namespace fs = std::filesystem;
  const fs::path granted = dir / "granted", outside = dir / "outside";
  fs::create_directories(granted);
  fs::create_directories(outside);
  std::ofstream(granted / "doc.md") << "# Doc\n";
  std::ofstream(granted / "near.md") << "# Near\n";
  std::ofstream(outside / "far.md") << "# Far\n";
  fs::create_symlink(outside / "far.md", granted / "link.md");
  ::mkfifo((granted / "pipe").c_str(), 0600);

  files::FolderAccess folders(*defaults, main);
  ASSERT_TRUE(folders.grant(files::Url::file(granted.string())));
  GrantedLinkAccess access(folders);
  const files::Url document = files::Url::file((granted / "doc.md").string());
  EXPECT_TRUE(access.folder_covering(files::Url::file((granted / "near.md").string()), document));
  EXPECT_FALSE(access.folder_covering(files::Url::file((granted / "link.md").string()), document));
  EXPECT_FALSE(access.folder_covering(files::Url::file((outside / "far.md").string()), document));
  // A FIFO or a folder is never handed to the system.
  EXPECT_FALSE(access.openable_target(files::Url::file((granted / "pipe").string()),
                                      access.granted_folders()));
  EXPECT_FALSE(
      access.openable_target(files::Url::file(granted.string()), access.granted_folders()));

  b->links = &access;
  // With no navigator there is no window folder to claim the target, so the outcome rests on the
  // granted folders.
  b->navigator.reset();
  // The document moves into the real folder so that "link.md" resolves beside it. The scripted
  // core joins text and does not follow the link, so the request for access names link.md itself,
  // not far.md.
  c->set_document_path(document.path());
  b->open_local_link("link.md");
  EXPECT_EQ(b->link_needs_access.peek(), files::Url::file((granted / "link.md").string()));
  EXPECT_TRUE(platform.log.empty());
}

}  // namespace
