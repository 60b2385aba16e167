// Values nested far deeper than any stack allows, as a script can build in a loop.

#include <gtest/gtest.h>

#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/ops.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "raw.hpp"
#include "text.hpp"
#include "value_support.hpp"

namespace morvane::library {
namespace {

using namespace testing;

constexpr int kDepth = 100'000;

// The order matters: `nest` casts 0, 1 and 2 to the first three shapes, so Mixed must stay last.
enum class Shape { Array, Dict, Args, Mixed };

// Builds from the inside out, moving the value so far into each new wrapper. Mixed cycles through
// array, dictionary and arguments, starting with an array around the leaf.
Value nest(Shape shape, Value leaf) {
  Value v = std::move(leaf);
  for (int i = 0; i < kDepth; ++i) {
    const Shape s = shape == Shape::Mixed ? static_cast<Shape>(i % 3) : shape;
    switch (s) {
      case Shape::Array:
        v = Arr({std::move(v)});
        break;
      case Shape::Dict:
        v = DictOf({{"k", std::move(v)}});
        break;
      // Only Args gets here, since Mixed has already been replaced by one of the other three.
      default:
        v = Value(Args(Span::detached(), {Arg{Span{}, std::nullopt, std::move(v), Span{}}}));
        break;
    }
  }
  return v;
}

TEST(DeepValues, DropCloneCompareHashPrintAndDisplay) {
  for (Shape shape : {Shape::Array, Shape::Dict, Shape::Args, Shape::Mixed}) {
    const Value a = nest(shape, I(1));
    const Value b = nest(shape, I(1));
    const Value c = nest(shape, I(2));
    const Value copy = a;  // one count more, nothing walked
    EXPECT_TRUE(ops::equal(a, b));
    EXPECT_FALSE(ops::equal(a, c));
    EXPECT_TRUE(a != c);
    EXPECT_EQ(value_hash128(a), value_hash128(b));
    EXPECT_NE(value_hash128(a), value_hash128(c));
    const std::string text = repr(a);
    // The printed form is cut short with `..`, which keeps its size bounded however deep the value
    // is.
    EXPECT_NE(text.find(".."), std::string::npos);
    EXPECT_LT(text.size(), 1'000'000u);
    EXPECT_FALSE(debug(a).empty());
    EXPECT_TRUE(display(a).is<RawElem>());
    if (shape == Shape::Array) {
      auto o = ops::compare(a, c);
      ASSERT_TRUE(o);
      // All 100,000 levels match, so the order comes from the leaves, 1 against 2.
      EXPECT_EQ(*o, ops::Ordering::Less);
    }
  }
}

// Both kinds of nesting meet here: 100,000 arrays around 100,000 sequences, so walking the values
// must hand over to walking content without recursing in either.
TEST(DeepValues, ContentAtTheBottomOfDeepArrays) {
  Content leaf = Content::make(TextElem{Str{"x"}});
  for (int i = 0; i < kDepth; ++i) leaf = Content::make(SequenceElem{{std::move(leaf)}});
  const Value a = nest(Shape::Array, Value(leaf));
  const Value b = nest(Shape::Array, Value(leaf));
  EXPECT_TRUE(ops::equal(a, b));
  EXPECT_EQ(value_hash128(a), value_hash128(b));
}

}  // namespace
}  // namespace morvane::library
