// The branch and commit sheets' state: filtering, overlays and paging.

#include <gtest/gtest.h>

#include "quarnel/app/compare_sheet.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;

namespace {

// The locale and time zone are pinned, so case matching and the expected date text don't depend on
// the machine that runs the tests.
const DateSettings kDates{"en_GB", "UTC"};

// Ids run from "0" to n - 1 and the other fields are filler, because the paging tests look at how
// many rows a run returned and not at what they say.
std::vector<core_api::FileCommit> commits(int n) {
  std::vector<core_api::FileCommit> out;
  for (int i = 0; i < n; ++i) out.push_back({std::to_string(i), std::to_string(i), "s", "a", 0});
  return out;
}

TEST(compare_sheet, BranchFilterTrimsBlanksAndIgnoresCase) {
  const std::vector<std::string> names = {"main", "maintenance", "feature/Main-x", "dev",
                                          "\u0130stanbul"};
  struct Case {
    const char* filter;
    std::vector<std::string> shown;
  };
  // A filter that is blank once trimmed shows the whole list in its own order. A match may sit
  // anywhere in the name, which is why "main" also finds "feature/Main-x".
  const std::vector<Case> cases = {
      {"", names},
      {" \t ", names},
      {" main ", {"main", "maintenance", "feature/Main-x"}},
      {"MAIN", {"main", "maintenance", "feature/Main-x"}},
      {"zzz", {}},
      {"\nmain", {}},  // line breaks are not trimmed
  };
  for (const auto& c : cases)
    EXPECT_EQ(filter_branches(names, c.filter, kDates), c.shown) << c.filter;
  EXPECT_EQ(filter_branches(names, "istanbul", DateSettings{"tr", ""}),
            std::vector<std::string>{"\u0130stanbul"});
}

TEST(compare_sheet, BranchOverlays) {
  using O = BranchSheetState::Overlay;
  BranchSheetState s;
  // A new state counts as loading, so an empty list shows progress before it can claim that there
  // are no branches.
  EXPECT_EQ(s.overlay({}), O::progress);
  s.loading = false;
  EXPECT_EQ(s.overlay({}), O::no_branches);
  EXPECT_EQ(s.overlay_text(O::no_branches), "This repository has no other branches.");
  s.branches = {"main"};
  // The argument is the filtered list while s.branches is the full one. One loaded branch with
  // nothing shown is therefore a filter without a match, not an empty repository.
  EXPECT_EQ(s.overlay({}), O::no_match);
  EXPECT_EQ(s.overlay_text(O::no_match), "No branch matches.");
  EXPECT_EQ(s.overlay({"main"}), O::none);
  s.failure = "The repository can't be read.";
  // A failure outranks the no-match overlay that the same empty list gave above.
  EXPECT_EQ(s.overlay({}), O::failure);
  EXPECT_EQ(s.overlay_text(O::failure), "The repository can't be read.");
}

TEST(compare_sheet, HistoryPagesByHundredsAndKeepsRowsOnFailure) {
  using A = HistorySheetState::After;
  using O = HistorySheetState::Overlay;
  HistorySheetState s;
  EXPECT_EQ(s.overlay(), O::progress);
  auto run = s.begin();
  // 100 rows fill the first limit, so there may be more to load.
  s.finish(run, commits(100));
  EXPECT_EQ(s.after_rows(), A::load_more);
  EXPECT_EQ(s.overlay(), O::none);

  s.load_more();
  EXPECT_EQ(s.limit, 200);
  run = s.begin();
  EXPECT_EQ(s.after_rows(), A::nothing);  // no second press while loading
  EXPECT_EQ(s.overlay(), O::none);        // rows stay, no progress over them
  s.finish(run, std::unexpected(core_api::CoreError{core_api::CoreErrorKind::io, "Git failed."}));
  EXPECT_EQ(s.commits.size(), 100u);
  EXPECT_EQ(s.after_rows(), A::try_again);
  s.try_again();
  EXPECT_EQ(s.attempt, 1);
  run = s.begin();
  s.finish(run, commits(200));
  EXPECT_EQ(s.after_rows(), A::load_more);
  EXPECT_FALSE(s.failure);

  // A run overtaken by a newer one writes nothing.
  const auto old = s.begin();
  const auto newer = s.begin();
  s.finish(old, commits(3));
  EXPECT_EQ(s.commits.size(), 200u);
  // 37 rows fall short of the limit, which means the history has ended and no further page is
  // offered.
  s.finish(newer, commits(37));
  EXPECT_EQ(s.after_rows(), A::nothing);

  HistorySheetState first;
  first.finish(first.begin(),
               std::unexpected(core_api::CoreError{core_api::CoreErrorKind::io, "No."}));
  EXPECT_EQ(first.overlay(), O::failure);
  EXPECT_EQ(first.after_rows(), A::nothing);  // no "Try Again" without rows
  HistorySheetState none;
  none.finish(none.begin(), commits(0));
  EXPECT_EQ(none.overlay(), O::empty);
}

TEST(compare_sheet, CommitRowDetail) {
  // The time is in seconds since the epoch: 1773497040 is 14:04 UTC on 14 March 2026. The row
  // takes the short id and leaves out the subject.
  const core_api::FileCommit c{"abc1234def", "abc1234", "Fix", "Ann", 1773497040};
  EXPECT_EQ(commit_row_detail(c, kDates), "abc1234 \u00B7 Ann \u00B7 14 Mar 2026, 14:04");
}

}  // namespace
