// Padding into regions and repetition across a width.
#include <gtest/gtest.h>

#include "morvane/layout/pad.hpp"
#include "morvane/layout/repeat.hpp"
#include "morvane/library/generated/layout.hpp"
#include "probe.hpp"

namespace morvane::layout::children {
namespace {

using library::Abs;
using library::Fragment;

// Lays out the first pad element of the source in the given regions. The callback's own result is
// always success; whether the padding worked is told by out.
SourceResult<Fragment> pad_of(const std::string& source, const library::Regions& regions) {
  SourceResult<Fragment> out = Fragment{};
  const auto errors = with_first(
      source, library::PadElem::elem(),
      [&](library::Engine& e, const Content& elem, const StyleChain& s) -> SourceResult<void> {
        out = layout_pad(elem, e, {}, s, regions);
        return {};
      });
  if (!errors.empty()) return std::unexpected(errors);
  return out;
}

// With `align` set in the chain when given.
SourceResult<Frame> repeat_of(const std::string& source, Size region,
                              std::optional<library::Alignment> align = std::nullopt) {
  SourceResult<Frame> out = Frame{};
  const auto errors = with_first(
      source, library::RepeatElem::elem(),
      [&](library::Engine& e, const Content& elem, const StyleChain& s) -> SourceResult<void> {
        // Stays empty when no alignment is given, so the chain then adds nothing to the document's
        // styles. It is declared before the layout call and lives until that call has returned, as
        // the chained styles may refer to it.
        library::Styles set;
        if (align)
          set = library::Styles(library::Style(
              library::Property{library::AlignElem::elem(), library::AlignElem::k_alignment,
                                library::Block::of<library::Alignment>(*align)}));
        // Neither axis expands, so a frame as wide as the region is the doing of the repetition
        // itself.
        out = layout_repeat(elem, e, {}, s.chain(set), library::Region{region, {false, false}});
        return {};
      });
  if (!errors.empty()) return std::unexpected(errors);
  return out;
}

TEST(Pad, ShrinksTheBodysRoomAndGrowsItsFrameBack) {
  const Size page{Abs::pt(200), Abs::pt(100)};
  // Expanded, the body takes the 150pt left and grows back to the whole width.
  auto wide = pad_of("#pad(left: 10pt, right: 20%)[40x10]", regions_of(page, {true, false}));
  ASSERT_TRUE(wide) << first_message(wide.error());
  ASSERT_EQ(wide->frames.size(), 1u);
  // The padding takes 10pt and 20% of 200pt, 50pt in all, and is added again around the 150pt
  // body.
  EXPECT_NEAR(wide->frames[0].width().to_pt(), 200, 1e-6);
  // Unexpanded, the 40pt body grows to (40 + 10) / 0.8.
  auto narrow = pad_of("#pad(left: 10pt, right: 20%)[40x10]", regions_of(page, {false, false}));
  ASSERT_TRUE(narrow) << first_message(narrow.error());
  const Frame& f = narrow->frames[0];
  // The percentage refers to the grown width, not to the body: 20% of 62.5 is 12.5, and 10 + 40 +
  // 12.5 is 62.5 again. Adding 20% of the 40pt body would give 58.
  EXPECT_NEAR(f.width().to_pt(), 62.5, 1e-6);
  EXPECT_NEAR(f.height().to_pt(), 10, 1e-6);
  const auto lines = lines_in(f);
  ASSERT_EQ(lines.size(), 1u);
  // Only the left padding moves the content; the right one just widens the frame.
  EXPECT_NEAR(lines[0].at.x.to_pt(), 10, 1e-6);
  // The baseline moves down with the content.
  ASSERT_TRUE(f.baseline());
  auto top = pad_of("#pad(top: 5pt)[40x10]", regions_of(page, {false, false}));
  ASSERT_TRUE(top) << first_message(top.error());
  ASSERT_TRUE(top->frames[0].baseline());
  // The line's own baseline is at 10, its bottom edge, and the top padding adds 5.
  EXPECT_NEAR(top->frames[0].baseline()->to_pt(), 15, 1e-6);
}

TEST(Pad, EveryLaterHeightLosesItsOwnVerticalPadding) {
  // Each frame fills its pod; grown back it is the region's height again, its content
  // 10 % of that height down.
  const std::vector<Abs> later{Abs::pt(50), Abs::pt(200)};
  // The 10% is taken from each region's own height. Regions of 100, 50 and 200 lose 10, 5 and 20
  // at the top and 10 at the bottom, which leaves the body 80, 35 and 170.
  auto frag = pad_of(
      "#pad(top: 10%, bottom: 10pt)[#block[10x30] #block[10x30] #block[10x30] #block[10x30]]",
      regions_of({Abs::pt(100), Abs::pt(100)}, {false, true}, later, Abs::pt(80)));
  ASSERT_TRUE(frag) << first_message(frag.error());
  // Guards the indexing of the first three frames below.
  ASSERT_GE(frag->frames.size(), 3u);
  const double heights[] = {100, 50, 200};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(frag->frames[i].height().to_pt(), heights[i], 1e-6);
    const auto lines = lines_in(frag->frames[i]);
    // A frame may hold no line if the blocks were all placed earlier; its height is checked all
    // the same.
    if (!lines.empty()) {
      EXPECT_NEAR(lines[0].at.y.to_pt(), heights[i] / 10, 1e-6);
    }
  }
}

// Growing back divides by one minus the relative padding. With 50% on both sides that is zero, and
// with 200% on both sides it is 1 - 4 = -3, so the result needs a guard to stay finite.
TEST(Pad, HostilePaddingGivesAResult) {
  // All the width padded away, or more: no crash, no infinite or NaN size.
  for (const char* source : {"#pad(x: 50%)[40x10]", "#pad(x: 200%)[40x10]", "#pad(100%)[40x10]"}) {
    SCOPED_TRACE(source);
    auto frag = pad_of(source, regions_of({Abs::pt(200), Abs::pt(100)}, {false, false}));
    ASSERT_TRUE(frag) << first_message(frag.error());
    for (const Frame& f : frag->frames) {
      EXPECT_TRUE(f.width().is_finite());
      EXPECT_TRUE(f.height().is_finite());
    }
  }
}

TEST(Repeat, CopiesAcrossTheWidth) {
  const Size width35{Abs::pt(35), Abs::pt(100)};
  const auto center = library::Alignment::of(library::HAlignment::Center);
  struct Case {
    const char* name;
    const char* source;
    Size region;
    std::optional<library::Alignment> align;
    std::vector<double> at;
  };
  // Three 10pt copies leave 5 of 35pt: justified, that is 2.5 more in each of two gaps, so the
  // steps are 12.5; centred, it is 2.5 in front. With a 5pt gap two copies take 25, and the
  // remaining 10 widens the single gap to 15, putting the second copy at 25. A lone 20pt copy is
  // centred at (35 - 20) / 2 = 7.5.
  const Case cases[] = {
      {"justified, the gaps take the rest", "#repeat[10x5]", width35, {}, {0, 12.5, 25}},
      {"not justified, centred",
       "#repeat(justify: false)[10x5]",
       width35,
       center,
       {2.5, 12.5, 22.5}},
      {"a gap is part of each step", "#repeat(gap: 5pt)[10x5]", width35, {}, {0, 25}},
      {"a wider body is laid out to the width: one copy", "#repeat[40x5]", width35, {}, {0}},
      {"once, at the alignment's place", "#repeat[20x5]", width35, center, {7.5}},
      {"once, at the start", "#repeat[20x5]", width35, {}, {0}},
      {"zero width places nothing", "#repeat[0x5]", width35, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = repeat_of(c.source, c.region, c.align);
    ASSERT_TRUE(f) << first_message(f.error());
    // These hold for every case, the one without copies included: the frame keeps the full width
    // and the body's height and baseline.
    EXPECT_NEAR(f->width().to_pt(), 35, 1e-6);
    EXPECT_NEAR(f->height().to_pt(), 5, 1e-6);
    ASSERT_TRUE(f->baseline());
    EXPECT_NEAR(f->baseline()->to_pt(), 5, 1e-6);
    const auto lines = lines_in(*f);
    // Must stop the test on a mismatch, because the loop indexes c.at by the number of lines
    // found.
    ASSERT_EQ(lines.size(), c.at.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_NEAR(lines[i].at.x.to_pt(), c.at[i], 1e-6) << i;
  }
}

// Tests the arithmetic without any layout. The arguments are the width, the piece, the gap,
// whether to justify and the alignment. With a 10pt piece and a -10pt gap the step is zero, so a
// count found by division has no bound and the cap has to decide.
TEST(Repeat, PlansCopiesByTheNumbers) {
  using library::ResolvedAlignment;
  const auto pt = [](double v) { return Abs::pt(v); };
  // Wider than the width: none fits.
  EXPECT_EQ(plan_repeat(pt(35), pt(40), {}, true, ResolvedAlignment::Start).copies, 0u);
  // Exactly once, at the end of what is left.
  const RepeatPlan once = plan_repeat(pt(35), pt(20), {}, true, ResolvedAlignment::End);
  EXPECT_EQ(once.copies, 1u);
  // A single copy has no gap to justify, so the remaining 35 - 20 = 15 all goes before it.
  EXPECT_NEAR(once.first.to_pt(), 15, 1e-9);
  // A negative gap as wide as the piece: an unbounded count, capped.
  EXPECT_EQ(plan_repeat(pt(35), pt(10), pt(-10), true, ResolvedAlignment::Start).copies,
            kMaxRepeatCopies);
  // A piece of zero width gives no copies at all, not the capped number.
  EXPECT_EQ(plan_repeat(pt(35), {}, {}, true, ResolvedAlignment::Start).copies, 0u);
}

TEST(Repeat, AThousandCopiesAtMost) {
  // A hundred thousand pieces of 0.001pt would fit into 100pt. Counting the drawn lines shows that
  // the cap also holds in the frame, not just in the plan.
  auto f = repeat_of("#repeat[0.001x5]", {Abs::pt(100), Abs::pt(100)});
  ASSERT_TRUE(f) << first_message(f.error());
  EXPECT_EQ(lines_in(*f).size(), kMaxRepeatCopies);
}

TEST(Repeat, AnUnboundedWidthFails) {
  // With no finite width there is no number of copies to work out, so an error is expected here
  // and not a capped row.
  auto f = repeat_of("#repeat[10x5]", {Abs::inf(), Abs::pt(100)});
  ASSERT_FALSE(f);
  EXPECT_EQ(first_message(f.error()), "repeat with no size restrictions");
}

}  // namespace
}  // namespace morvane::layout::children
