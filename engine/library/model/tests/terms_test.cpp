// Term lists where scripts cannot look: the shared default separator, the inside-terms
// style paragraphs ask, and both parts of an item styled in place.

#include <gtest/gtest.h>

#include "morvane/library/generated/text.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/terms.hpp"
#include "morvane/library/model/terms.hpp"

namespace morvane::library {
namespace {

// These tests pin down term-list behaviour at the C++ level. They cover the identity and value of
// the shared separator, the lookup of the inside-terms property through nested style chains, and
// the way styling an item reaches both of its parts. Each test builds its own content and styles,
// so they can run in any order.
TEST(Terms, TheDefaultSeparatorIsWeakSpacingMadeOnce) {
  const Content& sep = terms_default_separator();
  // Addresses are compared, not values: a separator rebuilt on each call would be equal and still
  // fail here.
  EXPECT_EQ(&sep, &terms_default_separator());
  ASSERT_TRUE(sep.is<HElem>());
  EXPECT_EQ(sep.elem_data<HElem>().amount, Spacing::rel(Rel{Ratio{}, Length{0, 0.6}}));
  EXPECT_EQ(sep.elem_data<HElem>().weak, std::optional<bool>(true));
  // Readers get the same shared value.
  EXPECT_EQ(TermsElem{}.get_separator(StyleChain()), sep);
}

TEST(Terms, InsideTermsIsTheInnermostValue) {
  EXPECT_FALSE(TermsElem::get_inside_terms(StyleChain()));
  Styles on;
  on.list.push_back(TermsElem::style_inside_terms(true));
  const StyleChain chain(on);
  EXPECT_TRUE(TermsElem::get_inside_terms(chain));
  Styles off;
  off.list.push_back(TermsElem::style_inside_terms(false));
  // The chain now holds true outside and false inside. The inner false must win, so a lookup that
  // only asked whether some link says true would fail.
  EXPECT_FALSE(TermsElem::get_inside_terms(chain.chain(off)));
}

TEST(Terms, StylingAnItemStylesTermAndDescription) {
  const Content item = Content::make(TermItem{Content::make(TextElem{Str{SharedString("t")}}),
                                              Content::make(TextElem{Str{SharedString("d")}})});
  Styles s;
  s.list.push_back(TermsElem::style_inside_terms(true));
  const Content styled = list_item_styled(item, s);
  EXPECT_TRUE(styled.elem_data<TermItem>().term.is<StyledElem>());
  EXPECT_TRUE(styled.elem_data<TermItem>().description.is<StyledElem>());
  // The source item must still hold plain text, which shows that the styles went onto a separate
  // result.
  EXPECT_TRUE(item.elem_data<TermItem>().term.is<TextElem>());
}

}  // namespace
}  // namespace morvane::library
