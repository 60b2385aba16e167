/*
 * Checks how a span packs a file id with a number or an offset range into one 64-bit word, how
 * diagnostic spans unpack it, and how a syntax tree hands out the numbers. The numbering tests
 * build small trees, number them within an interval and read the spans back. They expect a
 * parent's number to be below its children's, and earlier siblings to come before later ones.
 */
#include "morvane/syntax/span.hpp"

#include <gtest/gtest.h>

#include "morvane/syntax/node.hpp"

namespace morvane::syntax {
namespace {

const FileId kFile5 = FileId::from_raw(5);

TEST(Span, DetachedAndForms) {
  EXPECT_EQ(Span::detached().into_raw(), 1u);
  // The file id sits in the bits from 48 up. They are all zero here, so the word names no file and
  // counts as detached, though its raw value is not 1.
  EXPECT_TRUE(Span::from_raw((std::uint64_t{1} << 48) - 1).is_detached());
  EXPECT_EQ(Span::detached().id(), std::nullopt);
  EXPECT_EQ(Span::detached().debug(), "Span(1)");
  EXPECT_TRUE(
      std::holds_alternative<DiagSpan::Detached>(DiagSpan::from(Span::from_raw(12345)).get()));

  const Span numbered = Span::from_number(kFile5, 42);
  EXPECT_EQ(numbered.into_raw(), (std::uint64_t{5} << 48) + 42);
  EXPECT_EQ(numbered.id(), kFile5);
  EXPECT_FALSE(numbered.is_range());
  EXPECT_EQ(DiagSpan::from(numbered).get(),
            (DiagSpan::Resolved{DiagSpan::Number{kFile5, 42, std::nullopt}}));
  EXPECT_EQ(DiagSpan::with_sub_range(numbered, SubRange{1, 3}).get(),
            (DiagSpan::Resolved{DiagSpan::Number{kFile5, 42, SubRange{1, 3}}}));
}

TEST(Span, RangeForm) {
  const Span range = Span::from_range(kFile5, 3, 7);
  EXPECT_TRUE(range.is_range());
  EXPECT_EQ(DiagSpan::from(range).get(), (DiagSpan::Resolved{DiagSpan::Range{kFile5, 3, 7}}));
  // A sub-range counts from the start of the outer range: 3 + 1 = 4 and 3 + 2 = 5.
  EXPECT_EQ(DiagSpan::with_sub_range(range, SubRange{1, 2}).get(),
            (DiagSpan::Resolved{DiagSpan::Range{kFile5, 4, 5}}));
  // Offsets beyond 2^23 - 1 are clamped.
  EXPECT_EQ(DiagSpan::from(Span::from_range(kFile5, 9'000'000, 10'000'000)).get(),
            (DiagSpan::Resolved{DiagSpan::Range{kFile5, 8'388'607, 8'388'607}}));
  EXPECT_EQ(DiagSpan::from_range(FileId::from_raw(2), 10, 20).get(),
            (DiagSpan::Resolved{DiagSpan::Range{FileId::from_raw(2), 10, 20}}));
  EXPECT_EQ(SubRange::unpack(SubRange{7, 9}.packed()), (SubRange{7, 9}));
  // A packed word of 0 stands for no sub-range.
  EXPECT_EQ(SubRange::unpack(0), std::nullopt);
}

TEST(Numberize, RootWithThreeLeaves) {
  std::vector<SyntaxNode> kids = {SyntaxNode::leaf(SyntaxKind::Text, "a"),
                                  SyntaxNode::leaf(SyntaxKind::Space, " "),
                                  SyntaxNode::leaf(SyntaxKind::Text, "b")};
  SyntaxNode root = SyntaxNode::inner(SyntaxKind::Markup, kids);
  ASSERT_TRUE(root.numberize(kFile5, 2, Span::kNumberHigh).has_value());
  // The tree has four nodes, and the divisor is twice that. The root takes the middle of the first
  // stride, between 2 and 2 + stride, which leaves the numbers above it for the leaves.
  const std::uint64_t stride = (Span::kNumberHigh - 2) / 8;
  EXPECT_EQ(root.span().number(), (2 + 2 + stride) / 2);
  EXPECT_EQ(root.upper(), Span::kNumberHigh);
  std::uint64_t prev = root.span().number();
  for (const auto& c : root.children()) {
    EXPECT_GT(c.span().number(), prev);
    EXPECT_EQ(c.span().id(), kFile5);
    prev = c.span().number();
  }
}

TEST(Numberize, NestedOrderAndTooSmallInterval) {
  SyntaxNode inner = SyntaxNode::inner(
      SyntaxKind::Strong,
      {SyntaxNode::leaf(SyntaxKind::Star, "*"), SyntaxNode::leaf(SyntaxKind::Text, "x")});
  SyntaxNode root =
      SyntaxNode::inner(SyntaxKind::Markup, {inner, SyntaxNode::leaf(SyntaxKind::Text, "y")});
  SyntaxNode copy = root;  // numbering must not touch a shared copy
  ASSERT_TRUE(root.numberize(kFile5, 2, 1000).has_value());
  const auto& strong = root.children()[0];
  EXPECT_LT(root.span().number(), strong.span().number());
  for (const auto& c : strong.children()) EXPECT_GT(c.span().number(), strong.span().number());
  // The second child comes after the whole subtree of its earlier sibling, not just after the
  // sibling itself.
  EXPECT_GT(root.children()[1].span().number(), strong.children()[1].span().number());
  EXPECT_TRUE(copy.children()[0].span().is_detached());
  // Five nodes do not fit into four numbers.
  EXPECT_EQ(copy.numberize(kFile5, 2, 6), std::unexpected(Unnumberable{}));
  EXPECT_EQ(Unnumberable{}.debug(), "Unnumberable");
  // A leaf at the root takes the middle of the interval.
  SyntaxNode leaf = SyntaxNode::leaf(SyntaxKind::Text, "t");
  ASSERT_TRUE(leaf.numberize(kFile5, 2, Span::kNumberHigh).has_value());
  // With an upper end of 2^47 the middle is (2 + 2^47) / 2 = 2^46 + 1.
  EXPECT_EQ(leaf.span().number(), (std::uint64_t{1} << 46) + 1);
}

}  // namespace
}  // namespace morvane::syntax
