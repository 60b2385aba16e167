/*
 * Tests the small numeric helpers, mostly through tables of inputs and expected results: scalars
 * that turn NaN into zero, bit sets, decimal rounding, the version record, a stream wrapper and
 * math classes of characters. The version tests share process-wide state, so the one that replaces
 * the version has to put the old numbers back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "morvane/utils/bitset.hpp"
#include "morvane/utils/display.hpp"
#include "morvane/utils/math_class.hpp"
#include "morvane/utils/round.hpp"
#include "morvane/utils/scalar.hpp"
#include "morvane/utils/version.hpp"

namespace morvane::utils {
namespace {

TEST(Scalar, NeverNaN) {
  EXPECT_EQ(Scalar(std::nan("")).get(), 0.0);
  EXPECT_EQ(Scalar(-0.0), Scalar(0.0));
  EXPECT_LT(Scalar(-std::numeric_limits<double>::infinity()), Scalar(1.0));
  EXPECT_EQ(Scalar(2).powi(-2), Scalar(0.25));
  EXPECT_EQ(Scalar(2).powi(10), Scalar(1024));
  // powi computes 0 first and then takes its reciprocal, which is infinity and not NaN.
  EXPECT_EQ(Scalar(0).powi(-1).get(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(Scalar(std::numeric_limits<double>::infinity()).powi(0).get(), 1.0);
  // inf * 0 would be NaN
  EXPECT_EQ(Scalar(1e308).powi(2).powi(0).get(), 1.0);
  EXPECT_EQ(Scalar(std::numeric_limits<double>::infinity() * 0.0).get(), 0.0);
}

TEST(Scalar, NaNEqualsNothing) {
  // The right side is a plain double and is not turned into zero, so the comparison must be false.
  EXPECT_FALSE(Scalar(0.0) == std::nan(""));
  EXPECT_TRUE(Scalar(1.0) == 1.0);
}

// 64 falls between the two stored numbers and 200 lies beyond the largest, so both absent cases
// are covered.
TEST(SmallBitSet, InlineAndHeapNumbers) {
  SmallBitSet s;
  s.insert(3);
  s.insert(130);
  EXPECT_TRUE(s.contains(3));
  EXPECT_TRUE(s.contains(130));
  EXPECT_FALSE(s.contains(64));
  EXPECT_FALSE(s.contains(200));
  EXPECT_FALSE(s.contains(4));
  BitSet b;
  b.insert(130);
  // With 64 bits to a word, 130 falls in word 2, so words 0 to 2 must exist.
  EXPECT_EQ(b.word_count(), 3u);
}

TEST(Round, WithPrecision) {
  struct Case {
    double x;
    std::int16_t p;
    double want;
  };
  // For 1234.5 and -2, the value is divided by 100, 12.345 rounds to 12, and the result is 1200.
  // Precision 15 and values from 2^53 up must come back unchanged.
  const Case cases[] = {
      {2.5, 0, 3.0},
      {-2.5, 0, -3.0},
      {1.2345, 2, 1.23},
      {1234.5, -2, 1200.0},
      {1.125, 15, 1.125},
      {0.1 + 0.2, 15, 0.1 + 0.2},
      {9007199254740993.0, 2, 9007199254740993.0},
      {5.5, -400, 0.0},
      {1.005, 1, 1.0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(round_with_precision(c.x, c.p), c.want) << c.x << " " << c.p;
  // Zero and negative zero compare equal, so the sign needs its own check.
  EXPECT_TRUE(std::signbit(round_with_precision(-5.5, -400)));
  EXPECT_TRUE(std::isinf(round_with_precision(std::numeric_limits<double>::infinity(), 2)));
  EXPECT_EQ(exp10_of(15), 1e15);
  EXPECT_EQ(exp10_of(-15), 1e-15);
}

TEST(Round, IntWithPrecision) {
  struct Case {
    std::int64_t x;
    std::int16_t p;
    std::optional<std::int64_t> want;
  };
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // An empty result means overflow. For max and -19 the leading 9 rounds up to 10 and 10^19 does
  // not fit; at -20 the value is below half a unit and gives 0.
  const Case cases[] = {
      {149, -2, 100},   {150, -2, 200},   {-150, -2, -200},
      {5, -2, 0},       {123, 3, 123},    {max, -1, std::nullopt},
      {max, -20, 0},    {-42, -20, 0},    {max, -19, std::nullopt},
      {1234, -1, 1230}, {1235, -1, 1240},
  };
  for (const auto& c : cases)
    EXPECT_EQ(round_int_with_precision(c.x, c.p), c.want) << c.x << " " << c.p;
}

TEST(Version, IsFixed) {
  const auto v = version();
  EXPECT_EQ(v.text, "0.15.1");
  EXPECT_EQ(v.major, 0u);
  EXPECT_EQ(v.minor, 15u);
  EXPECT_EQ(v.patch, 1u);
  EXPECT_EQ(v.str(), "0.15.1");
}

TEST(Version, AReplacementIsReportedAndEarlierTextsStayValid) {
  const auto before = version();
  replace_version(1, 2, 3);
  const auto replaced = version();
  replace_version(4, 0, 10);
  const auto again = version();
  // Restores the numbers for the tests that expect the fixed version. The texts are compared after
  // this point, when further replacements have been made.
  replace_version(before.major, before.minor, before.patch);
  EXPECT_EQ(replaced.text, "1.2.3");
  EXPECT_EQ(replaced.major, 1u);
  EXPECT_EQ(replaced.patch, 3u);
  EXPECT_EQ(again.text, "4.0.10");
  EXPECT_EQ(version().text, "0.15.1");
}

TEST(DisplayWrapper, ShowsWhatTheFunctionWrites) {
  std::ostringstream os;
  // The function must write to the stream being printed to, in the place where the wrapper
  // appears.
  os << display::Wrapper([](std::ostream& out) { out << "IO error: " << 42; });
  EXPECT_EQ(os.str(), "IO error: 42");
}

TEST(DefaultMathClass, OverridesAndDelimiters) {
  struct Case {
    char32_t c;
    std::optional<MathClass> want;
  };
  // An empty result stands for a character with no class, such as the unassigned 0x1D455 among the
  // mathematical letters. U'a' - 32 - 1 is 64, the at sign just below 'A'.
  const Case cases[] = {
      {U':', MathClass::Relation},
      {U'/', MathClass::Normal},
      {U'.', MathClass::Normal},
      {0x22A5, MathClass::Normal},
      {0x22F0, MathClass::Normal},
      {0x060C, MathClass::Punctuation},
      {0x214B, MathClass::Binary},
      {0x27C7, MathClass::Binary},
      {0x23B0, MathClass::Opening},
      {0x27C5, MathClass::Opening},
      {0x23B1, MathClass::Closing},
      {0x27C6, MathClass::Closing},
      {U'(', MathClass::Opening},
      {U']', MathClass::Closing},
      {0x27E8, MathClass::Opening},
      {0x2309, MathClass::Closing},
      {U'|', MathClass::Fence},
      // From the Unicode data beyond the delimiters.
      {U' ', MathClass::Space},
      {U'+', MathClass::Vary},
      {U'x', MathClass::Alphabetic},
      {0x2211, MathClass::Large},
      {0x2192, MathClass::Relation},
      {0x00AC, MathClass::Unary},
      {0x0302, MathClass::Diacritic},
      {0x1D400, MathClass::Alphabetic},
      {0x1D455, std::nullopt},
      {U'a' - 32 - 1, MathClass::Normal},
      {0x0000, std::nullopt},
      {0x10FFFF, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(default_math_class(c.c), c.want) << std::hex << std::uint32_t(c.c);
  EXPECT_EQ(math_class_revision(), 15);
}

}  // namespace
}  // namespace morvane::utils
