/*
 * Drives the find bar against the rig's recording page view and hand-moved clock, checking which
 * page calls leave, in what order and with what arguments. A test loads canned answers with reply,
 * opens the bar or types, then moves the clock or submits, and reads the outcome from the recorded
 * calls and from c->find. Answers must be loaded before the action that asks for them, and
 * clear_calls sets the point from which methods and calls count. Searches wait for a pause in
 * typing and spoken statuses for a longer one, so some checks depend on exact milliseconds.
 */
#include "preview_behaviour_rig.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
using namespace quarnel::app::model::testing_rig;
using namespace std::chrono_literals;

namespace {

struct preview_behaviour_find : testing::Test, Rig {
  // The query is set before scheduling, as with a keystroke. Scheduling again restarts the wait
  // instead of adding a second search.
  void type(const std::string& query) {
    c->find.query.set(query);
    b->schedule_find();
  }
};

TEST_F(preview_behaviour_find, KeystrokesWithinTheDebounceSendOneSearchAfterTheLast) {
  b->show_find();
  std::string query;
  for (char ch : std::string("hello")) {
    query += ch;
    type(query);
    main.advance(100ms);
  }
  EXPECT_EQ(view->count(M::find), 0u);  // 0.1 s after the last key
  // The loop already let 100 ms pass, so these 19 make 119 and the next one completes the 120 ms
  // pause. If a key did not restart the wait, a first search would have left 120 ms after the "h",
  // inside the loop.
  main.advance(19ms);
  EXPECT_EQ(view->count(M::find), 0u);
  main.advance(1ms);
  const auto finds = calls(M::find);
  ASSERT_EQ(finds.size(), 1u);
  EXPECT_EQ(finds[0].names(), (Names{"query", "options"}));
  EXPECT_EQ(finds[0].argument("query"), "hello");
  EXPECT_EQ(
      finds[0].argument("options"),
      (page_bridge::PageValue{{"caseSensitive", false}, {"wholeWord", false}, {"regex", false}}));
  main.advance(10s);
  EXPECT_EQ(view->count(M::find), 1u);
}

TEST_F(preview_behaviour_find, ReturnBeforeTheDebounceSearchesWithKeysAndStepsWithout) {
  for (const char* mode : {"vim", "emacs"}) {
    keys(mode);
    // An empty query keeps show_find from searching by itself, so the single find counted below
    // comes from submit_find.
    c->find.query.set("");
    b->show_find();
    type("abc");
    b->submit_find();
    EXPECT_EQ(methods(), (Names{"find"})) << mode;
    EXPECT_EQ(c->find.blur_request.peek(), 1) << mode;
    // submit_find takes over the waiting search. Left pending, that search would fire during this
    // second and make the count 2.
    main.advance(1s);
    EXPECT_EQ(view->count(M::find), 1u) << mode;  // the debounce was taken
    b->hide_find();
    c->find.blur_request.set(0);
  }
  keys("off");
  c->find.query.set("");
  b->show_find();
  type("abc");
  b->submit_find();
  // With keys off, Return sends a forward step without a find before it and requests no blur.
  EXPECT_EQ(methods(), (Names{"findStep"}));
  EXPECT_EQ(calls(M::find_step)[0].argument("direction"), 1);
  EXPECT_EQ(c->find.blur_request.peek(), 0);
}

TEST_F(preview_behaviour_find, SubmitRecordsTheJumpFromWhereTheSearchOpened) {
  keys("vim");
  // Opening the bar by key asks the page for its place, so the answer has to be ready first. It
  // becomes jump_origin and stays there until the submit.
  reply(M::reading_position, page_bridge::PageValue{{"line", 14}, {"offset", 0.5}});
  b->handle_key("find-backward", 1, std::nullopt, std::nullopt);
  ASSERT_TRUE(c->find.is_visible.peek());
  EXPECT_EQ(c->find.jump_origin, (page_bridge::PagePosition{14, 0.5}));
  type("x");
  view->clear_calls();
  b->submit_find();
  // A backward search needs both calls: the fresh find, then a step of -1. The jump pushed
  // afterwards is the place held since opening, with an empty section name because no current
  // section is set, and the submit uses up both the origin and the backward flag.
  EXPECT_EQ(methods(), (Names{"find", "findStep"}));
  EXPECT_EQ(calls(M::find_step)[0].argument("direction"), -1);
  EXPECT_EQ(b->back_stack.peek(), (std::vector<JumpEntry>{{"", 14, 0.5}}));
  EXPECT_FALSE(c->find.jump_origin);
  EXPECT_FALSE(c->find.backward_on_submit);
}

TEST_F(preview_behaviour_find, StatusLabels) {
  struct Case {
    page_bridge::PageValue answer;
    std::string label;
  };
  // An error wins over the counts, and the number 1 is as good as true for capped. An answer that
  // is not an object counts as no matches, so the string "3 of 4" is not taken for a label.
  const std::vector<Case> cases = {
      {page_bridge::PageValue{{"count", 0}, {"current", 0}, {"error", "bad"}}, "Invalid pattern"},
      {page_bridge::PageValue{{"count", 1000}, {"current", 1}, {"capped", true}}, "1 of 1000+"},
      {page_bridge::PageValue{{"count", 12}, {"current", 3}, {"capped", 1}}, "3 of 12+"},
      {page_bridge::PageValue{{"count", 12}, {"current", 3}}, "3 of 12"},
      {page_bridge::PageValue::array({1, 2}), "No matches"},
      {page_bridge::PageValue("3 of 4"), "No matches"},
      {page_bridge::PageValue(), "No matches"},
  };
  c->find.query.set("q");
  b->show_find();
  for (const auto& k : cases) {
    reply(M::find, k.answer);
    b->run_find();
    EXPECT_EQ(c->find.status().label(), k.label) << k.answer.dump();
  }
}

TEST_F(preview_behaviour_find, EqualStatusesASecondApartAreSpokenOnce) {
  c->find.query.set("q");
  b->show_find();
  // The total comes first and the current match second, so 3 and 1 are spoken as "1 of 3".
  const page_bridge::FindStatus three{3, 1, {}, false};
  b->receive_find_update(three);
  main.advance(1s);
  EXPECT_EQ(spoken, (Names{"1 of 3"}));
  b->receive_find_update(page_bridge::FindStatus{});  // a burst: the blank status is never spoken
  // This replaces the blank status before its wait ends. It equals the last status spoken, so the
  // announcer stays silent.
  b->receive_find_update(three);
  main.advance(1s);
  EXPECT_EQ(spoken, (Names{"1 of 3"}));
  b->receive_find_update(page_bridge::FindStatus{3, 2, {}, false});
  // A changed status is held for 700 ms: silent at 699, spoken one millisecond later.
  main.advance(699ms);
  EXPECT_EQ(spoken.size(), 1u);
  main.advance(1ms);
  EXPECT_EQ(spoken, (Names{"1 of 3", "2 of 3"}));
}

TEST_F(preview_behaviour_find, AFindMessageAfterTheBarClosedIsIgnored) {
  c->find.query.set("q");
  b->show_find();
  b->close_find();
  view->on_message = [this](const page_bridge::PageMessage& m) { b->receive(m); };
  // The message is well formed and does get delivered; the closed bar is what keeps 4 and 2 out of
  // the status.
  ASSERT_TRUE(view->deliver(R"({"type":"find","count":4,"current":2})"));
  EXPECT_EQ(c->find.status(), page_bridge::FindStatus{});
  main.advance(5s);
  EXPECT_TRUE(spoken.empty());
  EXPECT_EQ(c->find.query.peek(), "q");  // kept for the next "find-next"
}

TEST_F(preview_behaviour_find, FindKeysFromThePage) {
  keys("vim");
  b->handle_key("find-next", 1, std::nullopt, std::nullopt);
  EXPECT_EQ(b->last_key_message(), "No previous search");
  EXPECT_EQ(methods(), (Names{"keyMessage"}));

  c->find.query.set("q");
  view->clear_calls();
  // With the bar hidden, the fresh search lands on the first match and uses up one of the three
  // moves, leaving a step of 2. The reading position is asked for before the search can move the
  // page.
  b->handle_key("find-next", 3, std::nullopt, std::nullopt);
  EXPECT_TRUE(c->find.is_visible.peek());
  EXPECT_FALSE(c->find.focus_on_appear);
  EXPECT_EQ(methods(), (Names{"readingPosition", "find", "findStep"}));
  EXPECT_EQ(calls(M::find_step)[0].argument("count"), 2);

  b->hide_find();
  view->clear_calls();
  // Going backward, the fresh search does not count as a move, so all three remain for the step.
  b->handle_key("find-prev", 3, std::nullopt, std::nullopt);
  EXPECT_EQ(methods(), (Names{"readingPosition", "find", "findStep"}));
  EXPECT_EQ(calls(M::find_step)[0].argument("count"), 3);
  EXPECT_EQ(calls(M::find_step)[0].argument("direction"), -1);

  // One forward step with the bar hidden is the fresh search alone.
  b->hide_find();
  view->clear_calls();
  b->handle_key("find-next", 1, std::nullopt, std::nullopt);
  EXPECT_EQ(methods(), (Names{"readingPosition", "find"}));
}

TEST_F(preview_behaviour_find, AQueryFromOutsideWaitsForContent) {
  // Without content the query is held and on_apply is raised. did_apply then sends it once,
  // options included, and lowers the flag.
  c->has_content = false;
  b->show_find("term", page_bridge::FindOptions{true, false, true});
  EXPECT_EQ(view->count(M::find), 0u);
  EXPECT_TRUE(c->find.on_apply);
  b->did_apply();
  ASSERT_EQ(view->count(M::find), 1u);
  EXPECT_EQ(calls(M::find)[0].argument("options")["regex"], true);
  EXPECT_FALSE(c->find.on_apply);
}

TEST_F(preview_behaviour_find, EmacsControlKeys) {
  keys("off");
  EXPECT_FALSE(b->find_field_control_key('s'));
  keys("emacs");
  int focused = 0;
  b->focus_web_view = [&] { ++focused; };
  c->find.query.set("q");
  b->show_find();
  view->clear_calls();
  EXPECT_TRUE(b->find_field_control_key('s'));
  // The edited query is still waiting when 'r' arrives, so it goes out as a find before the
  // backward step. The 's' above had nothing waiting and sent a step alone.
  type("qr");
  EXPECT_TRUE(b->find_field_control_key('r'));
  EXPECT_EQ(methods(), (Names{"findStep", "find", "findStep"}));
  EXPECT_EQ(calls(M::find_step)[1].argument("direction"), -1);
  EXPECT_FALSE(b->find_field_control_key('x'));
  EXPECT_TRUE(b->find_field_control_key('g'));
  EXPECT_FALSE(c->find.is_visible.peek());
  EXPECT_EQ(focused, 1);
}

TEST_F(preview_behaviour_find, SelectionBecomesTheQuery) {
  // Neither an empty selection nor a value that is not a string may open the bar. The final count
  // of 1 also shows that these two attempts sent no search.
  reply(M::selection_text, page_bridge::PageValue(""));
  b->use_selection_for_find();
  EXPECT_FALSE(c->find.is_visible.peek());
  reply(M::selection_text, page_bridge::PageValue(42));
  b->use_selection_for_find();
  EXPECT_FALSE(c->find.is_visible.peek());
  reply(M::selection_text, page_bridge::PageValue("word"));
  b->use_selection_for_find();
  EXPECT_TRUE(c->find.is_visible.peek());
  EXPECT_EQ(c->find.query.peek(), "word");
  EXPECT_EQ(view->count(M::find), 1u);
}

}  // namespace
