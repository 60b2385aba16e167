/*
 * Sends named key commands through handle_key and checks where each one ends up: as calls to the
 * page, entries in the platform log, a short key message or a log line. The key mode decides first
 * whether a command is heard at all; then its name, its count and the state of the find bar shape
 * the result. Page messages in JSON take the same route by way of receive. Tests clear the
 * recorded calls after their setup, so that methods shows what the command itself sent.
 */
#include "preview_behaviour_rig.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
using namespace quarnel::app::model::testing_rig;

namespace {

struct preview_behaviour_keys : testing::Test, Rig {};

TEST_F(preview_behaviour_keys, CountsAreClampedToOneThroughNineHundredNinetyNine) {
  struct Case {
    std::int64_t count, sent;
  };
  // Counts from 1 to 999 pass unchanged. 0 and -5 rise to 1, while 5000 and the value beyond 32
  // bits fall to 999.
  for (const Case& k : {Case{0, 1}, Case{-5, 1}, Case{1, 1}, Case{2, 2}, Case{999, 999},
                        Case{5000, 999}, Case{1'000'000'000'000, 999}}) {
    keys("vim");
    c->find.query.set("needle");
    // The bar is marked visible directly, without a search. Were it hidden, find-next would spend
    // one move on a fresh search, and a count of 1 would send no findStep to inspect.
    c->find.is_visible.set(true);
    view->clear_calls();
    b->handle_key("find-next", k.count, std::nullopt, std::nullopt);
    const auto steps = calls(M::find_step);
    ASSERT_EQ(steps.size(), 1u) << k.count;
    EXPECT_EQ(steps[0].argument("count"), k.sent) << k.count;
    EXPECT_EQ(steps[0].argument("direction"), 1);
    EXPECT_EQ(steps[0].names(), (Names{"direction", "count"}));
  }
}

TEST_F(preview_behaviour_keys, PresentingSilencesStepsButNotNavigation) {
  keys("vim");
  c->set_document_path("/docs/a.md");
  // One change gives next-change somewhere to go, so the silence below is due to presenting and
  // not to an empty list.
  c->set_change_list(ChangeList{
      {}, false, {ChangeEntry{core_api::BlockChangeKind::added, 30, 31, "", ""}}, {}, false});
  c->is_presenting.set(true);
  view->clear_calls();

  b->handle_key("next-change", 1, std::nullopt, std::nullopt);
  b->handle_key("find", 1, std::nullopt, std::nullopt);
  EXPECT_TRUE(methods().empty());
  EXPECT_FALSE(c->find.is_visible.peek());

  b->handle_key("copy-path", 1, std::nullopt, std::nullopt);
  // Commands meant for the host still pass while presenting, with count and argument intact.
  b->handle_key("next-document", 3, std::nullopt, std::string("x"));
  EXPECT_EQ(platform.log, (Names{"string:/docs/a.md", "key:next-document:3:x"}));
  EXPECT_EQ(b->last_key_message(), "Path copied");

  // Back needs an entry of its own here; with an empty stack it would send nothing to the page.
  b->push(JumpEntry{"", 12, 0.5}, b->back_stack);
  view->clear_calls();
  b->handle_key("back", 1, std::nullopt, std::nullopt);
  EXPECT_EQ(methods(), (Names{"restorePosition"}));
}

TEST_F(preview_behaviour_keys, NavigationOffIgnoresEverythingEvenCancel) {
  keys("off");
  // Turning keys off silences key commands, not direct calls, so the bar still opens.
  b->show_find();
  ASSERT_TRUE(c->find.is_visible.peek());
  view->clear_calls();
  for (const char* command : {"cancel", "find", "copy-path", "next-document", "no-such-command"})
    b->handle_key(command, 1, std::nullopt, std::nullopt);
  EXPECT_TRUE(c->find.is_visible.peek());
  EXPECT_TRUE(methods().empty());
  EXPECT_TRUE(platform.log.empty());
  // Even the unknown name leaves no log line, so the mode is checked before the name.
  EXPECT_TRUE(logged.empty());

  keys("emacs");
  b->handle_key("cancel", 1, std::nullopt, std::nullopt);
  EXPECT_FALSE(c->find.is_visible.peek());
}

TEST_F(preview_behaviour_keys, AnUnknownCommandChangesNothingAndLogsOnce) {
  keys("vim");
  b->handle_key("find-nxt", 1, std::nullopt, std::nullopt);
  // The capital letter alone makes this a different, unknown name.
  b->handle_key("Back", 1, std::nullopt, std::nullopt);  // names compare whole and exact
  EXPECT_TRUE(methods().empty());
  EXPECT_TRUE(platform.log.empty());
  EXPECT_EQ(logged, (Names{"Ignored an unknown key command", "Ignored an unknown key command"}));
}

TEST_F(preview_behaviour_keys, HostCommandsWithoutAWindowAnswerNotAvailable) {
  keys("vim");
  // With no platform to take the command, the user is told through a key message on the page
  // instead of getting silence.
  page_bridge::platform::install(nullptr);  // NoPlatform
  b->handle_key("close", 1, std::nullopt, std::nullopt);
  const auto messages = calls(M::key_message);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].argument("text"), "Not available");
}

TEST_F(preview_behaviour_keys, CopyPathWithoutAPathDoesNothing) {
  keys("vim");
  // No document path has been set, so nothing is copied and no "Path copied" message is shown.
  b->handle_key("copy-path", 1, std::nullopt, std::nullopt);
  EXPECT_TRUE(platform.log.empty());
  EXPECT_TRUE(methods().empty());
}

TEST_F(preview_behaviour_keys, JumpBackTwiceReturnsToTheStartAndEmptyFlashes) {
  keys("vim");
  b->handle_key("jump-back", 1, std::nullopt, std::nullopt);
  EXPECT_EQ(b->last_key_message(), "No earlier jump");
  EXPECT_EQ(calls(M::key_message).at(0).argument("text"), "No earlier jump");

  // The page goes where it is asked and answers with the place it left.
  page_bridge::PageValue at{{"line", 40}, {"offset", 0.5}};
  // The handler holds a reference to the local above, so it must not be called once this test body
  // has ended.
  view->on_call = [&at](const page_bridge::PageCall& call) -> page_bridge::PageResult {
    if (call.method() != M::restore_position) return page_bridge::PageReply();
    return page_bridge::PageReply(std::exchange(at, call.argument("position")));
  };
  c->reading_line = 40;
  b->push(JumpEntry{"", 10, 0.0}, b->back_stack);
  b->handle_key("jump-back", 1, std::nullopt, std::nullopt);
  EXPECT_EQ(c->reading_line, 10);
  b->handle_key("jump-back", 1, std::nullopt, std::nullopt);
  EXPECT_EQ(c->reading_line, 40);
  const auto restores = calls(M::restore_position);
  ASSERT_EQ(restores.size(), 2u);
  EXPECT_EQ(restores[1].argument("position")["line"], 40);
  EXPECT_EQ(restores[1].argument("position")["offset"], 0.5);  // the exact place the page left
  EXPECT_EQ(b->back_stack.peek(), (std::vector<JumpEntry>{{"", 10, 0.0}}));
}

TEST_F(preview_behaviour_keys, EmacsFindKeyWithoutMatchesReopensAndAsksForAnOrigin) {
  keys("emacs");
  reply(M::reading_position, page_bridge::PageValue{{"line", 7}, {"offset", 0.25}});
  c->find.query.set("q");
  b->show_find();  // find answers undefined: no matches
  view->clear_calls();
  b->handle_key("find", 1, std::nullopt, std::nullopt);
  // With nothing to step through, the key searches afresh and keeps the place as jump_origin. No
  // history entry is made at this point.
  EXPECT_EQ(methods(), (Names{"readingPosition", "find"}));
  EXPECT_EQ(c->find.jump_origin, (page_bridge::PagePosition{7, 0.25}));
  EXPECT_TRUE(b->back_stack.peek().empty());

  // With matches the same key records the place and steps.
  reply(M::find, page_bridge::PageValue{{"count", 3}, {"current", 1}});
  // Running the search again loads the three matches into the status, which is what switches the
  // key from searching to stepping. The place is read before the step moves the page.
  b->run_find();
  view->clear_calls();
  b->handle_key("find-backward", 1, std::nullopt, std::nullopt);
  EXPECT_EQ(methods(), (Names{"readingPosition", "findStep"}));
  EXPECT_EQ(calls(M::find_step)[0].argument("direction"), -1);
  EXPECT_EQ(b->back_stack.peek().size(), 1u);
}

TEST_F(preview_behaviour_keys, PageMessagesReachTheirHandlers) {
  keys("vim");
  c->find.query.set("needle");
  c->find.is_visible.set(true);
  // receive must report both message kinds below as handled.
  view->on_message = [this](const page_bridge::PageMessage& m) { EXPECT_TRUE(b->receive(m)); };
  ASSERT_TRUE(view->deliver(R"({"type":"key","command":"find-prev","count":4})"));
  ASSERT_EQ(calls(M::find_step).size(), 1u);
  EXPECT_EQ(calls(M::find_step)[0].argument("count"), 4);
  ASSERT_TRUE(view->deliver(R"({"type":"position","line":33})"));
  EXPECT_EQ(c->reading_line, 33);
}

}  // namespace
