/*
 * Checks the texts of the changes list, unread commits and the what's-new view, mostly as tables
 * of input and expected string. Locale and time zone are fixed, so the dates do not depend on the
 * machine. The rows cover the awkward inputs: missing dates, blank authors, zero counts and totals
 * smaller than the list.
 */
#include <gtest/gtest.h>

#include "quarnel/app/changes_list.hpp"

namespace quarnel::app::model {
namespace {

// Passed to each function under test that prints a date. In this locale the time is expected with
// a narrow no-break space, U+202F, before PM; an ordinary space would fail the comparison.
const DateStyle kUs{"en_US", "UTC"};
// 2026-01-05 15:07:00 UTC
const WallTime kJan5 = WallTime(std::chrono::seconds(1767625620));

TEST(CommitsList, HeadingAndTheCommitsNotListed) {
  EXPECT_EQ(unread_commits_heading(1), "1 commit since you read it");
  EXPECT_EQ(unread_commits_heading(0), "0 commits since you read it");
  EXPECT_EQ(unread_commits_heading(51), "51 commits since you read it");
  struct Case {
    std::size_t listed;
    std::uint32_t total;
    const char* more;
  };
  // The remainder is total minus listed: 73 - 50 gives 23. The last row has more listed than the
  // total, where an unsigned subtraction would wrap to a huge number; the text must be empty.
  for (const auto& c : {Case{1, 1, ""}, Case{0, 0, ""}, Case{50, 51, "and 1 more"},
                        Case{50, 73, "and 23 more"}, Case{3, 2, ""}})
    EXPECT_EQ(unread_commits_more(c.listed, c.total), c.more) << c.listed << "/" << c.total;
}

TEST(CommitsList, RowDetailNamesTheCommitAuthorAndTime) {
  // The first two strings differ so that the test shows which one is printed: the short form, not
  // the full one.
  const core_api::FileCommit commit{"abcdef1234", "abcdef1", "Fix the intro", "Ann", 1767625620};
  EXPECT_EQ(unread_commit_detail(commit, kUs),
            "abcdef1 \u00B7 Ann \u00B7 Jan 5, 2026, 3:07\u202FPM");
}

TEST(CommitsList, ChangeListTitles) {
  ChangeList list;
  list.since = kJan5;
  struct Case {
    std::optional<std::string> compared;
    bool last_read, marked;
    const char* title;
  };
  // The rows go down in priority: a named comparison wins over both flags, marked read wins over
  // last read, and with neither set the title speaks of opening. The date is expected here without
  // its year.
  for (const auto& c : {Case{"v1.2", true, true, "Compared with v1.2"},
                        Case{{}, true, true, "Since marked read, Jan 5, 3:07\u202FPM"},
                        Case{{}, true, false, "Since last read, Jan 5, 3:07\u202FPM"},
                        Case{{}, false, false, "Since opened, Jan 5, 3:07\u202FPM"}}) {
    list.compared_with = c.compared;
    list.since_last_read = c.last_read;
    list.marked_read = c.marked;
    EXPECT_EQ(change_list_title(list, kUs), c.title);
  }
}

TEST(CommitsList, ChangeEntries) {
  const ChangeEntry e{core_api::BlockChangeKind::modified, 12, 14, "", ""};
  // The id joins kind, first and last line, while the line text names only the first.
  EXPECT_EQ(change_entry_id(e), "modified-12-14");
  EXPECT_EQ(change_line_text(e), "Line 12");
  EXPECT_STREQ(change_kind_label(core_api::BlockChangeKind::modified), "Changed");
  EXPECT_STREQ(change_kind_symbol(core_api::BlockChangeKind::removed), "minus.circle");
}

TEST(CommitsList, WhatsNewDetails) {
  using S = core_api::ChangeStatus;
  struct Case {
    S status;
    std::optional<std::string> previous;
    std::uint32_t commits;
    std::vector<std::string> authors;
    const char* detail;
  };
  // Blank authors are dropped, so {" ", ""} leaves just "1 commit". A rename with a known old path
  // shows only that path, without its 4 commits or its author; without one it falls back to the
  // count. Zero commits leave out the count.
  for (const auto& c : {Case{S::added, {}, 2, {"Ann", "Bo"}, "New \u00B7 2 commits \u00B7 Ann, Bo"},
                        Case{S::modified, {}, 1, {" ", ""}, "1 commit"},
                        Case{S::renamed, "old.md", 4, {"Ann"}, "Renamed from old.md"},
                        Case{S::renamed, {}, 1, {}, "1 commit"}, Case{S::added, {}, 0, {}, "New"},
                        Case{S::removed, {}, 0, {}, "Changed"}})
    EXPECT_EQ(whats_new_detail({"p.md", c.previous, c.status, c.commits, c.authors, 0}), c.detail);
}

TEST(CommitsList, WhatsNewTitles) {
  const std::uint64_t jan5 = 1767625620;
  // Sets just the commits and authors and wraps the result as an optional; other fields keep their
  // defaults.
  auto copy = [](std::uint32_t commits, std::vector<std::string> authors) {
    CopyWhatsNew c;
    c.commits = commits;
    c.authors = std::move(authors);
    return std::optional(c);
  };
  struct Case {
    bool exact;
    std::optional<std::uint64_t> since;
    std::optional<CopyWhatsNew> copy;
    const char* title;
  };
  // Without a date the title ends after "since ", and the trailing space is part of the expected
  // text. Zero commits add nothing, even with an author given. 4294967295 is the largest 32-bit
  // count and must not turn negative. The blank author between Ann and Bo is skipped before the
  // names are joined.
  for (const auto& c :
       {Case{true, jan5, {}, "What's New since Jan 5, 2026, 3:07\u202FPM"},
        Case{false, jan5, {}, "What's New since about Jan 5, 2026, 3:07\u202FPM"},
        Case{true, {}, {}, "What's New since "}, Case{false, {}, {}, "What's New since about "},
        Case{true, {}, copy(0, {"Ann"}), "What's New since "},
        Case{true, {}, copy(4294967295u, {}), "What's New since  \u00B7 4294967295 commits"},
        Case{true,
             {},
             copy(2, {"Ann", " ", "Bo"}),
             "What's New since  \u00B7 2 commits by Ann and Bo"}})
    EXPECT_EQ(whats_new_title(c.exact, c.since, c.copy, kUs), c.title);
}

TEST(CommitsList, WhatsNewFooterAndRows) {
  core_api::FolderChanges changes;
  CopyWhatsNew capped;
  capped.capped = true;
  // With nothing left out and no copy there are no footer lines at all. The next check expects
  // both, the remaining count first.
  EXPECT_TRUE(whats_new_footer(changes, std::nullopt).empty());
  changes.more = 3;
  EXPECT_EQ(whats_new_footer(changes, capped),
            (std::vector<std::string>{"and 3 more", "Some changes may not be listed"}));

  using S = core_api::ChangeStatus;
  // The row shows the date without a time. The third string joins the parts with commas and puts
  // "changed" before the date.
  const core_api::ChangedDocument added{"docs/new.md", {}, S::added, 2, {"Ann"}, 1767625620};
  EXPECT_EQ(whats_new_row(added, "New Guide", kUs),
            (WhatsNewRowText{"New Guide", "New \u00B7 2 commits \u00B7 Ann \u00B7 Jan 5, 2026",
                             "New Guide, New \u00B7 2 commits \u00B7 Ann, changed Jan 5, 2026",
                             "doc.badge.plus", true}));
  // Without a tree entry the path is the title; without a date nothing follows the detail.
  const core_api::ChangedDocument modified{"a.md", {}, S::modified, 0, {}, 0};
  EXPECT_EQ(whats_new_row(modified, std::nullopt, kUs),
            (WhatsNewRowText{"a.md", "Changed", "a.md, Changed", "doc.text", true}));
  // A removed document has a commit and a date here, yet neither is shown, and its last flag is
  // false where the other two rows have true.
  const core_api::ChangedDocument removed{"gone.md", {}, S::removed, 1, {}, 1767625620};
  EXPECT_EQ(whats_new_row(removed, std::nullopt, kUs),
            (WhatsNewRowText{"gone.md", "Removed", "gone.md, removed", "minus.circle", false}));
}

}  // namespace
}  // namespace quarnel::app::model
