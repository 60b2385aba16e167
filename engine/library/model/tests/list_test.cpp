// Bullet-list markers as list layout resolves them, the nesting depth along a chain and
// the in-place styling of items.

#include <gtest/gtest.h>

#include "morvane/library/generated/text.hpp"
#include "method_support.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/foundations.hpp"
#include "morvane/library/generated/list.hpp"
#include "morvane/library/model/list.hpp"

namespace morvane::library {
namespace {

std::string text_of(const Content& c) {
  return std::string(c.elem_data<TextElem>().text.text.view());
}

TEST(ListMarker, TheDefaultCyclesWithoutRecursion) {
  testing::EngineFx fx;
  const ListMarker& m = ListMarker::standard();
  EXPECT_EQ(&m, &ListMarker::standard());
  const char* expected[] = {"\u2022", "\u2023", "\u2013", "\u2022"};
  for (std::size_t d = 0; d < 4; ++d) {
    auto r = m.resolve(fx.engine, StyleChain(), d);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(text_of(*r), expected[d]);
  }
  // A list 10,000 deep takes its marker by remainder.
  auto deep = m.resolve(fx.engine, StyleChain(), 10'000);
  ASSERT_TRUE(deep.has_value());
  EXPECT_EQ(text_of(*deep), "\u2023");
}

TEST(ListMarker, DepthAddsUpAlongTheChain) {
  Styles one;
  one.list.push_back(ListElem::style_depth(Depth{1}));
  const StyleChain outer(one);
  EXPECT_EQ(ListElem::get_depth(StyleChain()).v, 0u);
  EXPECT_EQ(ListElem::get_depth(outer).v, 1u);
  // Ten thousand levels: the fold walks the chain in a loop.
  std::vector<Styles> levels(10'000, one);
  std::vector<StyleChain> chains;
  chains.reserve(levels.size());
  chains.push_back(StyleChain(levels[0]));
  for (std::size_t i = 1; i < levels.size(); ++i) chains.push_back(chains.back().chain(levels[i]));
  EXPECT_EQ(ListElem::get_depth(chains.back()).v, 10'000u);
}

TEST(ListItemStyling, StylesGoInsideTheItem) {
  ListItem item;
  item.body = Content::make(TextElem{Str{SharedString("a")}});
  Content c = Content::make(item);
  c.set_label(Label{7});
  const Content shared = c;
  Styles s;
  s.list.push_back(ListElem::style_depth(Depth{2}));
  const Content styled = list_item_styled(c, s);
  ASSERT_TRUE(styled.is<ListItem>());
  EXPECT_TRUE(styled.label().has_value());
  EXPECT_TRUE(styled.elem_data<ListItem>().body.is<StyledElem>());
  // The other holder still sees the plain body.
  EXPECT_TRUE(shared.elem_data<ListItem>().body.is<TextElem>());
  EXPECT_TRUE(list_item_styled(c, Styles{}).elem_data<ListItem>().body.is<TextElem>());
}

}  // namespace
}  // namespace morvane::library
