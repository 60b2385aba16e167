// Compare targets in their stored form, the reopen choice, and the compare bar's words.

#include <gtest/gtest.h>

#include <cstdint>
#include <unordered_set>

#include "model_test_support.hpp"
#include "quarnel/app/version_bar.hpp"
#include "quarnel/app/version_target.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;
using Kind = CompareTarget::Kind;

namespace {

CompareTarget since(double moment) {
  CompareTarget t{Kind::since, {}, 0};
  t.moment = moment;
  return t;
}

// Holds one target of each kind the tests here use, with a fractional moment, a slash in a name
// and a negative number to strain the stored form. The entries must stay distinct, because the set
// test below compares sizes.
const std::vector<CompareTarget> kEveryCase = {
    {Kind::last_read, {}, 0},       {Kind::uncommitted, {}, 0},   {Kind::last_change, {}, 0},
    {Kind::branch, "feature/x", 0}, since(787654321.25),          {Kind::commit, "HEAD", 0},
    {Kind::request, {}, 42},        {Kind::since_review, {}, -7},
};

TEST(compare_values, EveryCaseSurvivesItsStoredForm) {
  for (const auto& t : kEveryCase) {
    const auto text = encode_compare_target(t);
    EXPECT_EQ(decode_compare_target(text), t) << text;
  }
  // The stored form is an object whose single member names the case, with the payload under "_0".
  // A case without payload stores an empty object.
  EXPECT_EQ(encode_compare_target({Kind::branch, "main", 0}), R"({"branch":{"_0":"main"}})");
  EXPECT_EQ(encode_compare_target({Kind::last_change, {}, 0}), R"({"lastChange":{}})");
}

TEST(compare_values, DecodingNeedsExactlyOneCaseWithItsPayload) {
  struct Case {
    const char* text;
    std::optional<CompareTarget> target;
  };
  // Two known cases at once are refused, but an unknown member beside a known one is ignored, as
  // are extra payload keys. Numbers must be whole and fit a signed 64-bit integer:
  // -9223372036854775808 is accepted, while 1.5 and 18446744073709551615 are not. A case without
  // payload still needs an object as its value, so "lastRead" with an array gives nothing.
  const std::vector<Case> cases = {
      {R"({"branch":{"_0":"a"},"commit":{"_0":"b"}})", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"other":{"_0":"a"}})", std::nullopt},
      {R"({"branch":{"_0":"a"},"other":1})", CompareTarget{Kind::branch, "a", 0}},
      {R"({"branch":{}})", std::nullopt},
      {R"({"branch":{"_0":3}})", std::nullopt},
      {R"({"since":{"_0":"today"}})", std::nullopt},
      {R"({"since":{"_0":5}})", since(5)},
      {R"({"request":{"_0":1.5}})", std::nullopt},
      {R"({"request":{"_0":18446744073709551615}})", std::nullopt},
      {R"({"sinceReview":{"_0":-9223372036854775808}})",
       CompareTarget{Kind::since_review, {}, INT64_MIN}},
      {R"({"commit":{"_0":"abc","_1":"x"}})", CompareTarget{Kind::commit, "abc", 0}},
      {R"({"lastRead":{"_0":"ignored"}})", CompareTarget{Kind::last_read, {}, 0}},
      {R"({"lastRead":[]})", std::nullopt},
      {R"(["lastRead"])", std::nullopt},
      // The text an older build stored: no case member, so no remembered target.
      {R"({"kind":"branch","name":"main","number":0})", std::nullopt},
      {"", std::nullopt},
      {"{\"branch\":{\"_0\":\"\xff\"}}", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_compare_target(c.text), c.target) << c.text;
}

TEST(compare_values, NamesAndMomentsCompareExactly) {
  const CompareTarget head{Kind::commit, "HEAD", 0};
  const CompareTarget full{Kind::commit, std::string(40, 'a'), 0};
  // Names are compared as plain text; "HEAD" is never resolved to the commit it may point to.
  EXPECT_NE(head, full);
  // Both moments lie within the same second, so a comparison in whole seconds would wrongly call
  // them equal.
  EXPECT_NE(since(100.25), since(100.5));
  EXPECT_NE(decode_compare_target(encode_compare_target(since(100.25))), since(100.5));
  std::unordered_set<CompareTarget> set(kEveryCase.begin(), kEveryCase.end());
  // A decoded target must hash like the one it was stored from, or the lookup would miss it even
  // though the two are equal.
  for (const auto& t : kEveryCase)
    EXPECT_TRUE(set.contains(*decode_compare_target(encode_compare_target(t))));
  EXPECT_EQ(set.size(), kEveryCase.size());
}

TEST(compare_values, MomentsMapToTheWallClock) {
  // Moments count seconds from 978307200 on the Unix clock, so 12 seconds and 900 milliseconds
  // later is 12.9.
  const WallTime t =
      WallTime(std::chrono::seconds(978307200 + 12)) + std::chrono::milliseconds(900);
  EXPECT_DOUBLE_EQ(moment_of(t), 12.9);
  EXPECT_EQ(wall_time_of(moment_of(t)), t);
  (void)wall_time_of(1e300);  // clamped, not undefined
}

TEST(compare_values, ReopenChoiceReadsOnlyItsTwoTexts) {
  EXPECT_EQ(compare_on_reopen("keep"), CompareOnReopen::keep);
  EXPECT_EQ(compare_on_reopen("fresh"), CompareOnReopen::fresh);
  // The match is exact: a capital letter or a trailing space already makes the text unknown, and
  // the result is then empty.
  for (const char* other : {"Keep", "", "keep ", "KEEP"})
    EXPECT_FALSE(compare_on_reopen(other)) << other;
  for (auto c : kCompareOnReopenCases) EXPECT_EQ(compare_on_reopen(raw_value(c)), c);
}

TEST(compare_values, BarWordsFollowTheComparison) {
  using U = VersionUnavailable::Kind;
  struct Case {
    ActiveComparison comparison;
    std::string title;
    std::optional<std::string> counts;  // none: counts hidden
    bool next;
  };
  const CompareTarget t{Kind::uncommitted, {}, 0};
  // A request title replaces the "Compared with" wording. An unavailable version replaces the
  // title and hides both the counts and the next button. Removals alone are enough to show that
  // button: 0 changed and 2 removed gives true, 0 and 0 gives false.
  const std::vector<Case> cases = {
      {{t, "the last commit", std::nullopt, 3, 1, std::nullopt},
       "Compared with the last commit",
       "3 changed \u00B7 1 removed",
       true},
      {{t, "x", std::nullopt, 0, 0, std::nullopt}, "Compared with x", "No changes", false},
      {{t, "x", std::nullopt, 0, 2, std::nullopt},
       "Compared with x",
       "0 changed \u00B7 2 removed",
       true},
      {{t, "x", "Pull Request #4", 1, 0, std::nullopt},
       "Pull Request #4",
       "1 changed \u00B7 0 removed",
       true},
      {{t, "", std::nullopt, 0, 0, VersionUnavailable{U::none, {}}},
       "Nothing to compare with",
       std::nullopt,
       false},
      {{t, "the last commit", std::nullopt, 0, 0,
        VersionUnavailable{U::not_in_version, "the last commit"}},
       "Not in the last commit",
       std::nullopt,
       false},
      {{t, "main", std::nullopt, 0, 0, VersionUnavailable{U::not_text, "main"}},
       "Can't compare with main",
       std::nullopt,
       false},
      {{t, "", std::nullopt, 0, 0, VersionUnavailable{U::failed, "disk gone"}},
       "Couldn't compare: disk gone",
       std::nullopt,
       false},
      {{t, "", std::nullopt, 0, 0,
        VersionUnavailable{U::unchanged, "No new commits since your review"}},
       "No new commits since your review",
       std::nullopt,
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_bar_title(c.comparison), c.title);
    EXPECT_EQ(compare_bar_shows_counts(c.comparison), c.counts.has_value()) << c.title;
    // The counts text is compared only where the bar shows it; for hidden counts the table states
    // no text.
    if (c.counts) {
      EXPECT_EQ(compare_bar_counts(c.comparison), *c.counts);
    }
    EXPECT_EQ(compare_bar_shows_next(c.comparison), c.next) << c.title;
  }
  // The detail is a version's label only for not_in_version and not_text. For failed it is an
  // error message, so no label comes back.
  EXPECT_EQ(unavailable_label({U::not_in_version, "a"}), "a");
  EXPECT_EQ(unavailable_label({U::not_text, "b"}), "b");
  EXPECT_EQ(unavailable_label({U::failed, "c"}), std::nullopt);
  EXPECT_EQ(unavailable_label({U::none, {}}), std::nullopt);
}

TEST(compare_values, DeepNestingDecodesToNothing) {
  // Besides being unclosed, the text nests 100000 levels deep. A parser that calls itself for each
  // bracket could exhaust the stack here, and the decoder must return nothing instead.
  const std::string deep = std::string(100000, '[');
  EXPECT_FALSE(decode_compare_target(deep));
}

}  // namespace
