// The compare menu's entries, target titles and the "Since" dates on a fixed clock and locale.

#include <gtest/gtest.h>

#include "quarnel/app/version_menu.hpp"
#include "quarnel/app/version_target.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
using Kind = CompareTarget::Kind;
using I = CompareMenuItem::Kind;

namespace {

// Fixed so that the expected titles and day limits do not depend on the machine's own settings.
const DateSettings kDates{"en_GB", "Europe/Berlin"};

// Reduces a menu to the kinds of its entries, so the table below can compare presence and order
// without titles.
std::vector<I> kinds(const CompareMenuModel& m) {
  std::vector<I> out;
  for (const auto& item : m.items) out.push_back(item.kind);
  return out;
}

CompareTarget since_now() {
  CompareTarget t{Kind::since, {}, 0};
  t.moment = 1000;
  return t;
}

TEST(compare_menu, EntriesFollowTargetsAndComparisonState) {
  // "main" is listed twice on purpose, and the remembered branch "gone" is not in the list.
  const std::vector<CompareTarget> local = {
      {Kind::last_read, {}, 0},       {Kind::uncommitted, {}, 0},
      {Kind::last_change, {}, 0},     since_now(),
      {Kind::commit, "HEAD", 0},      {Kind::branch, "main", 0},
      {Kind::branch, "feature/x", 0}, {Kind::branch, "main", 0}};
  const CompareTarget remembered{Kind::branch, "gone", 0};
  struct Case {
    std::vector<CompareTarget> targets;
    std::optional<CompareTarget> remembered;
    bool comparing, on_request;
    std::vector<I> items;
  };
  // A remembered target gives the "again" entry while nothing is compared; during a comparison
  // "off" stands at the end instead. Several branches, moments or commits share one entry per
  // kind, as the last row shows with two of each. The row with on_request set gets a_branch
  // although no branch was offered.
  const std::vector<Case> cases = {
      {{}, std::nullopt, false, false, {}},
      {{}, remembered, false, false, {I::again}},
      {{}, remembered, true, false, {I::off}},
      {local,
       remembered,
       false,
       false,
       {I::again, I::last_read, I::uncommitted, I::last_change, I::branches, I::since,
        I::a_commit}},
      {local,
       remembered,
       true,
       false,
       {I::last_read, I::uncommitted, I::last_change, I::branches, I::since, I::a_commit, I::off}},
      {{{Kind::last_read, {}, 0}}, std::nullopt, false, true, {I::last_read, I::a_branch}},
      {{since_now(), since_now(), {Kind::commit, "a", 0}, {Kind::commit, "b", 0}},
       std::nullopt,
       false,
       false,
       {I::since, I::a_commit}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kinds(CompareMenuModel::build(c.targets, c.remembered, c.comparing, c.on_request,
                                            std::nullopt)),
              c.items);
  const auto m = CompareMenuModel::build(local, remembered, false, true, std::nullopt);
  // The entry carries the remembered target itself, although the offered targets do not contain
  // it.
  EXPECT_EQ(m.items[0].target, remembered);
  // Branch names keep the order in which they were offered, and a repeated name is not removed.
  EXPECT_EQ(m.items[4].names, (std::vector<std::string>{"main", "feature/x", "main"}));
}

TEST(compare_menu, RequestEntriesOnlyForOfferedRequestTargets) {
  forge::RequestInfo gitlab;
  gitlab.number = 3;
  gitlab.forge_name = "gitlab";
  forge::RequestInfo github = gitlab;
  github.forge_name = "github";
  const CompareTarget review{Kind::since_review, {}, 3}, whole{Kind::request, {}, 3};
  // The whole request is offered first but listed second, and the target numbered 4 makes no entry
  // because the request at hand is number 3.
  auto m = CompareMenuModel::build({whole, review, {Kind::request, {}, 4}}, std::nullopt, false,
                                   false, gitlab);
  ASSERT_EQ(m.items.size(), 2u);
  EXPECT_EQ(m.items[0].target, review);
  EXPECT_EQ(m.items[0].title, "Merge Request !3 \u00B7 Since My Last Review");
  EXPECT_EQ(m.items[1].title, "Merge Request !3 \u00B7 Whole Merge Request");
  // The forge decides both the noun and the sign before the number: "Merge Request !3" against
  // "Pull Request #3".
  m = CompareMenuModel::build({whole}, std::nullopt, false, false, github);
  ASSERT_EQ(m.items.size(), 1u);
  EXPECT_EQ(m.items[0].title, "Pull Request #3 \u00B7 Whole Pull Request");
  EXPECT_TRUE(
      CompareMenuModel::build({whole}, std::nullopt, false, false, std::nullopt).items.empty());
}

TEST(compare_menu, TargetTitles) {
  CompareTarget at{Kind::since, {}, 0};
  // 2026-03-14 15:04 in Berlin.
  at.moment = moment_of(WallTime(std::chrono::seconds(1773497040)));
  struct Case {
    CompareTarget target;
    std::string title;
  };
  // A commit is cut to seven characters, and a shorter one such as "ab" stays whole. With no forge
  // given, a request is called a pull request.
  const std::vector<Case> cases = {
      {{Kind::branch, "app.title", 0}, "app.title"},
      {at, "Since 14 Mar 2026, 15:04"},
      {{Kind::commit, "0123456789abcdef0123456789abcdef01234567", 0}, "0123456"},
      {{Kind::commit, "ab", 0}, "ab"},
      {{Kind::request, {}, 1}, "Whole Pull Request"},
      {{Kind::since_review, {}, 1}, "Since My Last Review"},
      {{Kind::last_read, {}, 0}, "What I Last Read"},
      {{Kind::uncommitted, {}, 0}, "Uncommitted Edits"},
      {{Kind::last_change, {}, 0}, "Last Change to This File"},
  };
  for (const auto& c : cases) EXPECT_EQ(menu_title(c.target, kDates), c.title);
}

TEST(compare_menu, SinceChoicesOnAFixedEvening) {
  // 2026-03-14 21:30 in Berlin (20:30 UTC); the clocks change on 29 March.
  const WallTime evening = WallTime(std::chrono::seconds(1773520200));
  // "Today" and "Yesterday" begin at local midnight: 21:30 less 21.5 hours is 1773442800. "Last
  // Week" keeps the time of day and goes back 168 hours.
  const auto choices = since_choices(evening, kDates);
  ASSERT_EQ(choices.size(), 4u);
  EXPECT_EQ(choices[0].title, "Today");
  EXPECT_EQ(choices[0].date, WallTime(std::chrono::seconds(1773442800)));  // 14 Mar 00:00 CET
  EXPECT_EQ(choices[1].title, "Yesterday");
  EXPECT_EQ(choices[1].date, WallTime(std::chrono::seconds(1773442800 - 86400)));
  EXPECT_EQ(choices[2].title, "Last Week");
  EXPECT_EQ(choices[2].date, evening - std::chrono::hours(24 * 7));
  EXPECT_EQ(choices[3].title, "A Date\u2026");
  // The last entry carries no date of its own, so callers must check before using it.
  EXPECT_FALSE(choices[3].date);
  EXPECT_EQ(day_before(evening, kDates), evening - std::chrono::hours(24));

  // Across the change to summer time a calendar day is 23 hours long.
  const WallTime after = WallTime(std::chrono::seconds(1774812600));  // 29 Mar 21:30 CEST
  // 23 hours before 21:30 CEST is 21:30 CET on 28 March, the same clock time. Subtracting a fixed
  // 24 hours would land on 20:30.
  EXPECT_EQ(day_before(after, kDates), after - std::chrono::hours(23));
}

}  // namespace
