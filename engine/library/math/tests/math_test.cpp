// The math style derivations, the families math draws from, the accent table's
// lookups and the delimiter wrappers' records.

#include <gtest/gtest.h>

#include <string>

#include "math.hpp"
#include "morvane/library/math/elements.hpp"
#include "text.hpp"

namespace morvane::library {
namespace {

// Reads the size back through a chain that holds nothing but this style, so the result cannot come
// from a surrounding setting.
MathSize size_in(const Style& s) {
  Styles list;
  list.list.push_back(s);
  return EquationElem::get_size(StyleChain(list));
}

// Fraction parts go one size down and stay at script-script; superscripts go to script
// from text and display, and to script-script below.
TEST(MathStyle, SizesOfFractionPartsAndScripts) {
  struct Case {
    MathSize current, numerator, superscript;
  };
  // The rows cover the four sizes. Script and script-script share the same results, which pins
  // down the lower end where sizes stop shrinking.
  const Case cases[] = {
      {MathSize::Display, MathSize::Text, MathSize::Script},
      {MathSize::Text, MathSize::Script, MathSize::Script},
      {MathSize::Script, MathSize::ScriptScript, MathSize::ScriptScript},
      {MathSize::ScriptScript, MathSize::ScriptScript, MathSize::ScriptScript},
  };
  for (const Case& c : cases) {
    Styles outer;
    outer.list.push_back(EquationElem::style_size(c.current));
    const StyleChain chain(outer);
    EXPECT_EQ(size_in(math::style::style_for_numerator(chain)), c.numerator);
    EXPECT_EQ(size_in(math::style::style_for_superscript(chain)), c.superscript);
    const auto denominator = math::style::style_for_denominator(chain);
    // A fatal check, because the lines below index both entries; a shorter vector would otherwise
    // be read out of bounds.
    ASSERT_EQ(denominator.size(), 2u);
    Styles d;
    d.list.push_back(denominator[0]);
    d.list.push_back(denominator[1]);
    // Both denominator styles are applied together, which shows that adding cramped leaves the
    // size as it was.
    EXPECT_EQ(EquationElem::get_size(StyleChain(d)), c.numerator);
    EXPECT_TRUE(EquationElem::get_cramped(StyleChain(d)));
    // The constant lists hold the same styles, in the same order.
    const Styles& num = math::style::styles_for_numerator(chain, false);
    ASSERT_EQ(num.size(), 1u);
    EXPECT_EQ(num.list[0].hash128(), math::style::style_for_numerator(chain).hash128());
    // There is no separate list for denominators: the numerator list with the cramped flag set has
    // to equal what `style_for_denominator` returns, entry by entry.
    const Styles& den = math::style::styles_for_numerator(chain, true);
    ASSERT_EQ(den.size(), 2u);
    EXPECT_EQ(den.list[0].hash128(), denominator[0].hash128());
    EXPECT_EQ(den.list[1].hash128(), denominator[1].hash128());
    const Styles& sup = math::style::styles_for_superscript(chain, false);
    ASSERT_EQ(sup.size(), 1u);
    EXPECT_EQ(sup.list[0].hash128(), math::style::style_for_superscript(chain).hash128());
    // Subscripts are the superscript styles plus cramped, hence the same function with the flag
    // set.
    const Styles& sub = math::style::styles_for_superscript(chain, true);
    ASSERT_EQ(sub.size(), 2u);
    EXPECT_EQ(sub.list[0].hash128(), math::style::style_for_superscript(chain).hash128());
    EXPECT_EQ(sub.list[1].hash128(), EquationElem::style_cramped(true).hash128());
    const Styles& alone = math::style::styles_of_size(c.current);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone.list[0].hash128(), EquationElem::style_size(c.current).hash128());
  }
  // Stands outside the loop because this list does not depend on the current size.
  ASSERT_EQ(math::style::styles_cramped().size(), 1u);
  EXPECT_EQ(math::style::styles_cramped().list[0].hash128(),
            EquationElem::style_cramped(true).hash128());
  // No size set: text.
  EXPECT_EQ(size_in(math::style::style_for_numerator(StyleChain())), MathSize::Script);
}

TEST(MathStyle, FamiliesEndInTheFallbacksUnlessFallbackIsOff) {
  // Seven is the one default family plus the six fallbacks, so this number changes when a fallback
  // is added or removed.
  EXPECT_EQ(math::families(StyleChain()).size(), 7u);
  Styles off;
  off.set(TextElem::elem(), TextElem::k_fallback, false);
  EXPECT_EQ(math::families(StyleChain(off)).size(), 1u);
}

// Several spellings can lead to one combining mark, as "^" and U+02C6 both do, and a combining
// mark such as U+20DB maps to itself. The arrow is accepted with the text variation selector
// U+FE0E after it, but not with an ordinary letter, and empty text gives no result.
TEST(MathAccent, CombiningForms) {
  struct Case {
    std::string text;
    std::optional<char32_t> combining;
  };
  const Case cases[] = {
      {"^", U'\u0302'},          {"\u02C6", U'\u0302'}, {"-", U'\u0305'},
      {"\u00AF", U'\u0304'},     {"\u20DB", U'\u20DB'}, {"\u2194\uFE0E", U'\u20E1'},
      {"\u2194a", std::nullopt}, {"a", std::nullopt},   {"", std::nullopt},
  };
  // The streamed text names the failing row, since all rows share this one line.
  for (const Case& c : cases) EXPECT_EQ(math::Accent::combining(c.text), c.combining) << c.text;
  EXPECT_EQ(math::get_accent_func("a"), nullptr);
  EXPECT_EQ(std::string(math::get_accent_func("`")->title), "Accent (\u0300)");
}

// Lookups go by the opening delimiter alone: the left ceiling U+2308 is found, while its closing
// partner U+2309, a pair of characters and the empty string give null. For ceiling and floor, the
// address is compared, so the result must be the very same function record.
TEST(MathDelimiters, WrapperLookups) {
  EXPECT_EQ(math::get_lr_wrapper_func("\u2308"), &ceil_func);
  EXPECT_EQ(math::get_lr_wrapper_func("\u230A"), &floor_func);
  EXPECT_EQ(math::get_lr_wrapper_func("\u2309"), nullptr);
  EXPECT_EQ(math::get_lr_wrapper_func("()"), nullptr);
  EXPECT_EQ(math::get_lr_wrapper_func(""), nullptr);
  const NativeFuncData* angle = math::get_lr_wrapper_func("\u27E8");
  ASSERT_NE(angle, nullptr);
  // The angle wrapper carries the name of an anonymous function, so the title, which shows both
  // delimiters, is what tells it apart.
  EXPECT_EQ(std::string(angle->name), "(..) => ..");
  EXPECT_EQ(std::string(angle->title), "\u27E8\u27E9 Left/Right");
}

}  // namespace
}  // namespace morvane::library
