/*
 * Checks the wording of document check issues and the short-lived notice shown after issues are
 * added as notes. The text tests compare fixed strings; the notice tests move a ManualExecutor's
 * clock by hand. NoticeRig holds back the completion callbacks, so a test decides when each add
 * finishes and in which order.
 */
#include <gtest/gtest.h>

#include "quarnel/app/issue_texts.hpp"
#include "quarnel/app/manual_executor.hpp"

namespace quarnel::app::model {
namespace {

core_api::CheckIssue issue(core_api::CheckIssueSeverity severity, std::uint64_t line,
                           std::string message) {
  return core_api::CheckIssue{severity, "broken-link", std::move(message), line, 4, 2};
}

TEST(IssueTexts, RowsCopiesAndSpokenLabels) {
  const auto e = issue(core_api::CheckIssueSeverity::error, 12, "Link target not found: a.md");
  const auto w = issue(core_api::CheckIssueSeverity::warning, 3, "Image has no alt text");
  EXPECT_EQ(issue_id(e), "12:4:broken-link:Link target not found: a.md");
  EXPECT_STREQ(issue_severity_label(e), "Error");
  EXPECT_STREQ(issue_symbol(e), "xmark.octagon");
  EXPECT_STREQ(issue_severity_label(w), "Warning");
  EXPECT_STREQ(issue_symbol(w), "exclamationmark.triangle");
  EXPECT_EQ(issue_spoken(w), "Warning, line 3: Image has no alt text");
  EXPECT_EQ(issue_line_text(e), "Line 12");

  EXPECT_EQ(issue_copy_text("name", e), "name:12: Link target not found: a.md");
  // An empty name keeps its colon, so the line number stays in the same field.
  EXPECT_EQ(issue_copy_text("", e), ":12: Link target not found: a.md");

  // The warning is listed twice on purpose of the count: entries are counted as they stand,
  // without merging equal ones, which gives 3.
  const core_api::FileIssues file{"/f/docs/Z.md", "docs/Z.md", {e, w, w}};
  EXPECT_EQ(folder_issues_header(file), "docs/Z.md (3)");
  EXPECT_EQ(folder_issue_detail(w), "Warning \u00B7 Line 3");
  EXPECT_EQ(folder_issue_spoken(file, e), "docs/Z.md, Error, line 12: Link target not found: a.md");
  // One side is a std::string so that the characters are compared, not two pointers.
  EXPECT_NE(std::string(issue_checks_text(true)), issue_checks_text(false));
}

TEST(IssueTexts, AddNotices) {
  struct Case {
    std::uint32_t count;
    const char* text;
  };
  // Zero has its own wording and 1 is singular. The last count is above the signed 32-bit maximum
  // of 2147483647, so it would print as negative if it passed through an int.
  for (const auto& c : {Case{0, "Already noted"}, Case{1, "Added 1 note"}, Case{2, "Added 2 notes"},
                        Case{3, "Added 3 notes"}, Case{4'000'000'000u, "Added 4000000000 notes"}})
    EXPECT_EQ(issues_added_notice(c.count), c.text);
}

// main is declared before notice, which is built on it and destroyed first. add captures this, so
// a rig must stay where it was created.
struct NoticeRig {
  runtime::ManualExecutor main;
  IssueNotice notice{main};
  // Completions in the order of the save calls; calling pending.at(n) finishes the add of that
  // save.
  std::vector<std::function<void(std::optional<std::uint32_t>)>> pending;
  IssueNotice::Add add = [this](std::vector<core_api::CheckIssue>,
                                std::function<void(std::optional<std::uint32_t>)> done) {
    pending.push_back(std::move(done));
  };
};

TEST(IssueNotice, ShowsTheCountAndClearsFourSecondsLater) {
  NoticeRig rig;
  rig.notice.save({}, rig.add);
  rig.pending.at(0)(3);
  EXPECT_EQ(rig.notice.notice().peek(), "Added 3 notes");
  rig.main.advance_seconds(3.9);
  EXPECT_EQ(rig.notice.notice().peek(), "Added 3 notes");
  // 3.9 s plus 0.2 s passes the four-second mark.
  rig.main.advance_seconds(0.2);
  EXPECT_FALSE(rig.notice.notice().peek());

  // None shows nothing.
  rig.notice.save({}, rig.add);
  // Differs from a count of 0, which does show a text, "Already noted".
  rig.pending.at(1)(std::nullopt);
  EXPECT_FALSE(rig.notice.notice().peek());
}

TEST(IssueNotice, TheSameTextTwiceClearsFourSecondsAfterTheFirst) {
  NoticeRig rig;
  rig.notice.save({}, rig.add);
  rig.notice.save({}, rig.add);
  rig.pending.at(0)(0);
  // The same text arrives again at 2 s without extending the time: at 4.1 s the first timer has
  // cleared it.
  rig.main.advance_seconds(2);
  rig.pending.at(1)(0);
  rig.main.advance_seconds(2.1);
  EXPECT_FALSE(rig.notice.notice().peek());
}

TEST(IssueNotice, ALaterDifferentTextIsNotClearedByTheEarlierTimer) {
  NoticeRig rig;
  rig.notice.save({}, rig.add);
  rig.notice.save({}, rig.add);
  rig.pending.at(0)(1);
  rig.main.advance_seconds(2);
  rig.pending.at(1)(0);
  // At 4.5 s the first timer is past due, but the text has changed since it was set, so it stays.
  // The second text came at 2 s and is gone by 6.5 s.
  rig.main.advance_seconds(2.5);
  EXPECT_EQ(rig.notice.notice().peek(), "Already noted");
  rig.main.advance_seconds(2);
  EXPECT_FALSE(rig.notice.notice().peek());
}

TEST(IssueNotice, AnAddFinishingAfterTheNoticeIsGoneIsDropped) {
  std::function<void(std::optional<std::uint32_t>)> late;
  // Lives outside the inner scope, so the notice is gone while its executor still exists. save has
  // to call the add function before that scope ends, or late would be empty and calling it would
  // throw.
  runtime::ManualExecutor main;
  {
    IssueNotice notice{main};
    notice.save({}, [&](std::vector<core_api::CheckIssue>, auto done) { late = std::move(done); });
  }
  late(2);  // must not touch the destroyed notice
  SUCCEED();
}

}  // namespace
}  // namespace quarnel::app::model
