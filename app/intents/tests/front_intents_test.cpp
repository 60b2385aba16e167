// The actions on the document in front, over a real controller and behaviour on a fake page.

#include "quarnel/app/front_intents.hpp"

#include <gtest/gtest.h>

#include "../../model/tests/preview_behaviour_rig.hpp"

namespace quarnel::app::intents {
namespace {

using model::testing_rig::FakeDesktop;
using model::testing_rig::FakeThemes;
using model::testing_rig::RecordingPlatform;
using M = page_bridge::PageMethod;

// One document in front: a shared controller, as windows hold it, with its behaviour.
struct Front {
  // The process id keeps test programs running at the same time out of each other's directory.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qnv-intents-" + std::to_string(getpid()));
  // Work posted here waits until a test runs the executor, so nothing happens behind a test's
  // back.
  runtime::ManualExecutor main;
  std::unique_ptr<settings::DefaultsStore> defaults =
      std::make_unique<settings::DefaultsStore>(dir / "defaults.json", main);
  core_api::FakeCore core;
  FakeThemes themes;
  FakeDesktop desktop;
  RecordingPlatform platform;
  std::shared_ptr<page_bridge::FakePage> view = std::make_shared<page_bridge::FakePage>();
  std::shared_ptr<model::PreviewController> c = std::make_shared<model::PreviewController>(
      model::PreviewController::Services{main, *defaults, core, themes, desktop});
  // The behaviour refers to the controller and the store, which is why it is declared after them
  // and released before them.
  std::unique_ptr<model::PreviewBehaviour> b = std::make_unique<model::PreviewBehaviour>(
      model::PreviewBehaviour::Services{*c, main, *defaults, core});
  int forward = 0;

  Front() {
    // The platform is a global pointer to a member of this struct, so it is installed before the
    // page is attached and cleared again in the destructor.
    page_bridge::platform::install(&platform);
    b->announce = [](const std::string&) {};
    c->attach(view);
    c->page_did_load();
    c->has_content = true;
    c->set_outline({{1, "Intro", "intro", 1}, {1, "Setup", "setup", 5}});
    model::PreviewController::mark_front(c);
    // Loading and setting the outline may already have called the page. Clearing here leaves a
    // test with just the calls its own action made.
    view->clear_calls();
  }
  ~Front() {
    b.reset();
    c.reset();
    page_bridge::platform::install(nullptr);
    // The store keeps its file in dir, so it goes before the directory is removed.
    defaults.reset();
    std::filesystem::remove_all(dir);
  }
  // Runs an action the way the app does and answers its reply.
  std::string run(std::string_view name, std::optional<std::string_view> argument = {}) {
    auto invocation = check_invocation(name, argument, false);
    EXPECT_TRUE(invocation) << name;
    std::optional<std::string> got;
    perform_front_action(*invocation, front_document([this] { ++forward; }), core, main,
                         ReplyOnce([&](std::string r) { got = std::move(r); }));
    // A reply may come at once or from work posted to the executor. Running it dry before looking
    // at got covers both.
    main.run_until_idle();
    EXPECT_TRUE(got) << name << " gave no reply";
    return got.value_or("<none>");
  }
};

TEST(FrontIntents, WithoutADocumentEveryActionAsksForOneAndChangesNothing) {
  runtime::ManualExecutor main;
  core_api::FakeCore core;
  for (const auto& action : all_actions()) {
    // Opening a document is the one front action left out, since it does not need one to be open.
    if (!action.front || action.name == "open-document") continue;
    auto invocation = check_invocation(
        action.name, action.argument.empty() ? std::nullopt : std::optional("x"), false);
    // The "x" is not one of an action's fixed choices, so such an action is asked for without an
    // argument.
    if (!action.choices.empty()) invocation = check_invocation(action.name, std::nullopt, false);
    ASSERT_TRUE(invocation) << action.name;
    std::vector<std::string> replies;
    perform_front_action(*invocation, std::nullopt, core, main,
                         ReplyOnce([&](std::string r) { replies.push_back(std::move(r)); }));
    // The executor is never run here, so the reply must come directly from the call, and exactly
    // once.
    EXPECT_EQ(replies, std::vector<std::string>{std::string(kOpenDocumentFirst)}) << action.name;
  }
}

TEST(FrontIntents, AClosedWindowLeavesNoFrontDocument) {
  Front f;
  EXPECT_TRUE(front_document({}));
  f.b.reset();  // the window let its behaviour go first
  EXPECT_FALSE(front_document({}));
  // A new behaviour on the same controller makes it the front document again without another
  // mark_front. Both must be alive for there to be one.
  f.b = std::make_unique<model::PreviewBehaviour>(
      model::PreviewBehaviour::Services{*f.c, f.main, *f.defaults, f.core});
  EXPECT_TRUE(front_document({}));
  f.b.reset();
  f.c.reset();
  EXPECT_FALSE(front_document({}));
}

TEST(FrontIntents, WhatChangedSpeaksTheSummaryWithoutBringingTheWindowForward) {
  Front f;
  model::ChangeList list;
  list.entries.push_back({core_api::BlockChangeKind::modified, 2, 2, "Intro", "x"});
  f.c->set_change_list(list);
  EXPECT_EQ(f.run("what-changed"), "1 change since you opened it, in Intro.");
  EXPECT_EQ(f.forward, 0);
  f.c->set_change_list(std::nullopt);
  EXPECT_EQ(f.run("what-changed"), "No changes since you opened it.");
}

TEST(FrontIntents, GoToSectionJumpsToTheHeadingTheCoreRanksFirst) {
  Front f;
  // Answers with positions in the outline, best first. “Setup” gives 1; “Nope” gives an empty
  // list, which leads to the spoken refusal below.
  f.core.on_rank_headings = [](const std::vector<std::string>& titles, const std::string& q) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t i = 0; i < titles.size(); ++i)
      if (titles[i] == q) out.push_back(i);
    return out;
  };
  EXPECT_EQ(f.run("go-to-section", "Setup"), "Setup");
  EXPECT_EQ(f.forward, 1);
  ASSERT_EQ(f.view->calls_of(M::scroll_to_anchor).size(), 1u);
  EXPECT_EQ(f.b->back_stack.peek().size(), 1u);  // recorded, so Back returns
  EXPECT_EQ(f.run("go-to-section", "Nope"), "There's no section like “Nope” here.");
}

TEST(FrontIntents, TextSizeStepsWithinTheRangeAndRepliesThePercentage) {
  Front f;
  // A step is 15 points, and no argument means larger. At 300% and 50% the size stays put, and the
  // reply gives the size actually reached.
  const struct {
    double from;
    std::optional<std::string_view> step;
    std::string reply;
  } cases[] = {
      {1.0, std::nullopt, "115%"}, {1.0, "larger", "115%"}, {3.0, "larger", "300%"},
      {1.0, "smaller", "85%"},     {0.5, "smaller", "50%"}, {2.5, "actual", "100%"},
  };
  for (const auto& c : cases) {
    // Set anew for each case, so steps do not add up.
    f.c->set_zoom(c.from);
    EXPECT_EQ(f.run("change-text-size", c.step), c.reply) << c.from;
  }
  // 87.5 is rounded to 88, not cut to 87.
  EXPECT_EQ(zoom_reply(0.875), "88%");
  EXPECT_EQ(zoom_reply(1.1), "110%");
  EXPECT_EQ(zoom_reply(0.67), "67%");
}

TEST(FrontIntents, CompareAgainStopsThenHasNothingToCompareWith) {
  Front f;
  model::ActiveComparison shown;
  shown.label = "main";
  f.b->comparison.set(shown);
  // The first run ends the comparison on show; the second finds none and tries to start one.
  EXPECT_EQ(f.run("compare-again"), "Not comparing.");
  // This document has no file, so no version can be asked for.
  EXPECT_EQ(f.run("compare-again"), "Nothing to compare with yet.");
}

TEST(FrontIntents, TheSummaryReadsTheComparisonShown) {
  Front f;
  model::ActiveComparison shown;
  shown.label = "main";
  shown.changed = 2;
  f.b->comparison.set(shown);
  EXPECT_EQ(compare_reply(false, *f.c), "Compared with main: 2 changed and 0 removed.");
  // The count of 2 is still set, but an unavailable version takes precedence over the counts. With
  // a comparison present, what-changed speaks of it rather than of changes since opening.
  shown.unavailable =
      model::VersionUnavailable{model::VersionUnavailable::Kind::not_in_version, "v1"};
  f.b->comparison.set(shown);
  EXPECT_EQ(f.run("what-changed"), "Not in v1.");
}

TEST(FrontIntents, FindOpensTheBarAndMarkAsReadSaysWhetherThereWasAnything) {
  Front f;
  // The empty reply still counts as one: run fails a test whose action never replies.
  EXPECT_EQ(f.run("find", "word"), "");
  EXPECT_TRUE(f.c->find.is_visible.peek());
  EXPECT_EQ(f.c->find.query.peek(), "word");
  model::ChangeList list;
  list.entries.push_back({core_api::BlockChangeKind::added, 3, 3, "Setup", "y"});
  f.c->set_change_list(list);
  EXPECT_EQ(f.run("mark-as-read"), "Marked as read.");
  // Emptied by hand, so the second answer does not depend on what the first action did to the
  // list.
  f.c->set_change_list(std::nullopt);
  EXPECT_EQ(f.run("mark-as-read"), "Nothing new to mark as read.");
}

TEST(FrontIntents, AReplyGoesOutOnceAndANeverSentOneGoesOutEmpty) {
  std::vector<std::string> sent;
  {
    ReplyOnce reply([&](std::string r) { sent.push_back(std::move(r)); });
    // Copies share one reply: once the copy has sent "first", the original's "second" is dropped,
    // and destroying the two sends nothing more.
    auto copy = reply;
    copy("first");
    reply("second");
  }
  {
    // Destroyed without being called, it sends an empty string, so whoever waits for the reply is
    // not left waiting.
    ReplyOnce dropped([&](std::string r) { sent.push_back("dropped:" + r); });
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"first", "dropped:"}));
}

}  // namespace
}  // namespace quarnel::app::intents
