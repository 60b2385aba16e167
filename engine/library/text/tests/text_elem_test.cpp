// The text element's own storage and forms, its internal fields along a chain, and the
// records other elements store there.

#include <gtest/gtest.h>

#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/case.hpp"
#include "morvane/library/text/records.hpp"

namespace morvane::library::text {
namespace {

TEST(TextElement, StoresOnlyItsText) {
  const Content a = TextElem::packed(std::string_view("hi"));
  const Content b = TextElem::packed(Str{SharedString("hi")});
  const Content c = TextElem::packed(U'\u00A0');
  EXPECT_EQ(c.elem_data<TextElem>().text.text.view(), "\u00A0");
  // Properties live in styles, so the same text under other styles is the same element.
  EXPECT_TRUE(a == b);
  EXPECT_EQ(a.hash128(), b.hash128());
  EXPECT_FALSE(a == TextElem::packed(std::string_view("ho")));
  EXPECT_EQ(a.debug(), "Text(hi)");
  const auto& t = TextElem::table();
  EXPECT_EQ(t.fields.size(), 35u);
  EXPECT_EQ(t.field_id("body"), std::nullopt);
  EXPECT_EQ(t.field_id("text"), TextElem::k_text);
  EXPECT_EQ(t.field_id("cjk-latin-spacing"), 10);
  EXPECT_STREQ(t.fields[10].qualified_name, "TextElem::cjk_latin_spacing");
  EXPECT_FALSE(t.fields[TextElem::k_font].is_set(a));
  EXPECT_TRUE(t.fields[TextElem::k_text].is_set(a));
  EXPECT_TRUE(t.fields[TextElem::k_text].positional && t.fields[TextElem::k_text].required);
  EXPECT_FALSE(t.fields[TextElem::k_body].settable || t.fields[TextElem::k_body].positional);
}

// A chain of `depth` links, innermost last, each holding one style.
struct Chain {
  std::vector<Styles> lists;
  std::vector<StyleChain> links;
  explicit Chain(std::vector<Style> styles) {
    lists.reserve(styles.size());
    for (auto& s : styles) lists.emplace_back(std::move(s));
    links.reserve(lists.size() + 1);
    links.emplace_back();
    for (const auto& l : lists) links.push_back(links.back().chain(l));
  }
  const StyleChain& inner() const { return links.back(); }
};

TEST(TextElement, InternalFieldsCombineAlongTheChain) {
  const Chain strong({TextElem::style_weight_delta(WeightDelta{300}),
                      TextElem::style_weight_delta(WeightDelta{300})});
  EXPECT_EQ(TextElem::get_weight_delta(strong.inner()).v, 600);
  const Chain emph({TextElem::style_italic_toggle(ItalicToggle{true}),
                    TextElem::style_italic_toggle(ItalicToggle{true})});
  EXPECT_FALSE(TextElem::get_italic_toggle(emph.inner()).v);
  Decoration outer{UnderlineLine{}, Abs::pt(1)};
  Decoration inner{OverlineLine{}, Abs::pt(2)};
  const Chain decos({TextElem::style_decorations(Decorations{{outer}}),
                     TextElem::style_decorations(Decorations{{inner}})});
  const auto list = TextElem::get_decorations(decos.inner()).list;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[0] == outer);
  EXPECT_TRUE(list[1] == inner);
  // The others: the innermost wins.
  const Chain cases(
      {TextElem::style_case_conversion(Case::Upper), TextElem::style_case_conversion(Case::Lower)});
  EXPECT_EQ(TextElem::get_case_conversion(cases.inner()), Case::Lower);
  EXPECT_EQ(TextElem::get_script_shift(StyleChain()), std::nullopt);
}

TEST(TextRecords, EqualityAndHashSeeEveryField) {
  const Decoration evading{UnderlineLine{{}, {}, true, false}, Abs::zero()};
  const Decoration through{UnderlineLine{{}, {}, false, false}, Abs::zero()};
  EXPECT_FALSE(evading == through);
  EXPECT_NE(utils::hash128(Decorations{{evading}}), utils::hash128(Decorations{{through}}));
  ShiftSettings a;
  ShiftSettings b;
  b.shift = Smart<Em>::custom(Em(0));
  EXPECT_FALSE(a == b);
  EXPECT_NE(utils::hash128(a), utils::hash128(b));
  EXPECT_EQ(a.debug(), "ShiftSettings { typographic: true, shift: Auto, size: Auto, kind: Sub }");
  EXPECT_NE(evading.debug().find("Decoration { line: Underline {"), std::string::npos);
  // Weight deltas saturate instead of overflowing.
  EXPECT_GT(fold(WeightDelta{INT64_MAX}, WeightDelta{INT64_MAX}).v, 0);
}

}  // namespace
}  // namespace morvane::library::text

namespace morvane::library::text {
namespace {

// Long and hostile texts: results, never a crash; ICU's 32-bit lengths never overflow.
TEST(TextCase, LargeAndOddTexts) {
  std::string big;
  while (big.size() < (10u << 20)) big += "straße ΟΔΟΣ ";
  const std::string up = text::apply(Case::Upper, big);
  EXPECT_EQ(up.substr(0, 17), "STRASSE ΟΔΟΣ ");
  EXPECT_EQ(up.size(), big.size());  // ß is two bytes, and so is SS
  EXPECT_EQ(text::apply(Case::Lower, "ΟΔΟΣ."), "οδος.");
  EXPECT_EQ(text::apply(Case::Lower, "ΟΔΟΣa"), "οδοσa");
  // Bytes that are no UTF-8 become replacement characters, not a failure.
  EXPECT_EQ(text::apply(Case::Upper, std::string("a\xFF"
                                                 "b")),
            "A\xEF\xBF\xBD"
            "B");
  EXPECT_EQ(text::apply(Case::Upper, ""), "");
}

}  // namespace
}  // namespace morvane::library::text
