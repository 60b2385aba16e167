/*
 * Checks represent_number against fixed texts and error messages, against ICU for Roman numerals,
 * and against a size bound for huge inputs. Most comparisons go through text(), which folds
 * success and failure into one string, while the bound test also looks at the result itself. The
 * lookup of a system from its shorthand is tested apart, down to inputs that name no system.
 */
#include "morvane/symbols/numeral_systems.hpp"

#include <gtest/gtest.h>
#include <unicode/numsys.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

namespace morvane::symbols {
namespace {

using S = NamedNumeralSystem;

// An error comes back as its message behind "!", so one table column can expect either outcome.
std::string text(std::uint64_t n, S s) {
  auto r = represent_number(n, s);
  return r ? *r : "!" + r.error();
}

TEST(NumeralSystems, Cases) {
  struct Case {
    std::uint64_t n;
    S s;
    const char* expected;
  };
  // Latin letters count without a zero digit: 702 = 26*26 + 26 gives "zz" and 703 = 676 + 26 + 1
  // gives "aaa". The symbols repeat after six steps, so 7 and 13 print two and three asterisks.
  // Hebrew 15 and 16 are written as 9+6 and 9+7. In Chinese, 15 drops the one before ten, but
  // 10010 keeps it after the zero that marks the gap.
  const Case cases[] = {
      {0, S::Arabic, "0"},
      {0, S::UpperRoman, "N"},
      {0, S::LowerLatin, "!the numeral system `latin` cannot represent zero"},
      {27, S::LowerLatin, "aa"},
      {702, S::LowerLatin, "zz"},
      {703, S::LowerLatin, "aaa"},
      {1994, S::UpperRoman, "MCMXCIV"},
      {4000, S::UpperRoman, "I\u0305V\u0305"},
      {1994, S::LowerRoman, "mcmxciv"},
      {15, S::Hebrew, "טו"},
      {16, S::Hebrew, "טז"},
      {50, S::CircledArabic, "㊿"},
      {0, S::CircledArabic, "⓪"},
      {21, S::CircledArabic, "㉑"},
      {51, S::CircledArabic,
       "!the number 51 is too large to be represented with the `arabic.o` numeral system"},
      {11, S::DoubleCircledArabic,
       "!the number 11 is too large to be represented with the `arabic.oo` numeral system"},
      {0, S::DoubleCircledArabic, "!the numeral system `arabic.oo` cannot represent zero"},
      {7, S::Symbols, "**"},
      {13, S::Symbols, "***"},
      {4, S::Symbols, "§"},
      {1234, S::Devanagari, "१२३४"},
      {5, S::ArabicAbjad, "\u0647\u200D"},
      {0, S::LowerGreek, "\U0001018A"},
      {6, S::LowerGreek, "στ"},
      {0, S::LowerArmenian, "!the numeral system `armenian` cannot represent zero"},
      {15, S::KoreanSyllable, "가가"},
      {0, S::LowerSimplifiedChinese, "零"},
      {10, S::LowerSimplifiedChinese, "十"},
      {15, S::LowerSimplifiedChinese, "十五"},
      {105, S::LowerSimplifiedChinese, "一百零五"},
      {1001, S::LowerSimplifiedChinese, "一千零一"},
      {10000, S::LowerSimplifiedChinese, "一万"},
      {10010, S::LowerSimplifiedChinese, "一万零一十"},
      {100000000, S::LowerSimplifiedChinese, "一亿"},
      {100000001, S::LowerSimplifiedChinese, "一亿零一"},
      {123456789, S::LowerTraditionalChinese, "一億二千三百四十五萬六千七百八十九"},
      {15, S::UpperSimplifiedChinese, "壹拾伍"},
      {20300, S::UpperTraditionalChinese, "貳萬零參佰"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text(c.n, c.s), c.expected) << c.n << " in " << numeral_system_name(c.s);
}

TEST(NumeralSystems, Shorthands) {
  EXPECT_EQ(numeral_system_from_shorthand("1"), S::Arabic);
  EXPECT_EQ(numeral_system_from_shorthand("I"), S::UpperRoman);
  // This is the Greek capital alpha, not the Latin A it looks like.
  EXPECT_EQ(numeral_system_from_shorthand("\u0391"), S::UpperGreek);
  EXPECT_EQ(numeral_system_from_shorthand("*"), S::Symbols);
  EXPECT_EQ(numeral_system_from_shorthand("\u2170"), std::nullopt);
  EXPECT_EQ(numeral_system_from_shorthand("aa"), std::nullopt);
  EXPECT_EQ(numeral_system_from_shorthand(""), std::nullopt);
}

// ICU's algorithmic "roman" numbering system is an independent oracle for 1 to 3999.
TEST(NumeralSystems, RomanAgreesWithIcu) {
  // ICU calls do nothing once the status holds a failure, so one variable can be passed along and
  // checked after each stage.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberingSystem> roman(
      icu::NumberingSystem::createInstanceByName("roman", status));
  // For an algorithmic system the description names a rule set; for others it would be the digits
  // themselves, which setDefaultRuleSet could not use.
  ASSERT_TRUE(U_SUCCESS(status) && roman && roman->isAlgorithmic());
  const icu::UnicodeString rules = roman->getDescription();  // "%roman-upper" in ICU's root rules
  icu::RuleBasedNumberFormat format(icu::URBNF_NUMBERING_SYSTEM, icu::Locale::getRoot(), status);
  ASSERT_TRUE(U_SUCCESS(status));
  format.setDefaultRuleSet(rules, status);
  ASSERT_TRUE(U_SUCCESS(status));
  for (std::int32_t n = 1; n <= 3999; ++n) {
    icu::UnicodeString out;
    format.format(n, out);
    std::string expected;
    out.toUTF8String(expected);
    // ASSERT stops at the first mismatch instead of reporting up to 3999 of them.
    ASSERT_EQ(text(static_cast<std::uint64_t>(n), S::UpperRoman), expected) << n;
  }
}

// A huge number in every system: a text, or an error; never an endless or enormous result.
TEST(NumeralSystems, HugeNumbersStayBounded) {
  // The casts need the enumerators to run from 0 without gaps, and a system placed after Symbols
  // would not be covered.
  for (int s = 0; s <= static_cast<int>(S::Symbols); ++s) {
    for (std::uint64_t n : {std::uint64_t{1} << 62, ~std::uint64_t{0}}) {
      auto r = represent_number(n, static_cast<S>(s));
      if (r) {
        EXPECT_LE(r->size(), kMaxNumeralBytes) << s;
        EXPECT_FALSE(r->empty()) << s;
      } else {
        EXPECT_NE(r.error().find("too large"), std::string::npos) << s;
      }
    }
  }
  // Up to 13 letters reach about 2.6e18 and up to 14 about 6.7e19, and 2^64 - 1 is about 1.8e19.
  EXPECT_EQ(text(~std::uint64_t{0}, S::LowerLatin).size(), 14u);  // bijective base 26 of 2^64 - 1
}

}  // namespace
}  // namespace morvane::symbols
