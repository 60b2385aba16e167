// Counter states at the edge of their numbers: the largest count is kept, never wrapped,
// and shows as the float the language reads it as.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/introspection/counter.hpp"

namespace morvane::library {
namespace {

// Checks how CounterState steps and prints numbers near the top of the unsigned 64-bit range. The
// tests fill the numbers directly or start from init, call step with a level and an amount, then
// compare the numbers left. Levels count from 1, with the outermost first.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(CounterState, StepsSaturateAtTheLargestCount) {
  struct Case {
    std::vector<std::uint64_t> before;
    std::uint64_t level;
    std::uint64_t by;
    std::vector<std::uint64_t> after;
  };
  const Case cases[] = {
      {{kMax}, 1, 1, {kMax}},       {{kMax - 1}, 1, 1, {kMax}},
      {{kMax - 1}, 1, 5, {kMax}},   {{kMax - 1}, 1, kMax, {kMax}},
      {{3, kMax}, 2, 1, {3, kMax}}, {{kMax, 7}, 1, 1, {kMax}},  // deeper levels go
      {{kMax}, 3, 1, {kMax, 0, 1}},                             // missing levels appear as 0
      {{2}, 3, 1, {2, 0, 1}},       {{}, 1, kMax, {kMax}},
  };
  for (const auto& c : cases) {
    CounterState s;
    for (auto n : c.before) s.numbers.push_back(n);
    // For example, {2} stepped at level 3 by 1 gains a 0 for level 2 and ends as {2, 0, 1}.
    s.step(c.level, c.by);
    EXPECT_EQ(std::vector<std::uint64_t>(s.numbers.begin(), s.numbers.end()), c.after)
        << "level " << c.level << " by " << c.by;
  }
}

TEST(CounterState, ManyStepsAtTheLargestCountStayThere) {
  CounterState s;
  s.numbers.push_back(kMax - 3);
  // The third step reaches the maximum and the other 997 must change nothing; wrapping around
  // would end at 996.
  for (int i = 0; i < 1000; ++i) s.step(1, 1);
  ASSERT_EQ(s.numbers.size(), 1u);
  EXPECT_EQ(s.numbers[0], kMax);
}

TEST(CounterState, AHugeLevelIsBounded) {
  CounterState s = CounterState::init(false);
  // Level 2^40 would need that many numbers; the state stops at 65536 and the step lands on the
  // last.
  s.step(std::uint64_t{1} << 40, 1);
  EXPECT_EQ(s.numbers.size(), std::size_t{1} << 16);
  EXPECT_EQ(s.numbers.back(), 1u);
}

TEST(CounterState, TheLargestCountShowsAsAFloat) {
  CounterState s;
  s.numbers.push_back(kMax);
  // The largest value a signed 64-bit integer holds, so it still prints as an integer, while kMax
  // beside it prints as a float, rounded to 2^64.
  s.numbers.push_back(static_cast<std::uint64_t>(INT64_MAX));
  EXPECT_EQ(repr(s.into_value()), "(1.8446744073709552e19, 9223372036854775807)");
}

}  // namespace
}  // namespace morvane::library
