// The running numbers of numbered lists where scripts cannot reach: the ends of the
// unsigned range, and a hundred thousand items in one pass.

#include <gtest/gtest.h>

#include <limits>

#include "method_support.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/generated/enum.hpp"
#include "morvane/library/model/enum.hpp"

namespace morvane::library {
namespace {

// Builds numbered-list items and lists in memory and checks the numbers computed for them. Values
// come from the start, the direction and any number an item carries itself; the shown labels then
// come from applying the list's numbering to those values. The nesting of parent numbers is
// checked separately, through chained styles.
Content item(std::optional<std::uint64_t> number = std::nullopt) {
  EnumItem i;
  if (number) i.number = Smart<std::uint64_t>::custom(*number);
  i.body = Content::make(EnumItem{});
  return Content::make(std::move(i));
}

EnumElem list_of(std::size_t n) {
  EnumElem e;
  for (std::size_t i = 0; i < n; ++i) e.children.push_back(item());
  return e;
}

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Counting saturates instead of wrapping. Down from 1 gives 1, 0, 0; up from kMax - 1 gives kMax -
// 1, kMax, kMax.
TEST(EnumNumbers, CountingStopsAtBothEnds) {
  EnumElem down = list_of(3);
  down.reversed = true;
  down.start = Smart<std::uint64_t>::custom(1);
  EXPECT_EQ(enum_item_values(down, StyleChain()), (std::vector<std::uint64_t>{1, 0, 0}));
  EnumElem up = list_of(3);
  up.start = Smart<std::uint64_t>::custom(kMax - 1);
  EXPECT_EQ(enum_item_values(up, StyleChain()), (std::vector<std::uint64_t>{kMax - 1, kMax, kMax}));
  EnumElem from_top = list_of(2);
  // 2^63 is one past the largest signed 64-bit value, so a count held in a signed type would fail
  // here.
  from_top.start = Smart<std::uint64_t>::custom(std::uint64_t{1} << 63);
  EXPECT_EQ(enum_item_values(from_top, StyleChain())[1], (std::uint64_t{1} << 63) + 1);
}

// An item's own number replaces the running count, and the next unnumbered item continues from it:
// after 5 comes 6, or 4 when reversed.
TEST(EnumNumbers, ExplicitNumbersRestartTheCount) {
  EnumElem e;
  e.children = {item(2), item(5), item()};
  EXPECT_EQ(enum_item_values(e, StyleChain()), (std::vector<std::uint64_t>{2, 5, 6}));
  e.reversed = true;
  EXPECT_EQ(enum_item_values(e, StyleChain()), (std::vector<std::uint64_t>{2, 5, 4}));
}

TEST(EnumNumbers, AHundredThousandReversedItemsWithAPattern) {
  testing::EngineFx fx;
  EnumElem e = list_of(100'000);
  e.reversed = true;
  auto pattern = NumberingPattern::parse("1.a)");
  ASSERT_TRUE(pattern.has_value());
  e.numbering = Numbering{*pattern};
  auto r = enum_item_numbers(fx.engine, e, StyleChain(), Span::detached());
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->shown.size(), 100'000u);
  EXPECT_EQ(r->values.front(), 100'000u);
  EXPECT_EQ(r->values.back(), 1u);
  // One level uses one piece of the pattern plus its suffix, hence "1)" with neither the dot nor
  // the "a" piece.
  EXPECT_EQ(plain_text(r->shown.back()), "1)");
}

// The parents fold along the chain, with the outer style's numbers in front; an empty chain yields
// an empty list.
TEST(EnumNumbers, ParentsAppendInnerAfterOuter) {
  Styles outer;
  outer.list.push_back(EnumElem::style_parents(EnumParents{{1}}));
  Styles inner;
  inner.list.push_back(EnumElem::style_parents(EnumParents{{2}}));
  const StyleChain a(outer);
  const StyleChain b = a.chain(inner);
  EXPECT_EQ(EnumElem::get_parents(b).numbers, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_TRUE(EnumElem::get_parents(StyleChain()).numbers.empty());
}

}  // namespace
}  // namespace morvane::library
