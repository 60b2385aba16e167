/*
 * Checks how a request for a folder becomes a window. The registry either brings an existing
 * window forward through the host or passes the target to an installed hook, and without a hook it
 * queues the target until one is set. Choosing a folder adds a panel in front of this path: the
 * answer is granted through the access object and then opened. The last test covers the access
 * panel, which shares the chooser and the access object but opens no window.
 */
#include <gtest/gtest.h>

#include <deque>

#include "folder_model_rig.hpp"
#include "quarnel/app/folder_access.hpp"
#include "quarnel/app/folder_window_registry.hpp"
#include "quarnel/app/recent_folders.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
using namespace quarnel::app::model::testing;

namespace {

// Reports the windows a test has put in the list and notes the id of each one the registry brings
// forward, without changing the list.
struct FakeHost final : FolderWindowHost {
  std::vector<Shown> shown;
  std::vector<std::uintptr_t> brought;
  std::vector<Shown> windows() const override { return shown; }
  void bring_forward(const Shown& w) override { brought.push_back(w.id); }
};

// Answers each panel at once with the next scripted folder and keeps the panel for later checks.
// When the script has run out, the answer is nullopt, the same as a cancelled panel.
struct ScriptedChooser final : FolderChooser {
  std::vector<FolderPanel> asked;
  std::deque<std::optional<files::Url>> answers;
  void choose(const FolderPanel& panel,
              std::function<void(std::optional<files::Url>)> done) override {
    asked.push_back(panel);
    std::optional<files::Url> answer;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    done(answer);
  }
};

// The registry is declared last because it is built from references to the members above it, and
// members are initialised in the order of their declaration.
struct RegistryTest : FolderModelTest {
  FakeHost host;
  ScriptedChooser chooser;
  files::FolderAccess access{defaults, rig.main};
  std::vector<std::string> alerts;
  std::vector<std::pair<FolderTarget, bool>> opened;
  FolderWindowRegistry registry{
      {host,
       chooser,
       access,
       defaults,
       {},
       [this](const std::string& m, const std::string& d) { alerts.push_back(m + "|" + d); },
       {}}};

  void install_hook() {
    registry.set_open_window([this](const FolderTarget& t) {
      // The target does not say whether a tab was asked for. The hook has to take that from the
      // registry while it handles the open, so it is stored here beside the target.
      opened.emplace_back(t, registry.take_next_opens_as_tab());
    });
  }
  // Builds the identifier with the registry's own function, since that is what windows are matched
  // by.
  FolderWindowHost::Shown window(std::uintptr_t id, const std::string& folder, bool visible,
                                 bool minimised) {
    return {id, FolderWindowRegistry::identifier(files::Url::directory(folder)), visible,
            minimised};
  }
};

TEST_F(RegistryTest, PresentTable) {
  struct Case {
    const char* what;
    bool has_window, minimised, hook, page, new_tab;
    bool brought, through_hook, as_tab;
  };
  // An existing window is reused only for a plain request. A page or a new tab goes through the
  // hook even when the folder already has a window, and bringing a window forward needs no hook at
  // all.
  const std::vector<Case> cases = {
      {"minimised window is brought back", true, true, true, false, false, true, false, false},
      {"visible window is brought forward", true, false, false, false, false, true, false, false},
      {"a page always goes through the hook", true, false, true, true, false, false, true, false},
      {"a new tab always goes through the hook", true, false, true, false, true, false, true, true},
      {"no window opens one", false, false, true, false, false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.shown.clear();
    host.brought.clear();
    opened.clear();
    // Removes the hook of the row before, so rows without one really run without it.
    registry.set_open_window({});
    // A minimised window reports that it is not visible, yet it still has to be found.
    if (c.has_window) host.shown = {window(7, root, !c.minimised, c.minimised)};
    if (c.hook) install_hook();
    auto t = FolderTarget::make(files::Url::directory(root),
                                c.page ? std::optional(u("b")) : std::nullopt);
    registry.present(t, c.new_tab);
    EXPECT_EQ(host.brought.size(), c.brought ? 1u : 0u);
    ASSERT_EQ(opened.size(), c.through_hook ? 1u : 0u);
    if (c.through_hook) {
      EXPECT_EQ(opened[0].second, c.as_tab);
    }
  }
}

// Window 1 shows another folder and window 2 is neither visible nor minimised, so only window 3
// qualifies although it comes last.
TEST_F(RegistryTest, WindowOfAnotherFolderOrHiddenIsNotFound) {
  host.shown = {window(1, "/elsewhere", true, false), window(2, root, false, false),
                window(3, root, true, false)};
  auto found = registry.window_for(files::Url::directory(root));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, 3u);
}

TEST_F(RegistryTest, QueuedTargetsWaitForTheHookAndFlushAsNewWindows) {
  const files::Url folder = files::Url::directory(root);
  registry.present(FolderTarget::make(folder), false);
  // The trailing slash does not make this a different folder. Plain requests for one folder are
  // queued once, so three of the four targets remain.
  registry.present(FolderTarget::make(files::Url::directory(root + "/")),
                   true);  // same folder: dropped
  registry.present(FolderTarget::make(folder, u("a")), false);
  registry.present(FolderTarget::make(folder, u("a")), true);  // pages are all kept
  ASSERT_EQ(registry.pending().size(), 3u);
  // Waiting targets count as open folders too, one entry for each, even though they all name the
  // same folder.
  EXPECT_EQ(registry.open_folders().size(), 3u);
  // Installing the hook empties the queue at once and in order. The last target asked for a tab,
  // but queued targets all open as windows.
  install_hook();
  EXPECT_TRUE(registry.pending().empty());
  ASSERT_EQ(opened.size(), 3u);
  for (const auto& [t, tab] : opened) EXPECT_FALSE(tab);
  EXPECT_FALSE(opened[0].first.page);
  EXPECT_EQ(opened[1].first.page, u("a"));
}

// The identifier is built from the resolved path, so a folder reached through a link finds the
// window already open for it.
TEST_F(RegistryTest, LinkedAndRealPathShareOneIdentifier) {
  const fs::path link = dir.path / "link";
  fs::create_directory_symlink(root, link);
  EXPECT_EQ(FolderWindowRegistry::identifier(files::Url::directory(link.string())),
            FolderWindowRegistry::identifier(files::Url::directory(root)));
  EXPECT_EQ(FolderWindowRegistry::identifier(files::Url::directory(root)), "folder:" + root);
}

// Outside the granted folders the registry cannot tell whether a folder exists. It answers nullopt
// there, which callers must keep apart from false, the answer for a folder known to be missing.
TEST_F(RegistryTest, ExistsIsTriState) {
  ASSERT_TRUE(access.grant(files::Url::directory(root)));
  EXPECT_EQ(registry.exists(files::Url::directory(root)), std::optional(true));
  EXPECT_EQ(registry.exists(files::Url::directory(root + "/gone")), std::optional(false));
  EXPECT_EQ(registry.exists(files::Url::directory("/nowhere-granted/x")), std::nullopt);
}

TEST_F(RegistryTest, ChooseOpensTheChosenFolderWithThePageOnlyWhenInside) {
  install_hook();
  const std::string other = dir.path.string() + "/other";
  fs::create_directories(other);
  struct Case {
    std::string chosen;
    bool page_kept;
  };
  // The page b lies in root. Choosing root keeps it, while choosing the other folder opens that
  // folder without a page; access is granted in both cases.
  for (const Case& c : {Case{root, true}, Case{other, false}}) {
    opened.clear();
    chooser.answers = {files::Url::directory(c.chosen)};
    registry.choose(false, std::nullopt, u("b"));
    ASSERT_EQ(opened.size(), 1u) << c.chosen;
    EXPECT_EQ(opened[0].first.page.has_value(), c.page_kept) << c.chosen;
    EXPECT_TRUE(access.folder_covering(files::Url::directory(c.chosen)));
  }
  // Both chosen folders have been added to the recent list.
  EXPECT_EQ(docfiles::RecentFolders::list(defaults).size(), 2u);
  EXPECT_EQ(chooser.asked.back().prompt, "Open");
}

TEST_F(RegistryTest, CancelledPanelDoesNothing) {
  install_hook();
  chooser.answers = {std::nullopt};
  // The first argument asks to follow, which changes the prompt from "Open" to "Follow". The
  // suggested folder is named in the message.
  registry.choose(true, files::Url::directory(root), std::nullopt);
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(docfiles::RecentFolders::list(defaults).empty());
  ASSERT_EQ(chooser.asked.size(), 1u);
  EXPECT_EQ(chooser.asked[0].prompt, "Follow");
  EXPECT_EQ(chooser.asked[0].message,
            "Open \u201Cdocs\u201D to let Quarnel Studio read the documents in it.");
}

TEST(RegistryTexts, PanelMessages) {
  EXPECT_EQ(FolderWindowRegistry::choose_message(true, std::nullopt, false),
            "Choose a folder. The window shows the newest Markdown file in it.");
  // The suggested folder is not named here; the text is the same general one that fits any folder.
  EXPECT_EQ(FolderWindowRegistry::choose_message(false, files::Url::directory("/gone"), false),
            "Choose a folder of Markdown or AsciiDoc documents, or an MkDocs or Zensical site.");
  EXPECT_EQ(FolderWindowRegistry::not_found_message(files::Url::directory("/a/notes")),
            "\u201Cnotes\u201D could not be found.");
}

TEST_F(RegistryTest, NewTabOpenerTable) {
  install_hook();
  auto model = make(target());
  // The opener belongs to one window's model and opens pages of its folder as tabs, provided the
  // folder is covered by a granted one.
  auto opener = registry.new_tab_opener(model);

  // Not covered by a granted folder: the panel asks, starting in the folder.
  chooser.answers = {std::nullopt};
  opener(u("b"));
  ASSERT_EQ(chooser.asked.size(), 1u);
  EXPECT_EQ(chooser.asked[0].start, files::Url::directory(root));
  EXPECT_TRUE(opened.empty());

  // Once access is granted, the same call opens the tab without asking, so the cancelled panel
  // before stays the only one.
  ASSERT_TRUE(access.grant(files::Url::directory(root)));
  opener(u("b"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].second);
  EXPECT_EQ(opened[0].first.page, u("b"));

  // The opener does not keep the model alive. After the model is gone it does nothing, although
  // the folder is still granted.
  model.reset();
  opener(u("c"));
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(RegistryTest, FollowPicksTheLatestLiveModelOfTheFolder) {
  // With no model registered for the folder there is nothing to switch on, and the result says so.
  EXPECT_FALSE(registry.enable_follow(files::Url::directory(root)));
  auto first = make(target());
  auto second = make(target());
  registry.register_model(first);
  registry.register_model(second);
  registry.register_model(first);  // registering again moves it last
  EXPECT_TRUE(registry.enable_follow(files::Url::directory(root)));
  EXPECT_TRUE(first->follow_newest.peek());
  EXPECT_FALSE(second->follow_newest.peek());
  // With first gone, the choice falls to second, the latest model still registered.
  registry.unregister_model(first.get());
  first.reset();
  EXPECT_TRUE(registry.enable_follow(files::Url::directory(root)));
  EXPECT_TRUE(second->follow_newest.peek());
  EXPECT_EQ(registry.open_folders().size(), 1u);
}

// The result tells whether the folder was new to the set. Noting it again returns false and leaves
// a single entry.
TEST_F(RegistryTest, CreatedForOnlyGrows) {
  EXPECT_TRUE(registry.note_created(files::Url::directory(root)));
  EXPECT_FALSE(registry.note_created(files::Url::directory(root)));
  EXPECT_EQ(registry.created_for().size(), 1u);
}

// --- the access panel ---

TEST_F(RegistryTest, AccessPanelOutcomes) {
  using Kind = FolderAccessOutcome::Kind;
  // The request is for sub. Root contains it and sibling lies beside it, which gives the covering
  // and the not covering choice below.
  const std::string sub = root + "/sub";
  const std::string sibling = dir.path.string() + "/sibling";
  fs::create_directories(sub);
  fs::create_directories(sibling);
  struct Case {
    std::optional<std::string> chosen;
    Kind kind;
  };
  // Whether a choice helps depends on it covering the requested folder, not on it being the same
  // one: root is above sub and counts as granted.
  for (const Case& c : {Case{std::nullopt, Kind::cancelled}, Case{sibling, Kind::not_covering},
                        Case{root, Kind::granted}}) {
    chooser.answers = {c.chosen ? std::optional(files::Url::directory(*c.chosen)) : std::nullopt};
    std::optional<FolderAccessOutcome> outcome;
    request_folder_access(files::Url::directory(sub), FolderAccessReason::document, chooser, access,
                          [&](FolderAccessOutcome o) { outcome = o; });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, c.kind) << c.chosen.value_or("cancel");
  }
  // The sibling stays granted although it did not help.
  EXPECT_TRUE(access.folder_covering(files::Url::directory(sibling)));
  // The reason changes only the explanation; the button text is the same for both.
  const auto doc = folder_access_panel(files::Url::directory(sub), FolderAccessReason::document);
  const auto sent =
      folder_access_panel(files::Url::directory(sub), FolderAccessReason::sent_copies);
  EXPECT_NE(doc.message, sent.message);
  EXPECT_EQ(doc.prompt, "Grant Access");
  EXPECT_EQ(doc.prompt, sent.prompt);
  EXPECT_FALSE(doc.can_create_folders);
  EXPECT_EQ(not_covering_message(files::Url::directory(sub)),
            "Choose the folder that contains \u201Csub\u201D, or a folder above it.");
}

}  // namespace
