/*
 * Takes a document model through whole render cycles and checks what reaches the page, the change
 * list, the unread blocks and the reading history. Handlers on the core are wrapped or replaced to
 * delay or alter single steps, and latches fix the order in which overlapping renders finish.
 * Where a test needs an earlier reading, it is stored before the document opens, and with the
 * history switched on the first render is measured against it. Later renders build on what the
 * earlier ones published, so the order of edits and renders within a test matters.
 */
#include "model_fixture.hpp"

namespace quarnel::app::model {
namespace {

using testing::Latch;
using testing::ModelFixture;

struct RenderCycle : ModelFixture {
  // Makes renders of `text` wait at `latch`.
  void hold_renders_of(const std::string& text, Latch& latch) {
    // The handler in place is copied and called after the wait, so other texts render at once and
    // a second hold adds to the first instead of replacing it.
    auto plain = core.on_render;
    // The latch is captured by reference and must outlive the renders that can reach it; the text
    // is copied.
    core.on_render = [&latch, text, plain](const std::string& md,
                                           const std::optional<std::string>& doc) {
      if (md == text) latch.wait();
      return plain(md, doc);
    };
  }
};

using model_RenderCycle = RenderCycle;

TEST_F(model_RenderCycle, OfTwoRendersOnlyTheNewerPublishesAndRecordsWhenTheOlderFinishesLast) {
  open_followed("A");
  Latch a_may_finish;
  hold_renders_of("A", a_may_finish);
  bool a_done = false, b_done = false;
  model->render([&] { a_done = true; });
  change_text("B");
  // "B" does not match the held text, so this render publishes while "A" still waits. When "A"
  // finishes last, the page, the single history record and the single showNotes must still be
  // those of "B".
  model->render([&] { b_done = true; });
  wait_for([&] { return b_done; });
  a_may_finish.open();
  // The superseded render still reports completion, although it publishes nothing.
  wait_for([&] { return a_done; });
  EXPECT_EQ(model->html().peek(), "<p>B</p>");
  ASSERT_EQ(history.recorded.size(), 1u);
  EXPECT_EQ(history.recorded[0].text, "B");
  EXPECT_EQ(preview->count("showNotes"), 1u);
}

TEST_F(model_RenderCycle, ARenderThatGoesStaleWhileItsNotesLoadPublishesNoPage) {
  history.readings[path] = {100, testing::blocks_of("old"), "old", std::nullopt};
  open_followed("new");
  Latch notes_may_load, b_may_render;
  std::atomic<int> note_loads{0};
  core.on_review_notes = [&](const std::string&,
                             const std::string&) -> core_api::CoreResult<core_api::ReviewNotes> {
    // The increment yields the old value, so only the first load waits and the second render's
    // load passes straight through.
    if (note_loads++ == 0) notes_may_load.wait();
    return core_api::ReviewNotes{};
  };
  bool a_done = false;
  model->render([&] { a_done = true; });
  wait_for([&] { return note_loads.load() == 1; });
  // Installed once the first render is already waiting for its notes, so only the second one is
  // held. No page can come from the second until its latch opens, so an empty html below shows
  // that the first published none.
  hold_renders_of("new", b_may_render);
  model->render();
  notes_may_load.open();
  wait_for([&] { return a_done; });
  // The older render set its change list and unread blocks before it went stale.
  ASSERT_TRUE(preview->changes);
  EXPECT_TRUE(preview->changes->since_last_read);
  ASSERT_TRUE(model->unread().peek());
  EXPECT_EQ(model->unread().peek()->changes.size(), 1u);
  EXPECT_FALSE(model->html().peek());
  EXPECT_FALSE(model->previous_blocks());
  b_may_render.open();
  wait_for([&] { return model->html().peek().has_value(); });
}

TEST_F(model_RenderCycle, TheFirstRenderWithARecordedReadingIsMeasuredAgainstIt) {
  history.readings[path] = {1'600'000'000, testing::blocks_of("one\ntwo"), "one\ntwo",
                            std::nullopt};
  open("one\nTWO\nthree");
  render();
  EXPECT_TRUE(model->changes().peek().empty());  // no render before this one
  ASSERT_TRUE(preview->changes);
  EXPECT_TRUE(preview->changes->since_last_read);
  EXPECT_EQ(preview->changes->since, WallTime(std::chrono::seconds(1'600'000'000)));
  EXPECT_EQ(preview->changes->entries.size(), 2u);
  ASSERT_TRUE(model->last_read_on_open().peek());
  EXPECT_EQ(model->last_read_on_open().peek()->text, "one\ntwo");
  ASSERT_TRUE(model->unread().peek());
  EXPECT_EQ(model->unread().peek()->changes.size(), 2u);
  EXPECT_EQ(history.lasts, 1);
  render();  // a published page ends the opening: no reading is loaded again
  EXPECT_EQ(history.lasts, 1);
}

TEST_F(model_RenderCycle, WithTheHistorySwitchedOffTheFirstRenderIsTheBaseline) {
  history.enabled = false;
  history.readings[path] = {100, testing::blocks_of("old"), "old", std::nullopt};
  open_followed("a\nb");
  render();
  // The stored reading is not even asked for, so "old" cannot become the basis and the list counts
  // from the first render's own time.
  EXPECT_EQ(history.lasts, 0);
  EXPECT_TRUE(history.recorded.empty());
  ASSERT_TRUE(preview->changes);
  EXPECT_FALSE(preview->changes->since_last_read);
  EXPECT_EQ(preview->changes->since, kNow);
  EXPECT_TRUE(preview->changes->entries.empty());
  change_text("a\nB");
  render();
  EXPECT_EQ(preview->changes->entries.size(), 1u);
  EXPECT_EQ(model->changes().peek().size(), 1u);
}

TEST_F(model_RenderCycle, WhileAVersionIsComparedChangesComeFromTheComparison) {
  open("a\nb");
  core.on_compare_blocks = [](const std::vector<core_api::Block>&,
                              const std::vector<core_api::Block>&)
      -> core_api::CoreResult<std::vector<core_api::ComparedChange>> {
    return std::vector<core_api::ComparedChange>{{core_api::BlockChangeKind::modified, 2, 2, 7, 9}};
  };
  OlderVersion older{{CompareTarget::Kind::commit, "abc", 0},
                     "x\ny",
                     "abc",
                     WallTime(std::chrono::seconds(5)),
                     {}};
  await([&](Done d) { model->set_compared(older, d); });
  EXPECT_EQ(core.count("diffBlocks"), 0u);  // the baseline was not used
  ASSERT_EQ(preview->comparisons.size(), 1u);
  EXPECT_EQ(preview->comparisons[0].changes[0].old_start_line, 7u);
  EXPECT_EQ(preview->comparisons[0].old_html, "<p>x\ny</p>");
  ASSERT_TRUE(preview->changes);
  EXPECT_EQ(preview->changes->compared_with, "abc");
  // The list is dated by the older version itself, not by a reading or by the first render.
  EXPECT_EQ(preview->changes->since, WallTime(std::chrono::seconds(5)));
  ASSERT_EQ(preview->changes->entries.size(), 1u);
  EXPECT_EQ(preview->changes->entries[0].start_line, 2);
  // The comparison went to the preview before the new page did.
  const auto& c = preview->calls;
  EXPECT_LT(std::find(c.begin(), c.end(), "showComparison") - c.begin(),
            std::find(c.begin(), c.end(), "compare") - c.begin());
}

TEST_F(model_RenderCycle, AFailedRenderKeepsThePageAndOffersAReportUntilTheNextSuccess) {
  open_followed("fine");
  render();
  change_text("!fail here");
  render();
  // The failure is reported next to the last good page and does not replace it.
  EXPECT_EQ(model->html().peek(), "<p>fine</p>");
  EXPECT_EQ(model->failure().peek(), "The document could not be rendered.");
  ASSERT_TRUE(preview->report);
  EXPECT_EQ(preview->report->kind, "panic");
  EXPECT_EQ(preview->report->message, "The document could not be rendered.");
  EXPECT_EQ(preview->report->id.size(), 36u);
  EXPECT_EQ(preview->count("showNotes"), 2u);  // notes load after a failure too
  change_text("better");
  render();
  EXPECT_FALSE(model->failure().peek());
  EXPECT_EQ(model->html().peek(), "<p>better</p>");
}

TEST_F(model_RenderCycle, PresentingHoldsTheShownTextAndCountsTheUpdatesWaiting) {
  open_followed("one");
  model->set_presenting(true);
  change_text("two");
  change_text("three");
  EXPECT_EQ(model->shown_text(), "one");
  // Two edits count as two waiting updates, although only the latest text will be shown.
  EXPECT_EQ(model->updates_waiting(), 2);
  model->show_waiting_updates();
  EXPECT_EQ(model->shown_text(), "three");
  EXPECT_EQ(model->updates_waiting(), 0);
  // Showing the waiting updates does not end presenting, so "four" is held back again and the
  // render below still works on "three".
  change_text("four");
  EXPECT_EQ(model->shown_text(), "three");
  render();
  EXPECT_EQ(model->html().peek(), "<p>three</p>");
  // Leaving the mode releases the held text by itself, without a call to show_waiting_updates.
  model->set_presenting(false);
  EXPECT_EQ(model->shown_text(), "four");
}

TEST_F(model_RenderCycle, ARenderWithTheSamePageWakesNoObserver) {
  open("same");
  render();
  // Subscribed only after the first render, which does change these values, so the count covers
  // the second render alone.
  int woken = 0;
  auto a = model->html().subscribe([&] { ++woken; });
  auto b = model->outline().subscribe([&] { ++woken; });
  auto c = model->words().subscribe([&] { ++woken; });
  auto d = model->changes().subscribe([&] { ++woken; });
  render();
  EXPECT_EQ(woken, 0);
}

TEST_F(model_RenderCycle, TextEqualToTheLastReadingFetchesNoCommits) {
  // The reading carries a commit, so the absence of a fetch below is due to the equal text and not
  // to a missing starting point.
  history.readings[path] = {100, testing::blocks_of("same"), "same", "c0ffee"};
  open("same");
  render();
  EXPECT_FALSE(model->unread().peek());
  ASSERT_TRUE(preview->changes);
  EXPECT_TRUE(preview->changes->entries.empty());
  EXPECT_TRUE(preview->changes->since_last_read);
  EXPECT_EQ(core.count("gitCommitsSince"), 0u);
}

TEST_F(model_RenderCycle, TextChangedSinceACommitListsTheCommitsSinceThen) {
  history.readings[path] = {100, testing::blocks_of("old"), "old", "c0ffee"};
  std::uint32_t limit = 0;
  core.on_git_commits_since = [&](const std::string&, const std::string& since,
                                  std::uint32_t l) -> std::optional<core_api::CommitsSince> {
    limit = l;
    EXPECT_EQ(since, "c0ffee");
    return core_api::CommitsSince{{core_api::FileCommit{"1", "1", "s", "ann", 0}}, 73, {"ann"}};
  };
  open("new");
  render();
  // The commits can arrive after the render has reported completion, hence the separate wait.
  wait_for([&] { return preview->unread_commits.has_value(); });
  EXPECT_EQ(limit, 50u);
  // The total is passed on as the core gave it: 73, although the list holds a single commit.
  EXPECT_EQ(preview->unread_commits->total, 73u);
  ASSERT_TRUE(model->unread().peek());
  EXPECT_EQ(model->unread().peek()->since, WallTime(std::chrono::seconds(100)));
}

TEST_F(model_RenderCycle, AModelWithoutAFileRendersWithoutAPathAndRecordsNothing) {
  // Starts with a value, so finding nullopt later proves that the handler ran and was given no
  // path.
  std::optional<std::string> seen = "unset";
  auto plain = core.on_render;
  core.on_render = [&, plain](const std::string& md, const std::optional<std::string>& doc) {
    seen = doc;
    return plain(md, doc);
  };
  open("text", false);
  EXPECT_EQ(model->text(), "text");
  EXPECT_FALSE(model->is_missing());
  EXPECT_EQ(model->updates_waiting(), 0);
  render();
  EXPECT_EQ(seen, std::nullopt);
  EXPECT_TRUE(history.recorded.empty());
  // The callback still has to run for the wait to end, even though the core is never asked for a
  // status.
  await([&](Done d) { model->refresh_status(d); });
  EXPECT_EQ(core.count("documentStatus"), 0u);
}

TEST_F(model_RenderCycle, MarkingReadMeasuresTheNextRenderFromThePageThenShown) {
  open_followed("a\nb");
  model->reset_baseline();  // nothing published yet: nothing happens
  EXPECT_FALSE(model->baseline());
  render();
  change_text("A\nb");
  render();
  EXPECT_EQ(preview->changes->entries.size(), 1u);
  model->reset_baseline();
  EXPECT_TRUE(preview->changes->marked_read);
  EXPECT_TRUE(preview->changes->entries.empty());
  change_text("A\nB");
  render();
  ASSERT_EQ(preview->changes->entries.size(), 1u);
  EXPECT_EQ(preview->changes->entries[0].start_line, 2);
  EXPECT_TRUE(preview->changes->marked_read);
}

TEST_F(model_RenderCycle, TheDocumentDeletedDuringARenderKeepsTheLastPage) {
  open_followed("kept");
  render();
  std::filesystem::remove(path);
  // An explicit read lets the model notice the deletion before the next render, without depending
  // on when a change notice arrives.
  await([&](Done d) { model->live().peek()->read_now(d); });
  EXPECT_TRUE(model->is_missing());
  // Rendering a missing document works from the text last read, so neither the page nor the text
  // is emptied.
  render();
  EXPECT_EQ(model->html().peek(), "<p>kept</p>");
  EXPECT_EQ(model->text(), "kept");
}

}  // namespace
}  // namespace quarnel::app::model
