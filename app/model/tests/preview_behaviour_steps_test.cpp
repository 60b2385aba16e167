/*
 * Steps through changes, unread parts and notes, and runs the commands that copy, share, reveal
 * and listen. Tests put state on the controller, such as the reading line, the outline or the
 * notes, then call the behaviour and compare the page's calls, the platform's log and the messages
 * shown. A step moves the place the next one starts from, so the order of calls within a test is
 * part of what is checked. The listening test makes its own controller through a DocumentSession,
 * because a PreviewReader is started on a session.
 */
#include <fstream>

#include "quarnel/app/background_pool.hpp"
#include "quarnel/app/document_session.hpp"
#include "quarnel/app/position_store.hpp"
#include "preview_behaviour_rig.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
using namespace quarnel::app::model::testing_rig;

namespace {

struct preview_behaviour_steps : testing::Test, Rig {
  // Makes one added entry per line, each covering just that line. The order given is kept and
  // duplicates stay, so any sorting is left to the code under test.
  void changes_at(std::vector<std::int64_t> lines) {
    ChangeList list;
    for (auto l : lines)
      list.entries.push_back(ChangeEntry{core_api::BlockChangeKind::added, l, l, "", ""});
    c->set_change_list(list);
  }
  static core_api::Note note(std::string id, std::uint64_t line, bool orphaned = false) {
    core_api::Note n;
    n.id = std::move(id);
    n.start_line = n.end_line = line;
    n.orphaned = orphaned;
    return n;
  }
  // The ids the page was asked to reveal, in call order, since the calls were last cleared.
  std::vector<std::string> revealed() const {
    std::vector<std::string> ids;
    for (const auto& call : calls(M::reveal_note))
      ids.push_back(call.argument("id").get<std::string>());
    return ids;
  }
};

TEST_F(preview_behaviour_steps, ChangesAheadAndBehindTheReadingLine) {
  struct Case {
    std::int64_t from, direction, count;
    std::optional<std::int64_t> target;
  };
  for (const Case& k :
       {Case{10, 1, 1, 25}, Case{10, -1, 1, 3}, Case{2, 1, 2, 10}, Case{2, 1, 3, 10},
        Case{2, 1, 999, 25}, Case{1, -1, 1, std::nullopt}, Case{25, 1, 1, std::nullopt}}) {
    changes_at({25, 10, 3, 10});
    // A successful step moves the reading line to its target, so each row has to set its own
    // start.
    c->reading_line = k.from;
    view->clear_calls();
    platform.log.clear();
    b->step_change(k.direction, k.count, true);
    if (k.target) {
      ASSERT_EQ(calls(M::scroll_to_line).size(), 1u) << k.from;
      EXPECT_EQ(calls(M::scroll_to_line)[0].argument("line"), *k.target) << k.from;
      EXPECT_EQ(c->reading_line, *k.target);
      EXPECT_EQ(methods().front(), "readingPosition");  // the jump is recorded first
    } else {
      // With nothing further that way the page is sent nothing at all; the reader gets a notice
      // and the platform's fail signal.
      EXPECT_EQ(methods(), Names{}) << k.from;
      EXPECT_EQ(c->code_ref_notice.peek(),
                k.direction > 0 ? "No more changes below" : "No more changes above");
      EXPECT_EQ(platform.log, (Names{"fail"}));
    }
  }
}

TEST_F(preview_behaviour_steps, DuringAComparisonOnlyTheDirectionIsSent) {
  keys("vim");
  changes_at({3});
  b->page_shows_comparison = true;
  for (int i = 0; i < 4; ++i) b->handle_key("next-change", 7, std::nullopt, std::nullopt);
  const auto steps = calls(M::step_compare);
  ASSERT_EQ(steps.size(), 4u);
  for (const auto& s : steps) EXPECT_EQ(s.names(), (Names{"direction"}));
  EXPECT_EQ(view->count(M::scroll_to_line), 0u);
}

TEST_F(preview_behaviour_steps, UnreadStepRepliesUpdateOrRemoveTheSummary) {
  // An unset left means the summary must be gone after the step.
  struct Case {
    page_bridge::PageReply reply;
    std::optional<std::pair<std::int64_t, std::int64_t>> left;  // count, current
  };
  // An object with a usable count replaces both numbers: a current of "2" is text, so it becomes 0
  // and the old 1 is not kept. A count given as text is no count, and the summary is removed.
  const std::vector<Case> cases = {
      {page_bridge::PageValue{{"count", 4}, {"current", 2}},
       std::pair<std::int64_t, std::int64_t>{4, 2}},
      {page_bridge::PageValue{{"count", 4}, {"current", "2"}},
       std::pair<std::int64_t, std::int64_t>{4, 0}},
      {page_bridge::PageValue{{"count", 1e300}},
       std::pair<std::int64_t, std::int64_t>{INT64_MAX, 0}},
      {page_bridge::PageValue{{"count", 0}, {"current", 2}}, std::nullopt},
      {page_bridge::PageValue::object(), std::nullopt},
      {page_bridge::PageValue{{"count", "4"}}, std::nullopt},
      {page_bridge::PageValue("no"), std::pair<std::int64_t, std::int64_t>{9, 1}},
      {std::nullopt, std::pair<std::int64_t, std::int64_t>{9, 1}},
  };
  for (const auto& k : cases) {
    // Every row starts from 9 and 1, so the two rows that expect those numbers show a summary left
    // as it was.
    docfiles::UnreadSummary u;
    u.count = 9;
    u.current = 1;
    c->unread.set(u);
    view->replies[M::step_unread] = page_bridge::PageResult(k.reply);
    b->step_change(1, 1, false);
    if (!k.left)
      EXPECT_FALSE(c->unread.peek()) << (k.reply ? k.reply->dump() : "none");
    else {
      ASSERT_TRUE(c->unread.peek());
      EXPECT_EQ(c->unread.peek()->count, k.left->first);
      EXPECT_EQ(c->unread.peek()->current, k.left->second);
    }
  }
}

TEST_F(preview_behaviour_steps, NotesStepInLineOrderAndSkipOrphans) {
  c->show_notes({note("B", 10), note("A", 10), note("C", 5), note("Z", 8, true)});
  c->reading_line = 7;
  b->step_note(1, 1);
  EXPECT_EQ(b->selected_note.peek(), "A");
  b->step_note(1, 1);  // B shares A's line: nothing lies beyond it
  EXPECT_EQ(b->last_key_message(), "No more notes");
  b->step_note(-1, 1);
  EXPECT_EQ(b->selected_note.peek(), "C");
  EXPECT_EQ(revealed(), (Names{"A", "C"}));

  // From line 12 backwards: the nearer of the two on line 10, then C.
  b->note_step.reset();
  c->reading_line = 12;
  view->clear_calls();
  b->step_note(-1, 1);
  b->step_note(-1, 1);
  EXPECT_EQ(revealed(), (Names{"B", "C"}));

  // The page reports the stepped note's line; once the reader moves on, steps start there.
  b->receive_position(5);
  b->receive_position(9);
  view->clear_calls();
  b->step_note(1, 1);
  EXPECT_EQ(revealed(), (Names{"A"}));
  // Orphans are sent with the rest, never stepped to.
  EXPECT_EQ(c->notes.peek().size(), 4u);
}

// The second click goes back to the earlier note, so a click selects by id and does not depend on
// what was selected before.
TEST_F(preview_behaviour_steps, ANoteClickedInThePageBecomesTheSelectedNote) {
  c->show_notes({note("A", 3), note("B", 7)});
  EXPECT_TRUE(b->receive(page_bridge::page_message::Note{"B"}));
  EXPECT_EQ(b->selected_note.peek(), "B");
  EXPECT_TRUE(b->receive(page_bridge::page_message::Note{"A"}));
  EXPECT_EQ(b->selected_note.peek(), "A");
}

TEST_F(preview_behaviour_steps, MarkingAsReadClearsTheUnreadBar) {
  // Returns false because there is no change to mark, yet the work is done all the same: after
  // both calls the reset counter stands at 2 and the page has been told twice.
  EXPECT_FALSE(b->mark_as_read());
  changes_at({4});
  EXPECT_TRUE(b->mark_as_read());
  EXPECT_EQ(b->change_baseline_reset.peek(), 2);
  EXPECT_EQ(view->count(M::clear_unread), 2u);
}

TEST_F(preview_behaviour_steps, AgentReferenceFallsBackToTheSectionThenLineOne) {
  std::vector<std::string> asked;
  // Flattens a request to "start-end quote heading", with "-" for a part that was not given.
  core.on_agent_reference = [&](const std::string&, std::uint64_t s, std::uint64_t e,
                                const std::optional<std::string>& q,
                                const std::optional<std::string>& h) {
    asked.push_back(std::to_string(s) + "-" + std::to_string(e) + " " + q.value_or("-") + " " +
                    h.value_or("-"));
    return std::string("ref");
  };
  keys("vim");
  b->handle_key("copy-reference", 1, std::nullopt, std::nullopt);  // no path: nothing
  EXPECT_TRUE(asked.empty());
  c->set_document_path("/docs/a.md");
  b->handle_key("copy-reference", 1, std::nullopt, std::nullopt);
  c->set_outline({core_api::OutlineEntry{2, "Usage", "usage", 20}});
  c->current_section.set("usage");
  b->handle_key("copy-reference", 1, std::nullopt, std::nullopt);
  reply(M::selection_note,
        page_bridge::PageValue{{"quote", "some words"}, {"startLine", 21}, {"endLine", 22}});
  b->handle_key("copy-reference", 1, std::nullopt, std::nullopt);
  EXPECT_EQ(asked, (Names{"1-1 - -", "20-20 - ## Usage", "21-22 some words -"}));
  EXPECT_EQ(b->last_key_message(), "Reference copied");
  EXPECT_EQ(c->copied_message.peek(), "Reference copied");
}

TEST_F(preview_behaviour_steps, SharingTheReviewCopiesWhatTheCoreGives) {
  b->send_to_claude();  // no document: nothing
  EXPECT_TRUE(platform.log.empty());
  c->set_document_path("/docs/r.md");
  b->send_to_claude();  // the core cannot: nothing copied, nothing shown
  EXPECT_FALSE(c->copied_message.peek());
  core.on_review_short_prompt = [](const std::string& d) -> core_api::CoreResult<std::string> {
    return "Read " + d;
  };
  b->send_to_claude();
  EXPECT_EQ(c->copied_message.peek(), "Copied. Paste it into Claude Code.");
  core.on_review_share = [](const std::string& d, core_api::ShareAudience a,
                            bool all) -> core_api::CoreResult<std::string> {
    return d + (a == core_api::ShareAudience::agent ? " agent" : " other") +
           (all ? " all" : " open");
  };
  b->copy_annotations_for_agent("16 December 2026");
  EXPECT_EQ(c->copied_message.peek(), "Copied the notes for the agent");
  // Two lines in all, so neither the call without a document nor the one the core could not serve
  // touched the clipboard. The "open" at the end shows that the flag for all notes was passed as
  // false.
  EXPECT_EQ(platform.log, (Names{"string:Read /docs/r.md", "string:/docs/r.md agent open"}));
}

TEST_F(preview_behaviour_steps, RevealingTheNotesFileShowsTheSidecarElseTheDocument) {
  b->reveal_notes_file();  // no document: nothing
  EXPECT_TRUE(platform.log.empty());
  fs::create_directories(dir / "docs");
  const std::string doc = (dir / "docs" / "r.md").string();
  // The path comes from the core and is not spelled out here, so the test follows whatever naming
  // the core uses.
  const std::string sidecar = core.review_file_path(doc);
  c->set_document_path(doc);
  b->reveal_notes_file();
  { std::ofstream(sidecar) << "notes"; }
  // The braces above close the stream, so the sidecar is on disk by now and is preferred to the
  // document.
  b->reveal_notes_file();
  // A copy's notes live elsewhere: their sidecar counts, the document is the fallback.
  const std::string elsewhere = (dir / "notes" / "r.md").string();
  // Nothing was created at this path, so its sidecar is absent. The document's own sidecar does
  // exist but no longer counts, and the document is revealed. Once the document path is gone too,
  // the notes path itself is the last resort.
  c->set_notes_path(elsewhere);
  b->reveal_notes_file();
  c->set_document_path(std::nullopt);
  b->reveal_notes_file();
  EXPECT_EQ(platform.log,
            (Names{"reveal:" + doc, "reveal:" + sidecar, "reveal:" + doc, "reveal:" + elsewhere}));
}

// Records the line each start was given and nothing else. It always denies that it is reading, so
// the behaviour never meets a reading in progress.
struct Reader final : PreviewReader {
  std::vector<std::string> log;
  void start(DocumentSession&, std::uint64_t from, std::optional<std::uint64_t>) override {
    log.push_back(std::to_string(from));
  }
  void stop() override {}
  bool is_reading(const page_bridge::PreviewHandle&) const override { return false; }
};

TEST_F(preview_behaviour_steps, ListeningStartsAtTheSelectionTheRememberedLineOrTheReadingLine) {
  runtime::BackgroundPool pool(1);
  DocumentServices services(main, pool, core);
  std::shared_ptr<PreviewController> shared;
  const files::Url file = files::Url::file("/docs/listen.md");
  auto open = DocumentSession::create(
      services,
      [&]() -> std::shared_ptr<DocumentPreview> {
        // The factory keeps a second pointer to the controller, so the test can drive the very
        // object the session was given.
        shared = std::make_shared<PreviewController>(
            PreviewController::Services{main, *defaults, core, themes, desktop});
        return shared;
      },
      "# A\n", file, nullptr, *defaults);
  // Shows that create has already called the factory; the lines below dereference the pointer.
  ASSERT_TRUE(shared);
  auto page = std::make_shared<page_bridge::FakePage>();
  shared->attach(page);
  shared->set_document_path(file.path());
  auto behaviour = std::make_unique<PreviewBehaviour>(
      PreviewBehaviour::Services{*shared, main, *defaults, core});
  PreviewBehaviour& listening = *behaviour;
  listening.session = open;
  Reader reader;

  // With 120 remembered and the reader at 40, listening starts at 120 and keeps 40 as its origin.
  // Starting here uses 40 instead and clears the origin.
  docfiles::PositionStore::listening().save(120, file, *defaults);
  shared->reading_line = 40;
  listening.listen(reader);
  EXPECT_EQ(reader.log, (Names{"120"}));
  EXPECT_EQ(shared->listen_origin.peek(), 40u);
  listening.start_here(reader);
  EXPECT_EQ(reader.log, (Names{"120", "40"}));
  EXPECT_FALSE(shared->listen_origin.peek());

  page->replies[M::selection_note] =
      page_bridge::PageReply(page_bridge::PageValue{{"quote", "q"}, {"startLine", 75}});
  listening.listen(reader);
  EXPECT_EQ(reader.log.back(), "75");
  EXPECT_FALSE(shared->listen_origin.peek());

  // A page that never answers starts nothing.
  page->hold_replies = true;
  // The log still holds just 120, 40 and 75: the behaviour waits for the page's answer about the
  // selection before it starts a reading.
  listening.listen(reader);
  EXPECT_EQ(reader.log.size(), 3u);
  page->hold_replies = false;

  docfiles::PositionStore::listening().clear(file, *defaults);
  shared->reading_line = 0;
  listening.listen(std::nullopt, reader);
  EXPECT_EQ(reader.log.back(), "1");
  behaviour.reset();  // never outlives its controller
  open.reset();
  shared.reset();
  // Runs what is still queued on main while the pool and the services, declared in this test, are
  // alive.
  main.run_until_idle();
}

}  // namespace
