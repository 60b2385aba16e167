// Content nested far deeper than any stack allows.

#include <gtest/gtest.h>

#include "morvane/library/generated/foundations.hpp"
#include "test_support.hpp"

namespace morvane::library {
namespace {

constexpr int kDepth = 1'000'000;

Content nest(Content leaf) {
  Content c = std::move(leaf);
  for (int i = 0; i < kDepth; ++i) {
    std::vector<Content> one;
    one.push_back(std::move(c));
    c = Content::make(SequenceElem{std::move(one)});
  }
  return c;
}

TEST(DeepContent, AMillionLevelsHashCompareAndDrop) {
  CountedInt::hashed = 0;
  const Content a = nest(Content::make(CountedElem{CountedInt{1}}));
  const Content b = nest(Content::make(CountedElem{CountedInt{1}}));
  const Content c = nest(Content::make(CountedElem{CountedInt{2}}));
  EXPECT_EQ(a.hash128(), b.hash128());
  EXPECT_NE(a.hash128(), c.hash128());
  EXPECT_EQ(CountedInt::hashed, 3) << "each block hashed once";
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  // Dropping happens as the handles go out of scope.
}

TEST(DeepContent, ComparisonAfterADeepMismatchStartsClean) {
  const Content a = nest(Content::make(CountedElem{CountedInt{1}}));
  const Content c = nest(Content::make(CountedElem{CountedInt{2}}));
  EXPECT_FALSE(a == c);
  // Nothing of the failed comparison is left pending for the next one.
  EXPECT_TRUE(Content::make(CountedElem{CountedInt{3}}) ==
              Content::make(CountedElem{CountedInt{3}}));
  EXPECT_FALSE(Content::make(CountedElem{CountedInt{3}}) ==
               Content::make(CountedElem{CountedInt{4}}));
}

}  // namespace
}  // namespace morvane::library
