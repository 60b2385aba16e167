// Stacks laid out into given regions: order and direction, spacing, fractions, the ruler
// of alignments, and children that break over regions.
#include <gtest/gtest.h>

#include "morvane/layout/stack.hpp"
#include "morvane/library/generated/layout.hpp"
#include "probe.hpp"

namespace morvane::layout::children {
namespace {

using library::Abs;
using library::Fragment;

// Lays out the document's first stack into `regions`.
SourceResult<Fragment> stack_of(const std::string& source, const library::Regions& regions) {
  // Filled from inside the callback, so an error of `layout_stack` reaches the caller as its
  // result, while errors of the surrounding compile are returned ahead of it.
  SourceResult<Fragment> out = Fragment{};
  const auto errors = with_first(
      source, library::StackElem::elem(),
      [&](library::Engine& e, const Content& elem, const StyleChain& s) -> SourceResult<void> {
        out = layout_stack(elem, e, {}, s, regions);
        return {};
      });
  if (!errors.empty()) return std::unexpected(errors);
  return out;
}

// One stack laid out into a single region. `expand` decides per axis whether the frame takes the
// region's extent or shrinks to the children.
struct Case {
  const char* name;
  const char* source;
  Size region;
  library::Axes<bool> expand;
  Size size;                       // of the one frame
  std::vector<library::Point> at;  // of the stand-in lines, in order
};

// Every child is a line of known size, so each expected position can be added up by hand. With 1fr
// between two children 20 pt high, 100 - 40 = 60 pt are left, and the second child starts at 20 +
// 60 = 80. With btt the first child, 10 pt high, ends up at 20 below the second one in a stack of
// 30.
TEST(Stack, OneRegion) {
  const Size page{Abs::pt(200), Abs::pt(100)};
  const auto p = [](double x, double y) { return library::Point{Abs::pt(x), Abs::pt(y)}; };
  // An explicit 3pt replaces the 5pt spacing: 10 + 3 = 13 for the second child, 23 in all. 50% of
  // the region is 50 pt, so a child after 80 pt lands at 130 although the frame stays at 100. In
  // the ruler case 20 pt of children leave 80 free: bottom alignment puts the first at 80, and the
  // second follows at 90 despite asking for the top. An h in a vertical stack counts as a child of
  // no height, so the 5pt spacing comes after it.
  const Case cases[] = {
      {"an empty stack is of zero size", "#stack()", page, {false, false}, {}, {}},
      {"an empty stack fills the axes it expands",
       "#stack()",
       page,
       {true, false},
       {Abs::pt(200), Abs::zero()},
       {}},
      {"ttb places one under the other",
       "#stack([10x20], [30x10])",
       page,
       {false, false},
       {Abs::pt(30), Abs::pt(30)},
       {p(0, 0), p(0, 20)}},
      {"btt places the first child below the second",
       "#stack(dir: btt, [10x10], [10x20])",
       page,
       {false, false},
       {Abs::pt(10), Abs::pt(30)},
       {p(0, 20), p(0, 0)}},
      {"rtl places the first child right of the second",
       "#stack(dir: rtl, [10x10], [20x10])",
       page,
       {false, false},
       {Abs::pt(30), Abs::pt(10)},
       {p(20, 0), p(0, 0)}},
      {"spacing goes between children only",
       "#stack(spacing: 5pt, [10x10], [10x10])",
       page,
       {false, false},
       {Abs::pt(10), Abs::pt(25)},
       {p(0, 0), p(0, 15)}},
      {"an explicit spacing cancels the pending one",
       "#stack(spacing: 5pt, [10x10], 3pt, [10x10])",
       page,
       {false, false},
       {Abs::pt(10), Abs::pt(23)},
       {p(0, 0), p(0, 13)}},
      {"1fr fills the region between 40pt of children",
       "#stack([10x20], 1fr, [10x20])",
       page,
       {false, false},
       {Abs::pt(10), Abs::pt(100)},
       {p(0, 0), p(0, 80)}},
      {"a spacing over the rest shrinks the region by the rest but separates in full",
       "#stack([10x80], 50%, [10x10])",
       page,
       {false, false},
       {Abs::pt(10), Abs::pt(100)},
       {p(0, 0), p(0, 130)}},
      {"the ruler only moves forward: start after end stays at the end",
       "#stack([#set align(bottom)\n10x10], [#set align(top)\n10x10])",
       page,
       {false, true},
       {Abs::pt(10), Abs::pt(100)},
       {p(0, 80), p(0, 90)}},
      {"the cross axis aligns each child",
       "#stack([#set align(right)\n10x10], [30x10])",
       page,
       {false, false},
       {Abs::pt(30), Abs::pt(20)},
       {p(20, 0), p(0, 10)}},
      {"an h on a horizontal stack is spacing",
       "#stack(dir: ltr, spacing: 5pt, h(10pt), [10x10])",
       page,
       {false, false},
       {Abs::pt(20), Abs::pt(10)},
       {p(10, 0)}},
      {"an h on a vertical stack is a block",
       "#stack(spacing: 5pt, h(10pt), [10x10])",
       page,
       {false, false},
       {Abs::pt(10), Abs::pt(15)},
       {p(0, 5)}},
      {"a v on a vertical stack is spacing",
       "#stack(spacing: 5pt, v(10pt), [10x10])",
       page,
       {false, false},
       {Abs::pt(10), Abs::pt(20)},
       {p(0, 10)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No later heights are passed, so the stack has a single region to work with.
    auto frag = stack_of(c.source, regions_of(c.region, c.expand));
    ASSERT_TRUE(frag) << first_message(frag.error());
    // Exactly one frame must come back, which also makes the access to the first one valid.
    ASSERT_EQ(frag->frames.size(), 1u);
    const Frame& f = frag->frames[0];
    EXPECT_NEAR(f.width().to_pt(), c.size.x.to_pt(), 1e-6);
    EXPECT_NEAR(f.height().to_pt(), c.size.y.to_pt(), 1e-6);
    const auto lines = lines_in(f);
    // `at` lists the lines in item order, so the counts have to match before both are read by the
    // same index.
    ASSERT_EQ(lines.size(), c.at.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_NEAR(lines[i].at.x.to_pt(), c.at[i].x.to_pt(), 1e-6) << i;
      EXPECT_NEAR(lines[i].at.y.to_pt(), c.at[i].y.to_pt(), 1e-6) << i;
    }
  }
}

// Each region is 40 pt high and each block 30, so a second block never fits beside the first and
// the child breaks into three pieces. The third region has 10 pt left, enough for the 5 pt child
// that follows: it starts at 30 and the frame ends at 35.
TEST(Stack, AChildOverThreeRegionsFinishesTwoInBetween) {
  // The heights are handed over as a span, so this vector has to outlive the layout call.
  const std::vector<Abs> later{Abs::pt(40), Abs::pt(40)};
  auto frag = stack_of("#stack([#block[10x30] #block[10x30] #block[10x30]], [10x5])",
                       regions_of({Abs::pt(100), Abs::pt(40)}, {false, false}, later));
  ASSERT_TRUE(frag) << first_message(frag.error());
  ASSERT_EQ(frag->frames.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto lines = lines_in(frag->frames[i]);
    ASSERT_FALSE(lines.empty()) << i;
    // The piece in each region starts at the top, with no offset carried over from the region
    // before.
    EXPECT_NEAR(lines[0].at.y.to_pt(), 0, 1e-6) << i;
  }
  // The last child follows the last piece in the third region.
  const auto last = lines_in(frag->frames[2]);
  // The third frame holds the last block and the second child of the stack.
  ASSERT_EQ(last.size(), 2u);
  EXPECT_NEAR(last[1].at.y.to_pt(), 30, 1e-6);
  EXPECT_NEAR(frag->frames[2].height().to_pt(), 35, 1e-6);
}

TEST(Stack, AnInfiniteSizeFails) {
  // Expanding along an unbounded axis, and spacing that adds up to infinity.
  auto unbounded =
      stack_of("#stack([10x10])", regions_of({Abs::pt(100), Abs::inf()}, {false, true}));
  // The child itself is finite; expanding to a region of infinite height is enough to fail.
  ASSERT_FALSE(unbounded);
  EXPECT_EQ(first_message(unbounded.error()), "stack spacing is infinite");
  // Nothing expands here, and the region is infinite in width so that its limit plays no part.
  // Both h elements count as spacing because the stack runs from left to right.
  auto spacing = stack_of("#stack(dir: ltr, h(1e306pt), h(1e306pt), [10x10])",
                          regions_of({Abs::inf(), Abs::pt(100)}, {false, false}));
  ASSERT_FALSE(spacing);
  EXPECT_EQ(first_message(spacing.error()), "stack spacing is infinite");
}

// The first child lays out well and the second one fails. The stack must then return no frame at
// all, and the child's message has to arrive unchanged.
TEST(Stack, AChildsFailureIsTheStacks) {
  auto frag = stack_of("#stack([10x10], [#pagebreak()])",
                       regions_of({Abs::pt(100), Abs::pt(100)}, {false, false}));
  ASSERT_FALSE(frag);
  EXPECT_EQ(first_message(frag.error()), "pagebreaks are not allowed inside of containers");
}

}  // namespace
}  // namespace morvane::layout::children
