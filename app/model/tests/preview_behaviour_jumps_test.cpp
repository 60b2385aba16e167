/*
 * Exercises the preview's jump history, the restoring of a remembered reading line and the jumps
 * held until content arrives. Recording a place pushes it on back_stack and empties forward_stack,
 * while go_back and go_forward move between the two using the place the page reports having left.
 * When the back stack is empty, going back falls through to the navigator and then to the
 * document's origin. did_apply is the turning point for held work: before it, jumps wait and
 * reported positions are not saved.
 */
#include "quarnel/app/position_store.hpp"
#include "preview_behaviour_rig.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
using namespace quarnel::app::model::testing_rig;

namespace {

struct preview_behaviour_jumps : testing::Test, Rig {
  preview_behaviour_jumps() {
    c->set_outline({core_api::OutlineEntry{1, "Intro", "intro", 1},
                    core_api::OutlineEntry{2, "Usage", "usage", 20}});
  }
  // The page goes where it is asked and answers with the place it left.
  void page_follows(page_bridge::PageValue at) {
    view->on_call =
        [at = std::move(at)](const page_bridge::PageCall& call) mutable -> page_bridge::PageResult {
      if (call.method() != M::restore_position) return page_bridge::PageReply();
      return page_bridge::PageReply(std::exchange(at, call.argument("position")));
    };
  }
};

TEST_F(preview_behaviour_jumps, StacksKeepTheNewestHundred) {
  for (int i = 1; i <= 101; ++i) b->record_jump(page_bridge::PagePosition{i, 0});
  const auto& stack = b->back_stack.peek();
  ASSERT_EQ(stack.size(), 100u);
  EXPECT_EQ(stack.front().line, 2);
  EXPECT_EQ(stack.back().line, 101);
}

TEST_F(preview_behaviour_jumps, RecordingTheSamePlaceTwicePushesOnce) {
  // This forward entry is a marker: recording a new place clears it, while a skipped recording
  // leaves it alone.
  b->push(JumpEntry{"x", 3, 0}, b->forward_stack);
  c->current_section.set("usage");
  b->record_jump(page_bridge::PagePosition{22, 0.5});
  EXPECT_TRUE(b->forward_stack.peek().empty());
  b->push(JumpEntry{"x", 3, 0}, b->forward_stack);
  b->record_jump(
      page_bridge::PagePosition{22, 0.5});  // same section, line and offset: nothing at all
  EXPECT_EQ(b->back_stack.peek().size(), 1u);
  EXPECT_EQ(b->forward_stack.peek().size(), 1u);
  // A different offset on the same line is enough to make a new place, so this pushes and clears
  // the forward stack again.
  b->record_jump(page_bridge::PagePosition{22, 0.75});
  EXPECT_EQ(b->back_stack.peek(),
            (std::vector<JumpEntry>{{"usage", 22, 0.5}, {"usage", 22, 0.75}}));
  EXPECT_TRUE(b->forward_stack.peek().empty());
}

TEST_F(preview_behaviour_jumps, JumpingToTheCurrentSectionPushesNothing) {
  c->current_section.set("usage");
  b->push(JumpEntry{"x", 3, 0}, b->forward_stack);
  // The page still scrolls to the anchor, since the reader may be further down in the section, but
  // neither stack changes.
  b->jump_to("usage", true);
  EXPECT_TRUE(b->back_stack.peek().empty());
  EXPECT_EQ(b->forward_stack.peek().size(), 1u);
  EXPECT_EQ(methods(), (Names{"scrollToAnchor"}));

  b->jump_to("intro", true);
  // The entry names the section being left and has no line or offset.
  EXPECT_EQ(b->back_stack.peek(), (std::vector<JumpEntry>{{"usage", {}, {}}}));
  EXPECT_TRUE(b->forward_stack.peek().empty());
  EXPECT_EQ(c->current_section.peek(), "intro");
}

TEST_F(preview_behaviour_jumps, BackThenForwardReturnsToThePlaceLeft) {
  page_follows(page_bridge::PageValue{{"line", 30}, {"offset", 0.25}});
  // Puts the model on the same line as the simulated page before any move.
  c->reading_line = 30;
  b->record_jump(page_bridge::PagePosition{5, 0.5});
  b->go_back();
  EXPECT_EQ(c->reading_line, 5);
  EXPECT_EQ(b->forward_stack.peek(), (std::vector<JumpEntry>{{"", 30, 0.25}}));
  b->go_forward();
  EXPECT_EQ(c->reading_line, 30);
  EXPECT_EQ(b->back_stack.peek(), (std::vector<JumpEntry>{{"", 5, 0.5}}));
  EXPECT_TRUE(b->forward_stack.peek().empty());
  const auto restores = calls(M::restore_position);
  ASSERT_EQ(restores.size(), 2u);
  EXPECT_EQ(restores[1].argument("position"),
            (page_bridge::PageValue{{"line", 30}, {"offset", 0.25}}));
}

TEST_F(preview_behaviour_jumps, AnEntryWithoutALineAndNoAnchorGoesToTheTop) {
  c->current_section.set("usage");
  b->push(JumpEntry{"", {}, {}}, b->back_stack);
  b->go_back();
  EXPECT_FALSE(c->current_section.peek());
  EXPECT_EQ(b->forward_stack.peek(), (std::vector<JumpEntry>{{"usage", {}, {}}}));
  ASSERT_EQ(calls(M::scroll_to_line).size(), 1u);
  EXPECT_EQ(calls(M::scroll_to_line)[0].argument("line"), 1);
}

TEST_F(preview_behaviour_jumps, BackFallsThroughToTheNavigatorThenTheOrigin) {
  auto nav = std::make_shared<FakeNavigator>();
  EXPECT_FALSE(b->can_go_back());
  b->go_back();
  EXPECT_TRUE(platform.log.empty());

  b->navigator = nav;
  // Having a navigator is not enough; it must itself be able to go back.
  EXPECT_FALSE(b->can_go_back());
  b->origin = files::DocumentPlace{files::Url::file("/docs/from.md"), std::string("part"), false};
  EXPECT_TRUE(b->can_go_back());
  b->go_back();
  EXPECT_EQ(platform.log, (Names{"show:/docs/from.md#part"}));
  // Once the navigator can go back it is asked ahead of the origin, so the platform log stays at
  // one entry.
  nav->back = true;
  b->go_back();
  EXPECT_EQ(nav->log, (Names{"back"}));
  EXPECT_EQ(platform.log.size(), 1u);

  // Forward always asks the navigator, even with nothing ahead.
  EXPECT_FALSE(b->can_go_forward());
  b->go_forward();
  EXPECT_EQ(nav->log, (Names{"back", "forward"}));
  EXPECT_TRUE(methods().empty());
}

TEST_F(preview_behaviour_jumps, APlaceNoLongerThereRestoresTheStack) {
  // A null answer tells the model that the page could not find the place.
  reply(M::restore_position, page_bridge::PageValue(nullptr));
  c->current_section.set("usage");
  c->reading_line = 25;
  b->push(JumpEntry{"x", 3, 0}, b->forward_stack);
  b->push(JumpEntry{"intro", 400, 0.5}, b->back_stack);
  b->go_back();
  EXPECT_EQ(c->code_ref_notice.peek(), "That place is no longer in the document.");
  EXPECT_EQ(platform.log, (Names{"fail"}));
  // The failed entry is used up, but the place left is not added to the forward stack, and section
  // and reading line stay as they were. Otherwise forward would lead to a place the reader never
  // left.
  EXPECT_EQ(b->forward_stack.peek(), (std::vector<JumpEntry>{{"x", 3, 0}}));
  EXPECT_TRUE(b->back_stack.peek().empty());
  EXPECT_EQ(c->current_section.peek(), "usage");
  EXPECT_EQ(c->reading_line, 25);
}

TEST_F(preview_behaviour_jumps, PagePositionsFromReplies) {
  struct Case {
    page_bridge::PageValue value;
    std::optional<page_bridge::PagePosition> position;
  };
  // A position needs an object with a numeric line above zero; the string "12" is refused.
  // Fractions of a line are cut off, so 12.9 gives 12. The offset is held between 0 and 1, so 1.7
  // gives 1.0 and -0.2 gives 0, and one that is not a number becomes 0 without spoiling the line.
  const std::vector<Case> cases = {
      {page_bridge::PageValue{{"line", 0}}, std::nullopt},
      {page_bridge::PageValue{{"line", -3}}, std::nullopt},
      {page_bridge::PageValue{{"line", "12"}}, std::nullopt},
      {page_bridge::PageValue::array({12}), std::nullopt},
      {page_bridge::PageValue{{"line", 12}}, page_bridge::PagePosition{12, 0}},
      {page_bridge::PageValue{{"line", 12}, {"offset", 1.7}}, page_bridge::PagePosition{12, 1.0}},
      {page_bridge::PageValue{{"line", 12}, {"offset", -0.2}}, page_bridge::PagePosition{12, 0}},
      {page_bridge::PageValue{{"line", 12}, {"offset", "half"}}, page_bridge::PagePosition{12, 0}},
      {page_bridge::PageValue{{"line", 12.9}, {"offset", 0.3}}, page_bridge::PagePosition{12, 0.3}},
  };
  for (const auto& k : cases) {
    // Some neighbouring cases give the same place, which would not be pushed again on top of
    // itself, so each case starts with an empty stack.
    b->back_stack.set({});
    reply(M::reading_position, k.value);
    b->record_jump_here();
    if (k.position)
      EXPECT_EQ(b->back_stack.peek(),
                (std::vector<JumpEntry>{{"", k.position->line, k.position->offset}}))
          << k.value.dump();
    else
      EXPECT_TRUE(b->back_stack.peek().empty()) << k.value.dump();
  }
}

TEST_F(preview_behaviour_jumps, ARememberedLineOfOneIsNotSent) {
  for (std::int64_t line : {1, 2}) {
    // Restoring happens on the first application only, so each line needs a rig that has not
    // applied anything yet.
    Rig fresh;
    fresh.c->has_content = false;
    fresh.c->set_document_path("/docs/read.md");
    docfiles::PositionStore::reading().save(line, files::Url::file("/docs/read.md"),
                                            *fresh.defaults);
    fresh.view->clear_calls();
    fresh.b->did_apply();
    const auto scrolls = fresh.calls(M::scroll_to_line);
    if (line == 1)
      EXPECT_TRUE(scrolls.empty());
    else {
      ASSERT_EQ(scrolls.size(), 1u);
      EXPECT_EQ(scrolls[0].argument("line"), 2);
    }
    fresh.b->did_apply();  // only the first application restores
    EXPECT_EQ(fresh.calls(M::scroll_to_line).size(), scrolls.size());
  }
}

TEST_F(preview_behaviour_jumps, ReportsBeforeTheFirstApplyAreNotSaved) {
  const files::Url file = files::Url::file("/docs/pos.md");
  c->has_content = false;
  c->set_document_path(file.path());
  // An early report moves reading_line but must not reach the store, where it could replace the
  // remembered line before did_apply has used it.
  b->receive_position(50);
  EXPECT_EQ(c->reading_line, 50);
  EXPECT_FALSE(docfiles::PositionStore::reading().line(file, *defaults));
  b->did_apply();
  b->receive_position(60);
  EXPECT_EQ(docfiles::PositionStore::reading().line(file, *defaults), 60);
}

TEST_F(preview_behaviour_jumps, PendingJumpsWaitForContentAndAnAnchorBeatsALine) {
  c->has_content = false;
  b->jump_to("usage", true);
  EXPECT_EQ(c->pending_jump, "usage");
  EXPECT_TRUE(methods().empty());
  // With both pending, did_apply follows the anchor and discards the line instead of keeping it
  // for the next application. The held jump leaves no history entry, although it was asked to
  // record one.
  c->pending_line = 40;
  b->did_apply();
  EXPECT_EQ(methods(), (Names{"scrollToAnchor"}));
  EXPECT_FALSE(c->pending_line);
  EXPECT_TRUE(b->back_stack.peek().empty());

  view->clear_calls();
  c->pending_line = 40;
  b->did_apply();
  EXPECT_EQ(methods(), (Names{"scrollToLine"}));
  EXPECT_EQ(c->reading_line, 40);
}

}  // namespace
