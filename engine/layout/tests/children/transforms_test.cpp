// Moving, scaling, rotating and skewing a body: sizes, transforms and baselines.
#include <gtest/gtest.h>

#include <numbers>

#include "morvane/layout/transforms.hpp"
#include "morvane/library/generated/layout.hpp"
#include "probe.hpp"

namespace morvane::layout::children {
namespace {

using library::Abs;
using library::Transform;

using Routine = SourceResult<Frame> (*)(const Content&, library::Engine&, const library::Locator&,
                                        const StyleChain&, library::Region);

// Runs `routine` on the first element of `kind` with the region the test chose. The routine's own
// result, frame or error, is stored in `out` and returned unless the surrounding compile failed.
SourceResult<Frame> run(const std::string& source, library::Element kind, Routine routine,
                        library::Region region) {
  SourceResult<Frame> out = Frame{};
  const auto errors = with_first(
      source, kind,
      [&](library::Engine& e, const Content& elem, const StyleChain& s) -> SourceResult<void> {
        out = routine(elem, e, {}, s, region);
        return {};
      });
  if (!errors.empty()) return std::unexpected(errors);
  return out;
}

// Percentages of a move refer to these 200 pt, and without expansion the frames keep the size of
// the body.
const library::Region kPage{{Abs::pt(200), Abs::pt(200)}, {false, false}};

// The transform of the group a transformed frame wraps its content into.
std::optional<Transform> group_transform(const Frame& f) {
  // Searches depth first and stops at the first transform that changes anything. Groups with an
  // identity transform are looked through, and transforms of nested groups are not combined, so
  // the result belongs to a single group.
  for (const auto& [pos, item] : f.items()) {
    if (const auto* g = std::get_if<library::FrameGroup>(&item.v)) {
      if (!g->transform.is_identity()) return g->transform;
      if (auto inner = group_transform(g->frame)) return inner;
    }
  }
  return std::nullopt;
}

// 50% of the region's height of 200 is 100, so the line lands at (10, 100), far outside its frame
// of 40 by 10. Size and baseline stay as if nothing had moved, so the surrounding layout is not
// affected.
TEST(Move, ShiftsTheContentNotTheFrame) {
  auto f = run("#move(dx: 10pt, dy: 50%)[40x10]", library::MoveElem::elem(), layout_move, kPage);
  ASSERT_TRUE(f) << first_message(f.error());
  EXPECT_NEAR(f->width().to_pt(), 40, 1e-6);
  EXPECT_NEAR(f->height().to_pt(), 10, 1e-6);
  ASSERT_TRUE(f->baseline());
  EXPECT_NEAR(f->baseline()->to_pt(), 10, 1e-6);
  const auto lines = lines_in(*f);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0].at.x.to_pt(), 10, 1e-6);
  EXPECT_NEAR(lines[0].at.y.to_pt(), 100, 1e-6);
}

// A length becomes a factor by dividing it by the body's size: 100pt over a width of 50 gives 2,
// and 40pt over a height of 20 gives 2. An auto axis takes over the factor of the other one, while
// a ratio such as 50% is used as it stands.
TEST(Scale, FactorsFromRatiosAndLengths) {
  struct Case {
    const char* source;
    double sx, sy;
  };
  const Case cases[] = {
      {"#scale(x: 50%, y: auto)[40x10]", 0.5, 0.5},
      {"#scale(x: 100pt, y: auto)[50x20]", 2, 2},
      {"#scale(x: auto, y: 40pt)[50x20]", 2, 2},
      {"#scale(x: 100pt, y: 50%)[50x20]", 2, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto f = run(c.source, library::ScaleElem::elem(), layout_scale, kPage);
    ASSERT_TRUE(f) << first_message(f.error());
    const auto t = group_transform(*f);
    ASSERT_TRUE(t);
    EXPECT_NEAR(t->sx.v, c.sx, 1e-9);
    EXPECT_NEAR(t->sy.v, c.sy, 1e-9);
  }
  // Without reflow the frame keeps the body's size; about the centre, the content's
  // middle stays in place.
  auto f = run("#scale(x: 50%, y: auto)[40x10]", library::ScaleElem::elem(), layout_scale, kPage);
  ASSERT_TRUE(f);
  EXPECT_NEAR(f->width().to_pt(), 40, 1e-6);
  const auto t = *group_transform(*f);
  // The body's centre is (20, 5). With a factor of 0.5 the transform has to add (10, 2.5) to bring
  // it back there.
  const auto mid = library::transform({Abs::pt(20), Abs::pt(5)}, t);
  EXPECT_NEAR(mid.x.to_pt(), 20, 1e-6);
  EXPECT_NEAR(mid.y.to_pt(), 5, 1e-6);
}

TEST(Scale, BothAutoFailsAfterTheOtherAxissMeasurement) {
  // The body cannot be laid out, so the message shows which step came first: two auto axes are
  // rejected before the body is measured.
  auto both = run("#scale(x: auto, y: auto)[#pagebreak()]", library::ScaleElem::elem(),
                  layout_scale, kPage);
  ASSERT_FALSE(both);
  EXPECT_EQ(first_message(both.error()), "x and y cannot both be auto");
  // A length on x measures the body first; its failure is what is reported.
  auto measured = run("#scale(x: 10pt, y: auto)[#pagebreak()]", library::ScaleElem::elem(),
                      layout_scale, kPage);
  ASSERT_FALSE(measured);
  EXPECT_EQ(first_message(measured.error()), "pagebreaks are not allowed inside of containers");
}

// With reflow the frame takes the scaled size. At 200% the height of 10 becomes 20 and the
// baseline moves from 10 to 20 with it. At -100% the height is still a positive 10, but the
// flipped frame has no baseline.
TEST(Scale, ReflowTakesTheBoundingBoxAndTheBaselineFollowsTheFlip) {
  auto up =
      run("#scale(y: 200%, reflow: true)[40x10]", library::ScaleElem::elem(), layout_scale, kPage);
  ASSERT_TRUE(up) << first_message(up.error());
  EXPECT_NEAR(up->width().to_pt(), 40, 1e-6);
  EXPECT_NEAR(up->height().to_pt(), 20, 1e-6);
  ASSERT_TRUE(up->baseline());
  EXPECT_NEAR(up->baseline()->to_pt(), 20, 1e-6);
  auto flipped =
      run("#scale(y: -100%, reflow: true)[40x10]", library::ScaleElem::elem(), layout_scale, kPage);
  ASSERT_TRUE(flipped) << first_message(flipped.error());
  EXPECT_NEAR(flipped->height().to_pt(), 10, 1e-6);
  EXPECT_FALSE(flipped->baseline());
}

// Covers a body scaled to nothing, a factor near the largest double, and a length divided by a
// body width of zero. Only success and finite sizes are required, not particular values.
TEST(Scale, HostileFactorsGiveFiniteFrames) {
  for (const char* source :
       {"#scale(0%)[40x10]", "#scale(0%, reflow: true)[40x10]", "#scale(1e308%)[40x10]",
        "#scale(1e308%, reflow: true)[40x10]", "#scale(x: 10pt, reflow: true)[0x10]"}) {
    SCOPED_TRACE(source);
    auto f = run(source, library::ScaleElem::elem(), layout_scale, kPage);
    ASSERT_TRUE(f) << first_message(f.error());
    EXPECT_TRUE(f->width().is_finite());
    EXPECT_TRUE(f->height().is_finite());
  }
}

// With reflow 40 by 10 becomes 10 by 40 and the baseline is dropped. Without it the frame keeps
// its size and only the group inside carries the rotation.
TEST(Rotate, AQuarterTurnSwapsTheSidesOnlyWithReflow) {
  auto reflowed =
      run("#rotate(90deg, reflow: true)[40x10]", library::RotateElem::elem(), layout_rotate, kPage);
  ASSERT_TRUE(reflowed) << first_message(reflowed.error());
  EXPECT_NEAR(reflowed->width().to_pt(), 10, 1e-6);
  EXPECT_NEAR(reflowed->height().to_pt(), 40, 1e-6);
  EXPECT_FALSE(reflowed->baseline());
  auto visual = run("#rotate(90deg)[40x10]", library::RotateElem::elem(), layout_rotate, kPage);
  ASSERT_TRUE(visual) << first_message(visual.error());
  EXPECT_NEAR(visual->width().to_pt(), 40, 1e-6);
  EXPECT_NEAR(visual->height().to_pt(), 10, 1e-6);
  const auto t = group_transform(*visual);
  ASSERT_TRUE(t);
  // For a quarter turn the sine is 1, so x runs into y with +1 and y into x with -1: a point at
  // (1, 0) goes to (0, 1), which is downwards as y grows that way.
  EXPECT_NEAR(t->ky.v, 1, 1e-9);
  EXPECT_NEAR(t->kx.v, -1, 1e-9);
  // Unbounded, the body is measured without limits.
  auto tall = run("#rotate(90deg, reflow: true)[40x10]", library::RotateElem::elem(), layout_rotate,
                  {{Abs::pt(200), Abs::inf()}, {false, false}});
  ASSERT_TRUE(tall) << first_message(tall.error());
  // The infinite height of the region must not reach the frame; it comes from the body's width of
  // 40.
  EXPECT_NEAR(tall->height().to_pt(), 40, 1e-6);
}

// A skew of 30 degrees along x widens the box by the height times the tangent, 10 * 0.577 = 5.77,
// to about 45.77. Points move sideways only, so height and baseline both stay at 10, unlike with a
// rotation.
TEST(Skew, KeepsTheBaselineUnderReflow) {
  auto f =
      run("#skew(ax: 30deg, reflow: true)[40x10]", library::SkewElem::elem(), layout_skew, kPage);
  ASSERT_TRUE(f) << first_message(f.error());
  EXPECT_NEAR(f->width().to_pt(), 40 + 10 * std::tan(std::numbers::pi / 6), 1e-6);
  EXPECT_NEAR(f->height().to_pt(), 10, 1e-6);
  ASSERT_TRUE(f->baseline());
  EXPECT_NEAR(f->baseline()->to_pt(), 10, 1e-6);
}

// The offset is what moves the transformed box back to the origin. A quarter turn maps the
// rectangle of 40 by 10 to x from -10 to 0 and y from 0 to 40, which gives a size of 10 by 40 and
// an offset of (10, 0).
TEST(BoundingBox, OfARotatedAndASkewedRectangle) {
  const auto quarter =
      compute_bounding_box(Transform::rotate(std::numbers::pi / 2), Abs::pt(40), Abs::pt(10));
  EXPECT_NEAR(quarter.size.x.to_pt(), 10, 1e-6);
  EXPECT_NEAR(quarter.size.y.to_pt(), 40, 1e-6);
  EXPECT_NEAR(quarter.offset.x.to_pt(), 10, 1e-6);
  EXPECT_NEAR(quarter.offset.y.to_pt(), 0, 1e-6);
  // Zero times infinity is not a number in floating point, so multiplying the infinite width by
  // the zero factor must not decide the size.
  const auto none = compute_bounding_box(Transform::scale({0}, {0}), Abs::inf(), Abs::pt(10));
  EXPECT_TRUE(none.size.x.is_finite());
  EXPECT_TRUE(none.size.y.is_finite());
}

}  // namespace
}  // namespace morvane::layout::children
