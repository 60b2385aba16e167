/*
 * Drives the folder window model against a fake folder, a fake core and fake documents, and checks
 * which page it shows, its history, following, folder checks and what's new. Opens and checks run
 * as queued jobs, so a test acts, settles the rig and only then reads the observables; some tests
 * hold the jobs to choose their order themselves. Created documents collect in made, oldest first,
 * which lets a test look at a document after another has replaced it.
 */
#include <gtest/gtest.h>

#include "folder_model_rig.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
using namespace quarnel::app::docfiles::testing;
using namespace quarnel::app::model::testing;

namespace {

// The start page is chosen in a fixed order: the page asked for, then the newest document when
// following, then the saved page, then the first document. With follow set, newest c and saved b,
// the window shows c; without a newest it falls back to b. An anchor counts only together with a
// page.
TEST_F(FolderModelTest, StartPageTable) {
  struct Case {
    const char* what;
    std::optional<std::string> page, anchor;
    bool follow;
    std::optional<std::string> saved;
    bool newest;
    std::string shown;
    std::optional<std::string> shown_anchor;
  };
  const std::vector<Case> cases = {
      {"page and anchor", "b", "intro", false, std::nullopt, true, "b.md", "intro"},
      {"anchor without page", std::nullopt, "intro", false, std::nullopt, true, "a.md",
       std::nullopt},
      {"follow", std::nullopt, std::nullopt, true, "b", true, "c.md", std::nullopt},
      {"follow without newest", std::nullopt, std::nullopt, true, "b", false, "b.md", std::nullopt},
      {"saved page", std::nullopt, std::nullopt, false, "b", true, "b.md", std::nullopt},
      {"saved page gone", std::nullopt, std::nullopt, false, "gone", true, "a.md", std::nullopt},
  };
  // The saved page is stored per folder, under a fixed prefix followed by the folder's path.
  const std::string key = std::string(FolderWindowModel::kLastPageKey) + root;
  for (const auto& c : cases) {
    // A fresh registry for each row keeps folder state held by the old one from hiding the changed
    // fake tree.
    rig.registry = docfiles::WorkspaceRegistry();
    rig.fake->current.newest = c.newest ? std::optional(p("c")) : std::nullopt;
    if (c.saved)
      defaults.set_string(key, p(*c.saved));
    else
      defaults.remove(key);
    auto t = target(c.page ? std::optional(u(*c.page)) : std::nullopt, c.follow);
    t.anchor = c.anchor;
    auto m = make(t);
    m->start();
    rig.settle();
    EXPECT_EQ(shown_name(*m), c.shown) << c.what;
    EXPECT_EQ(shown(*m).pending_anchor, c.shown_anchor) << c.what;
    // Choosing the start page is not a navigation, so Back stays empty.
    EXPECT_TRUE(m->back().peek().empty()) << c.what;
    // Whatever page was shown is now the saved one, even where it replaced a saved page that is
    // gone. The substr drops the three characters of ".md", because p() takes the bare name:
    // "b.md" becomes "b".
    EXPECT_EQ(defaults.string(key), p(c.shown.substr(0, c.shown.size() - 3))) << c.what;
  }
}

// Tries a web address, the path of a document and an empty path as the folder. Each must leave a
// window with an error and no session.
TEST_F(FolderModelTest, AFolderThatIsNoFolderLeavesAnEmptyWindow) {
  rig.fail_scan = true;
  for (const files::Url& folder : {files::Url::other("https://example.com/docs"),
                                   files::Url::directory(root + "/a.md"), files::Url::file("")}) {
    auto m = make(FolderTarget{folder, std::nullopt, true, kTab, std::nullopt, std::nullopt});
    m->start();
    rig.settle();
    EXPECT_FALSE(m->session().peek());
    EXPECT_TRUE(m->shared()->error().peek());
    // These calls normally work on a loaded folder. Without one they must return quietly and leave
    // an issue list that is present but empty.
    m->open_first_if_idle();
    m->follow_if_needed(true);
    m->refresh_folder_issues();
    rig.settle();
    EXPECT_EQ(m->folder_issues().peek(), std::vector<core_api::FileIssues>{});
    (void)m->title();
  }
}

TEST_F(FolderModelTest, ASavedPageNoLongerInTheTreeIsSkippedAndItsKeyKept) {
  const std::string key = std::string(FolderWindowModel::kLastPageKey) + root;
  defaults.set_string(key, p("gone"));
  // The section heading now comes first in the tree, so the fallback has to pass over it to reach
  // a.md.
  rig.fake->current.items.insert(rig.fake->current.items.begin(), section_item("Intro"));
  auto m = make(target());
  // The key stays until another page is opened.
  m->start();
  // Checked before the rig settles, while no page has been opened yet.
  EXPECT_EQ(defaults.string(key), p("gone"));
  rig.settle();
  EXPECT_EQ(shown_name(*m), "a.md");
}

// Each open queues its own read, and only the latest request may change the window, in whatever
// order the reads finish.
TEST_F(FolderModelTest, ANewerOpenWinsOverAnOlderOneStillReading) {
  auto m = started(target());
  rig.hold_jobs = true;
  m->open(u("b"), std::nullopt, std::nullopt, History::record);
  m->open(u("gone"), std::nullopt, std::nullopt, History::record);
  m->open(u("c"), std::nullopt, std::nullopt, History::record);
  ASSERT_EQ(rig.jobs.size(), 3u);
  // The reads now come back as c, gone, b, so both older ones arrive after the winner.
  std::swap(rig.jobs[0], rig.jobs[2]);  // c's read finishes first
  rig.run_one();
  EXPECT_EQ(shown_name(*m), "c.md");
  rig.run_one();  // the failed read of "gone" comes back stale
  rig.run_one();  // and so does b
  EXPECT_EQ(shown_name(*m), "c.md");
  EXPECT_EQ(shown(*m).text, "# c\n");
  // A failure that belongs to an overtaken open must not put its message over the document that
  // won.
  EXPECT_FALSE(m->page_error.peek());
  // Only the move from a to c counts as a navigation; the two overtaken opens leave no entry.
  EXPECT_EQ(m->back().peek().size(), 1u);
}

TEST_F(FolderModelTest, AFailedReadKeepsTheDocumentWithAMessageUntilAGoodOpen) {
  auto m = started(target());
  open(*m, "gone");
  EXPECT_EQ(shown_name(*m), "a.md");
  ASSERT_TRUE(m->page_error.peek());
  EXPECT_TRUE(m->page_error.peek()->starts_with("Can't show \u201cgone.md\u201d: "))
      << *m->page_error.peek();
  // The failed open did not leave a.md, so there is nothing to go back to.
  EXPECT_TRUE(m->back().peek().empty());
  open(*m, "b");
  EXPECT_FALSE(m->page_error.peek());
  // The first document has been replaced by b at this point and must have been closed.
  EXPECT_TRUE(made[0]->closed);
}

// Opening the document already shown creates no second one. The existing document gets the anchor
// first and the line after it, and history stays as it was.
TEST_F(FolderModelTest, OpeningTheShownDocumentOnlyMovesInsideIt) {
  auto m = started(target());
  m->open(u("a"), "part", 12, History::record);
  EXPECT_EQ(made.size(), 1u);
  EXPECT_EQ(shown(*m).log, (std::vector<std::string>{"jump:part", "line:12"}));
  EXPECT_TRUE(m->back().peek().empty());
}

TEST_F(FolderModelTest, HistoryKeepsPlacesAndRecentKeepsTwentyDistinctDocuments) {
  auto m = started(target());
  // The section the reader is in is saved with the place on leaving, which is why the Back entry
  // below carries "where".
  made.back()->section = "where";
  open(*m, "b");
  EXPECT_EQ(m->back().peek(), (std::vector<files::DocumentPlace>{{u("a"), "where", false}}));
  // With History::keep the window moves on to c without adding b to Back.
  open(*m, "c", History::keep);
  EXPECT_EQ(m->back().peek().size(), 1u);

  // Opens 21 more documents after a, b and c. The list holds 20 with the latest first, so n20 is
  // at the front, n1 at the back, and n0 has dropped out with the three before it.
  for (int i = 0; i < 21; ++i) write(root + "/n" + std::to_string(i) + ".md", "x");
  for (int i = 0; i < 21; ++i) open(*m, "n" + std::to_string(i));
  EXPECT_EQ(m->recent().peek().size(), 20u);
  EXPECT_EQ(m->recent().peek().front(), u("n20"));
  EXPECT_EQ(m->recent().peek().back(), u("n1"));

  // The link and a.md are the same file under two paths. Recent compares resolved paths, so
  // opening both leaves one entry.
  fs::create_symlink(p("a"), root + "/link.md");
  open(*m, "link");
  open(*m, "a");
  const auto& recent = m->recent().peek();
  EXPECT_EQ(
      std::count_if(recent.begin(), recent.end(),
                    [&](const files::Url& x) { return files::CanonicalPath::of(x) == p("a"); }),
      1);
}

// Comparison and column visibility come from the window for the first document, and from the
// document being replaced for each later one in this test.
TEST_F(FolderModelTest, TheFirstDocumentGetsTheWindowsComparisonAndTheSecondTheCarriedOne) {
  auto t = target(u("a"));
  t.compare = CompareTarget{CompareTarget::Kind::branch, "main", 0};
  auto m = make(t);
  m->idle_column_visibility.set(ColumnVisibility::detail_only);
  m->start();
  rig.settle();
  EXPECT_EQ(shown(*m).pending_compare, t.compare);
  EXPECT_EQ(shown(*m).visibility, ColumnVisibility::detail_only);
  // These values differ from the window's own, so the checks after opening b can tell which source
  // was used.
  made[0]->visibility = ColumnVisibility::all;
  made[0]->carried = CompareTarget{CompareTarget::Kind::commit, "abc", 0};
  open(*m, "b");
  EXPECT_EQ(shown(*m).pending_compare, made[0]->carried);
  EXPECT_EQ(shown(*m).visibility, ColumnVisibility::all);
  EXPECT_TRUE(made[0]->closed);
}

// Back and Forward are stacks whose last element is the next to open. After a, b, c and two steps
// back, Forward is c, b, so going forward shows b first.
TEST_F(FolderModelTest, BackAndForward) {
  auto m = started(target());
  open(*m, "b");
  open(*m, "c");
  auto names = [](const std::vector<files::DocumentPlace>& places) {
    std::vector<std::string> out;
    for (const auto& pl : places) out.push_back(pl.url.last_component());
    return out;
  };
  using V = std::vector<std::string>;
  m->go_back({});
  rig.settle();
  EXPECT_EQ(shown_name(*m), "b.md");
  EXPECT_EQ(names(m->forward().peek()), V{"c.md"});
  m->go_back({});
  rig.settle();
  EXPECT_EQ(shown_name(*m), "a.md");
  EXPECT_EQ(names(m->forward().peek()), (V{"c.md", "b.md"}));
  EXPECT_FALSE(m->can_go_back());
  m->go_forward({});
  rig.settle();
  EXPECT_EQ(shown_name(*m), "b.md");
  // A new open from the middle of the history discards what was ahead. Back now holds a and b,
  // with d shown.
  open(*m, "d");
  EXPECT_FALSE(m->can_go_forward());

  // Going back to a deleted page still takes the step in the history: b leaves Back and d enters
  // Forward. The window keeps showing d, with the error message over it, so the next step back
  // leads to a.
  fs::remove(p("b"));
  m->go_back({});
  rig.settle();
  EXPECT_EQ(shown_name(*m), "d.md");
  EXPECT_TRUE(m->page_error.peek()->starts_with("Can't show \u201cb.md\u201d"));
  EXPECT_EQ(names(m->forward().peek()), V{"d.md"});
  EXPECT_EQ(names(m->back().peek()), V{"a.md"});
}

TEST_F(FolderModelTest, SteppingThroughTheTree) {
  auto m = started(target(u("b")));
  std::optional<StepResult> result;
  // The outcome arrives through a callback, so the rig has to settle before it is read. Clearing
  // the old result first keeps an earlier step from answering for this one.
  auto step = [&](std::int64_t by) {
    result.reset();
    m->step(by, [&](StepResult r) { result = r; });
    rig.settle();
    return *result;
  };
  // A step past the end stops at the last document: from b, three forward lands on c and still
  // counts as moved. Only a step that starts at the end reports "Last document".
  EXPECT_EQ(step(3), StepResult::of(StepResult::Kind::moved));
  EXPECT_EQ(shown_name(*m), "c.md");
  EXPECT_EQ(step(1).message(), "Last document");
  EXPECT_EQ(step(-1), StepResult::of(StepResult::Kind::moved));
  EXPECT_EQ(shown_name(*m), "b.md");
  // The two moves, b to c and c to b, each add an entry; the step that could not move adds none.
  EXPECT_EQ(m->back().peek().size(), 2u);  // steps enter history
  open(*m, "d");                           // not in the tree
  EXPECT_EQ(step(1).message(), "Not available for this document");
}

TEST_F(FolderModelTest, APreviewInAFolderWindowStepsThroughTheWindow) {
  // The window shows a while the request names a document elsewhere, so landing on b proves that
  // the step started from the window's own place.
  auto m = started(target(u("a")));
  StepRequest request;
  request.count = 1;
  request.document = files::Url::file("/not/granted.md");  // not consulted
  std::optional<StepDecision> decision;
  decide_step(m, request, [&](StepDecision d) { decision = std::move(d); });
  rig.settle();
  ASSERT_TRUE(decision);
  EXPECT_EQ(decision->kind, StepDecision::Kind::done);
  EXPECT_EQ(decision->result, StepResult::of(StepResult::Kind::moved));
  EXPECT_EQ(shown_name(*m), "b.md");
  decision.reset();
  // Without a window model the same request depends on its own document, whose folder has not been
  // granted. The answer comes at once, without settling the rig.
  decide_step(nullptr, request, [&](StepDecision d) { decision = std::move(d); });
  EXPECT_EQ(decision->kind, StepDecision::Kind::needs_access);
}

// Following reacts to a change of the newest document, not to every change in the tree, so a
// reader who has moved to another page is left there until something newer appears.
TEST_F(FolderModelTest, FollowingOpensANewNewestDocumentOutsideHistory) {
  auto m = started(target(std::nullopt, true));
  EXPECT_EQ(shown_name(*m), "c.md");
  open(*m, "a");
  // A tree change that keeps the newest document opens nothing.
  rig.fire(root, {p("b")});
  // The rig's clock has to move on after a change event before its effect can be checked.
  rig.advance(250ms);
  EXPECT_EQ(shown_name(*m), "a.md");
  // A newer one is followed, without entering Back.
  const auto back = m->back().peek();
  rig.fake->current.items.push_back(page_item(p("d")));
  rig.fake->current.newest = p("d");
  rig.fire(root, {p("d")});
  rig.advance(250ms);
  EXPECT_EQ(shown_name(*m), "d.md");
  EXPECT_EQ(m->back().peek(), back);
  // Forced, the newest comes back even though it was followed before.
  open(*m, "a");
  // Passing true skips the test for whether this newest document was already followed.
  m->follow_if_needed(true);
  rig.settle();
  EXPECT_EQ(shown_name(*m), "d.md");
  // With following off, a new newest document no longer moves the window, and d stays.
  m->follow_newest.set(false);
  rig.fake->current.newest = p("b");
  rig.fire(root, {p("b")});
  rig.advance(250ms);
  EXPECT_EQ(shown_name(*m), "d.md");
}

TEST_F(FolderModelTest, FolderChecksFoldRequestsAndSortIssues) {
  auto m = started(target());
  auto issue = [](core_api::CheckIssueSeverity s, std::uint64_t line, std::uint64_t column) {
    return core_api::CheckIssue{s, "c", "m", line, column, 1};
  };
  using S = core_api::CheckIssueSeverity;
  // The issues are given out of order on purpose. Errors come first, then lines, then columns, so
  // the expected order is the error at 40, then warnings at 2:1, 7:3 and 7:9.
  rig.fake->on_check_all = [&] {
    return std::vector<core_api::FileIssues>{{p("a"),
                                              "a.md",
                                              {issue(S::warning, 2, 1), issue(S::error, 40, 1),
                                               issue(S::warning, 7, 9), issue(S::warning, 7, 3)}}};
  };
  int notified = 0;
  auto sub = m->folder_issues().subscribe([&] { ++notified; });
  // With the jobs held, the first request starts a check and the other three fold into one more
  // after it. Four requests therefore make two checks, and the second is needed because the folder
  // may have changed during the first.
  rig.hold_jobs = true;
  m->refresh_folder_issues();
  m->refresh_folder_issues();
  m->refresh_folder_issues();
  m->refresh_folder_issues();
  while (!rig.jobs.empty()) rig.run_one();
  EXPECT_EQ(rig.fake->calls("checkAll"), 2u);
  EXPECT_EQ(notified, 1);  // the second pass found the same list
  const auto& issues = m->folder_issues().peek()->at(0).issues;
  ASSERT_EQ(issues.size(), 4u);
  EXPECT_EQ(issues[0].line, 40u);
  EXPECT_EQ(issues[1].line, 2u);
  EXPECT_EQ(issues[2].column, 3u);
  EXPECT_EQ(issues[3].column, 9u);
}

TEST_F(FolderModelTest, TitleSubtitleAndTheSetting) {
  auto m = make(target());
  // Until the folder has been read, the title is the folder's own name; the site name takes over
  // once it is known.
  EXPECT_EQ(m->title(), "docs");
  EXPECT_EQ(m->subtitle(), "");
  rig.fake->current.site_name = "Handbook";
  m->start();
  rig.settle();
  EXPECT_EQ(m->title(), "Handbook");
  EXPECT_EQ(m->subtitle(), "a");

  // The head is made available only after the start, and the later counts are compared with heads,
  // so calls made while starting do not matter.
  rig.core.on_git_head_commit = [](const std::string&) { return std::optional<std::string>("h1"); };
  const auto heads = rig.core.count("gitHeadCommit");
  // A change to some other setting must not make the model ask git again.
  defaults.set_string("unrelated", "x");
  rig.settle();
  EXPECT_EQ(rig.core.count("gitHeadCommit"), heads);
  defaults.set_bool(settings::defaults::key::show_changes_since_last_read, false);
  rig.settle();
  defaults.set_bool(settings::defaults::key::show_changes_since_last_read, true);
  rig.settle();
  EXPECT_EQ(rig.core.count("gitHeadCommit"), heads);  // no baseline visit yet: nothing to ask

  m->window_closed();
  rig.settle();
  EXPECT_EQ(made.back()->log.back(), "review");
  // Closing the window records a visit at the current head, which becomes the baseline for the
  // next time. This is the one extra head request counted at the end.
  EXPECT_EQ(visits->last_visit("visit:" + root)->commit, "h1");
  defaults.set_bool(settings::defaults::key::show_changes_since_last_read, false);
  rig.settle();
  EXPECT_EQ(rig.core.count("gitHeadCommit"), heads + 1);  // the visit only; no observer is left
}

// For a window on a remote copy, what's new comes from the record kept with the copy instead of
// from git. The record covers the whole copy, while this window shows its docs subfolder.
TEST_F(FolderModelTest, ARemoteCopyListsItsRecordUnderTheShownSubfolder) {
  runtime::Observable<std::optional<RemoteCopy>> mirror;
  // Paths are relative to the copy's root. The window drops other/x.md and shortens docs/a.md to
  // a.md, so two of the three files are listed.
  CopyWhatsNew record{"base1",
                      1700000000,
                      "head1",
                      {{"docs/a.md", std::nullopt, core_api::ChangeStatus::modified},
                       {"docs/new.md", "docs/old.md", core_api::ChangeStatus::renamed},
                       {"other/x.md", std::nullopt, core_api::ChangeStatus::added}},
                      3,
                      {"ann"},
                      false};
  // The copy's root is the parent of the window's folder, which is what makes the "docs/" prefix
  // apply.
  mirror.set(RemoteCopy{files::Url::directory(dir.path.string()), false, false, record});
  std::vector<std::string> marked;
  // The model is built by hand here because it needs the two copy services, so the document
  // factory has to be supplied as well.
  FolderWindowServices services{rig.services, defaults};
  services.history = history.get();
  services.make_document = [this](std::string text, const files::Url& file, FolderWindowModel&) {
    auto doc = std::make_shared<FakeDocument>();
    doc->url = file;
    doc->text = std::move(text);
    made.push_back(doc);
    return doc;
  };
  services.copy_mirror = [&](const files::Url&) { return mirror.get(); };
  services.mark_copy_seen = [&](const RemoteCopy&, const std::string& head,
                                std::function<void()> done) {
    // Notes the head and reports completion at once, so the model can go on to clear its list.
    marked.push_back(head);
    done();
  };
  auto m = FolderWindowModel::create(target(), std::move(services));
  m->start();
  rig.settle();
  ASSERT_TRUE(m->whats_new().peek());
  const auto& docs = m->whats_new().peek()->documents;
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0].path, "a.md");
  EXPECT_EQ(docs[1].path, "new.md");
  EXPECT_EQ(docs[1].previous_path, "docs/old.md");  // still relative to the copy's root
  EXPECT_EQ(m->whats_new().peek()->baseline, "base1");
  EXPECT_EQ(m->whats_new_since().peek(), 1700000000u);
  EXPECT_EQ(rig.core.count("gitHeadCommit"), 0u);

  // A new record is followed through the mirror's observable.
  record.files.pop_back();
  record.files.pop_back();
  // Two files were taken off the end, other/x.md and docs/new.md, which leaves only docs/a.md to
  // list.
  mirror.set(RemoteCopy{files::Url::directory(dir.path.string()), false, false, record});
  rig.settle();
  EXPECT_EQ(m->whats_new().peek()->documents.size(), 1u);

  // Turning the setting off hides the list without losing the record, so turning it on again needs
  // no new fetch.
  defaults.set_bool(settings::defaults::key::show_changes_since_last_read, false);
  rig.settle();
  EXPECT_FALSE(m->whats_new().peek());
  EXPECT_EQ(m->whats_new_since().peek(), 1700000000u);  // the fetch date stays
  defaults.set_bool(settings::defaults::key::show_changes_since_last_read, true);
  rig.settle();

  m->mark_all_seen();
  rig.settle();
  // The head passed on is the one in the record, so exactly the listed changes are marked as seen.
  EXPECT_EQ(marked, std::vector<std::string>{"head1"});
  EXPECT_FALSE(m->whats_new().peek());
  EXPECT_FALSE(m->whats_new_copy().peek());

  mirror.set(RemoteCopy{files::Url::directory(dir.path.string()), false, false, std::nullopt});
  rig.settle();
  m->mark_all_seen();
  rig.settle();
  EXPECT_EQ(marked.size(), 1u);  // no record: cleared without marking
}

}  // namespace
