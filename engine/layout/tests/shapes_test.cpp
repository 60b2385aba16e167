// Rectangle geometry where the frame listing shows too little: arc control points, which
// corners are outlined, the runs and their order, caps, clipping outlines, and the
// per-region heights of row spans.
#include <gtest/gtest.h>

#include <vector>

#include "morvane/layout/inset.hpp"
#include "morvane/layout/shapes.hpp"
#include "morvane/library/visualize/color.hpp"

namespace morvane::layout::shapes::testing {

using library::CurveItem;
using library::Geometry;
using library::LineCap;

// Distance of a cubic's control points from its ends for a quarter circle, as a fraction of the
// radius: 4(√2 − 1) / 3.
constexpr double kQuarter = 0.5522847498307936;

Point pt(double x, double y) { return {Abs::pt(x), Abs::pt(y)}; }
Abs p(double v) { return Abs::pt(v); }
void expect_near(Point a, Point b) {
  EXPECT_NEAR(a.x.to_pt(), b.x.to_pt(), 1e-9);
  EXPECT_NEAR(a.y.to_pt(), b.y.to_pt(), 1e-9);
}

Paint color(float r, float g, float b) {
  return Paint::solid(
      library::make_color(library::ProcessColor::of(library::ColorVariant::Rgb, r, g, b, 1)));
}
// Cap, join and dash come from the default stroke, so two strokes made with equal arguments
// compare equal.
FixedStroke stroke(double width, Paint paint = color(0, 0, 0)) {
  FixedStroke s = library::default_fixed_stroke();
  s.thickness = p(width);
  s.paint = std::move(paint);
  return s;
}
Corners<RelAbs> radius(double v) { return Corners<RelAbs>::splat(RelAbs{{}, p(v)}); }
// Throws when the shape holds another geometry, such as a plain rectangle, so using it also
// asserts that a curve was built.
const Curve& curve_of(const Shape& s) { return std::get<Curve>(s.geometry.v); }
std::size_t count(const Curve& c, CurveItem::Kind k) {
  std::size_t n = 0;
  for (const auto& i : c.items) n += i.kind == k;
  return n;
}
// The last point the curve reaches.
Point end_of(const Curve& c) {
  // A cubic stores its two controls first and its end point third; moves and lines have their
  // point at index 0. The curve must not be empty.
  const CurveItem& i = c.items.back();
  return i.kind == CurveItem::Kind::Cubic ? i.p[2] : i.p[0];
}

// ---- Arcs ----

TEST(Arcs, QuarterCircleControlPoints) {
  // The arguments are start, centre and end. Each control lies on the tangent at its end: for r =
  // 10 they are (10, 5.52) and (5.52, 10). Several radii show that the curve scales with r.
  for (const double r : {1.0, 10.0, 250.0}) {
    Curve c;
    CurveExt::arc_move(c, pt(r, 0), pt(0, 0), pt(0, r));
    ASSERT_EQ(c.items.size(), 2u);
    EXPECT_EQ(c.items[0].kind, CurveItem::Kind::Move);
    ASSERT_EQ(c.items[1].kind, CurveItem::Kind::Cubic);
    expect_near(c.items[1].p[0], pt(r, kQuarter * r));
    expect_near(c.items[1].p[1], pt(kQuarter * r, r));
    expect_near(c.items[1].p[2], pt(0, r));
  }
}

// Start, centre and end coincide, so the radius is zero and a formula dividing by it would give no
// number. The controls must fall on the point itself.
TEST(Arcs, DegenerateArcIsStraight) {
  Curve c;
  CurveExt::arc_move(c, pt(3, 4), pt(3, 4), pt(3, 4));
  ASSERT_EQ(c.items.size(), 2u);
  for (const Point q : c.items[1].p) expect_near(q, pt(3, 4));
  // A half turn has no unique arc either: start and end are the controls.
  Curve half;
  CurveExt::arc_move(half, pt(1, 0), pt(0, 0), pt(-1, 0));
  expect_near(half.items[1].p[0], pt(1, 0));
  expect_near(half.items[1].p[1], pt(-1, 0));
}

TEST(Arcs, LineConnectsMoveStarts) {
  Curve c;
  c.move_(pt(0, 0));
  // Adds a line to the arc's start and then the cubic, three items with the first move. arc_move
  // puts a move there instead and so begins a new subpath.
  CurveExt::arc_line(c, pt(5, 0), pt(5, 5), pt(10, 5));
  ASSERT_EQ(c.items.size(), 3u);
  EXPECT_EQ(c.items[1].kind, CurveItem::Kind::Line);
  expect_near(c.items[1].p[0], pt(5, 0));
  Curve m;
  m.move_(pt(0, 0));
  CurveExt::arc_move(m, pt(5, 0), pt(5, 5), pt(10, 5));
  EXPECT_EQ(m.items[1].kind, CurveItem::Kind::Move);
}

// ---- Corners ----

TEST(Corners, WhichCornersAreFilled) {
  struct Case {
    std::optional<double> before, after;  // stroke widths
    double radius;
    bool filled;
  };
  // The middle radius is the outer one less half the stroke width. With width 2, radius 1 gives 1
  // − 1 = 0, below the half width 1, so the corner is filled; radius 3 gives 2, which is enough to
  // stroke it.
  const Case cases[] = {
      {2, 1, 0, true},             // different widths
      {2, std::nullopt, 5, true},  // one side stroked
      {std::nullopt, 2, 5, true},
      {2, 2, 1, true},  // middle radius 0 below the half width
      {2, 2, 3, false},
      {std::nullopt, std::nullopt, 0, false},
  };
  for (const Case& c : cases) {
    ControlPoints cp;
    // The control points take half widths, since a stroke lies half on each side of its edge. A
    // side without a stroke is left unset, which is not the same as width zero.
    if (c.before) cp.stroke_before = p(*c.before / 2);
    if (c.after) cp.stroke_after = p(*c.after / 2);
    cp.radius_outer = p(c.radius);
    cp.size = Size{p(100), p(100)};
    EXPECT_EQ(segment::fill_corner(cp), c.filled)
        << c.before.value_or(-1) << "/" << c.after.value_or(-1) << " r " << c.radius;
  }
}

TEST(RowSpans, SubtractEndSizes) {
  struct Case {
    double amount;
    std::vector<double> want;
  };
  // Sizes are used up from the back of 10, 5, 3. Taking 4 removes the 3 and 1 of the 5, leaving
  // 10, 4; taking 8 removes both exactly and leaves no zero entry behind. More than the total of
  // 18 empties the list, and zero or a negative amount changes nothing.
  const Case cases[] = {{4, {10, 4}}, {8, {10}}, {20, {}}, {0, {10, 5, 3}}, {-1, {10, 5, 3}}};
  for (const Case& c : cases) {
    std::vector<Abs> sizes{p(10), p(5), p(3)};
    grid::rowspans::subtract_end_sizes(sizes, p(c.amount));
    const std::vector<double>& want = c.want;
    std::vector<double> got;
    for (Abs a : sizes) got.push_back(a.to_pt());
    EXPECT_EQ(got, want) << "by " << c.amount;
  }
  std::vector<Abs> none;
  grid::rowspans::subtract_end_sizes(none, p(5));
  EXPECT_TRUE(none.empty());
}

// ---- Styled rectangles ----

const Size kRect{p(100), p(50)};
using Strokes = Sides<std::optional<FixedStroke>>;

// Square corners and four equal sides need no curve: fill and stroke share a single rectangle.
TEST(StyledRect, UniformStrokeIsOneRectangle) {
  const auto shapes =
      styled_rect(kRect, Corners<RelAbs>{}, color(0, 0, 1), Strokes::splat(stroke(2)));
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].geometry, Geometry::rect(kRect));
  EXPECT_EQ(shapes[0].fill, color(0, 0, 1));
  EXPECT_EQ(shapes[0].stroke, stroke(2));
}

TEST(StyledRect, RoundedUniformStrokeIsOneOpenRun) {
  const auto shapes = styled_rect(kRect, radius(10), color(0, 0, 1), Strokes::splat(stroke(2)));
  // Fill and stroke become separate shapes, the fill first so that the stroke is painted over it.
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0].fill, color(0, 0, 1));
  EXPECT_FALSE(shapes[0].stroke);
  const Curve& run = curve_of(shapes[1]);
  EXPECT_EQ(shapes[1].stroke, stroke(2));
  EXPECT_FALSE(shapes[1].fill);
  // The run ends on the point it started from but has no closing item.
  EXPECT_EQ(count(run, CurveItem::Kind::Close), 0u);
  // The middle radius is 9pt: the run starts and ends on the top side 9pt in.
  expect_near(run.items.front().p[0], pt(9, 0));
  expect_near(end_of(run), pt(9, 0));
}

TEST(StyledRect, SmallRadiusUnderThickStrokeIsOutlined) {
  // Half the width is 2pt and the radius 1pt, so the inner side of the stroke cannot follow the
  // corner. The stroke is drawn as a closed outline instead, filled with the stroke's paint and
  // itself unstroked.
  const auto shapes = styled_rect(kRect, radius(1), color(0, 0, 1), Strokes::splat(stroke(4)));
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0].fill, color(0, 0, 1));
  EXPECT_EQ(shapes[1].fill, stroke(4).paint);
  EXPECT_FALSE(shapes[1].stroke);
  EXPECT_EQ(curve_of(shapes[1]).items.back().kind, CurveItem::Kind::Close);
}

// The stroke is centred on the bottom edge at y = 50, so a width of 4 covers 48 to 52. Its ends
// are free because the neighbouring sides have no stroke, which is where the cap shows: butt stops
// at 0 and 100, square goes on by half the width to −2 and 102.
TEST(StyledRect, BottomOnlyWithCaps) {
  const auto extent = [](LineCap cap) {
    FixedStroke s = stroke(4);
    s.cap = cap;
    Strokes strokes;
    strokes.bottom = s;
    const auto shapes = styled_rect(kRect, Corners<RelAbs>{}, std::nullopt, strokes);
    EXPECT_EQ(shapes.size(), 1u);
    EXPECT_TRUE(shapes[0].fill);
    return curve_of(shapes[0]).bbox(nullptr);
  };
  const auto butt = extent(LineCap::Butt);
  EXPECT_NEAR(butt.min.x.to_pt(), 0, 1e-6);
  EXPECT_NEAR(butt.max.x.to_pt(), 100, 1e-6);
  EXPECT_NEAR(butt.min.y.to_pt(), 48, 1e-6);
  EXPECT_NEAR(butt.max.y.to_pt(), 52, 1e-6);
  const auto square = extent(LineCap::Square);
  EXPECT_NEAR(square.min.x.to_pt(), -2, 1e-6);
  EXPECT_NEAR(square.max.x.to_pt(), 102, 1e-6);
  const auto round = extent(LineCap::Round);
  // The bounds are loose here because a round cap is made of curves: it must reach clearly past
  // the corner, by about half the width, without an exact value being asked for.
  EXPECT_GT(round.max.x.to_pt(), 101);
  EXPECT_LT(round.min.x.to_pt(), -1);
  EXPECT_LT(round.max.x.to_pt(), 102.5);
}

// Sides with different paints cannot share an outline, so each gets its own, in order from the top
// clockwise. Half of each 2pt stroke lies inside the rectangle, hence the limits y = 1 and x = 100
// − 1.
TEST(StyledRect, TwoColouredSidesAreTwoOutlines) {
  Strokes strokes;
  strokes.top = stroke(2, color(1, 0, 0));
  strokes.right = stroke(2, color(0, 0, 1));
  const auto shapes = styled_rect(kRect, Corners<RelAbs>{}, std::nullopt, strokes);
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0].fill, color(1, 0, 0));
  EXPECT_EQ(shapes[1].fill, color(0, 0, 1));
  const auto top = curve_of(shapes[0]).bbox(nullptr);
  EXPECT_NEAR(top.max.y.to_pt(), 1, 1e-6);
  const auto right = curve_of(shapes[1]).bbox(nullptr);
  EXPECT_NEAR(right.min.x.to_pt(), 99, 1e-6);
}

// A filled outline would lose the dash pattern, so the stroke has to stay a stroke. Both radii, 0
// and 1, lie below the half width of 2, where a solid stroke is outlined.
TEST(StyledRect, DashesAreNeverOutlined) {
  FixedStroke dashed = stroke(4);
  dashed.dash = library::FixedDash{{p(3), p(2)}, Abs::zero()};
  Strokes strokes;
  strokes.bottom = dashed;
  for (const double r : {0.0, 1.0}) {
    const auto shapes = styled_rect(kRect, radius(r), std::nullopt, strokes);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].stroke, dashed);
    EXPECT_FALSE(shapes[0].fill);
  }
}

TEST(StyledRect, FullRadiusIsACircle) {
  // A ratio of 1 on a 100pt square comes out as a radius of 50pt, so the straight parts vanish and
  // four cubics remain, starting at the middle of the left side.
  const auto shapes = styled_rect(Size{p(100), p(100)}, Corners<RelAbs>::splat(RelAbs{{1.0}, {}}),
                                  color(0, 1, 0), Strokes{});
  ASSERT_EQ(shapes.size(), 1u);
  const Curve& c = curve_of(shapes[0]);
  EXPECT_EQ(count(c, CurveItem::Kind::Cubic), 4u);
  expect_near(c.items.front().p[0], pt(0, 50));
  // With neither fill nor stroke there is nothing to draw, and the list is empty even though the
  // corners are rounded.
  EXPECT_TRUE(styled_rect(kRect, radius(5), std::nullopt, Strokes{}).empty());
}

// The two strokes are equal but do not touch, so they cannot be joined into one run.
TEST(StyledRect, LeftAndRightAreTwoRuns) {
  Strokes strokes;
  strokes.left = stroke(2);
  strokes.right = stroke(2);
  const auto shapes = styled_rect(kRect, Corners<RelAbs>{}, std::nullopt, strokes);
  ASSERT_EQ(shapes.size(), 2u);
  const auto a = curve_of(shapes[0]).bbox(nullptr), b = curve_of(shapes[1]).bbox(nullptr);
  EXPECT_NEAR(a.max.x.to_pt() - a.min.x.to_pt(), 2, 1e-6);
  EXPECT_NEAR(b.max.x.to_pt() - b.min.x.to_pt(), 2, 1e-6);
  EXPECT_NEAR(a.max.y.to_pt() - a.min.y.to_pt(), 50, 1e-6);
}

TEST(ClipRect, OutsetAndStrokes) {
  // The outset of 10 moves every side outwards, from −10 to 110.
  const Curve plain = clip_rect(Size{p(100), p(100)}, Corners<RelAbs>{}, Strokes{},
                                Sides<RelAbs>::splat(RelAbs{{}, p(10)}));
  const auto box = plain.bbox(nullptr);
  expect_near(box.min, pt(-10, -10));
  expect_near(box.max, pt(110, 110));
  expect_near(plain.items.front().p[0], pt(-10, -10));
  const Curve inside = clip_rect(Size{p(100), p(100)}, Corners<RelAbs>{}, Strokes::splat(stroke(4)),
                                 Sides<RelAbs>{});
  // With a stroke of 4 the clip follows its inner edge, half a width in from the side, so content
  // does not cover the border.
  expect_near(inside.items.front().p[0], pt(2, 2));
  const Curve rounded =
      clip_rect(Size{p(100), p(100)}, radius(20), Strokes::splat(stroke(4)), Sides<RelAbs>{});
  EXPECT_EQ(count(rounded, CurveItem::Kind::Cubic), 4u);
}

TEST(FillAndStroke, OutsetGrowsTheBackgroundOnly) {
  Frame f = Frame::soft(kRect);
  // Something already in the frame, to show that the background is inserted ahead of it and thus
  // painted beneath.
  f.push({}, library::FrameItem{library::LinkItem{}});
  fill_and_stroke(f, color(1, 0, 0), Strokes{}, Sides<RelAbs>::splat(RelAbs{{}, p(2)}),
                  Corners<RelAbs>{}, library::Span::detached());
  EXPECT_EQ(f.size(), kRect);
  ASSERT_EQ(f.item_count(), 2u);
  const auto& [pos, item] = f.items()[0];
  // An outset of 2 moves the origin to (−2, −2) and adds 4 to each dimension, while the frame
  // keeps its own size for layout.
  expect_near(pos, pt(-2, -2));
  const auto& shape = std::get<library::ShapeItem>(item.v).shape;
  EXPECT_EQ(shape.geometry, Geometry::rect(Size{p(104), p(54)}));
}

// Alike boxes share their background and border: each must still get exactly its own,
// down to paints that differ below what colour equality tells apart.
TEST(FillAndStroke, AlikeBoxesGetExactlyTheirOwnShapes) {
  struct Case {
    Size size;
    Corners<RelAbs> corners;
    std::optional<Paint> fill;
    Strokes strokes;
  };
  const Strokes sides{stroke(1, color(1, 0, 0)), stroke(2, color(0, 0, 1)),
                      stroke(1, color(1, 0, 0)), stroke(2, color(0, 0, 1))};
  Strokes thicker = sides;
  thicker.top = stroke(2.5, color(0, 0, 1));
  Strokes near_blue = sides;
  near_blue.bottom = stroke(2, color(0, 0, 0.9999f));
  // The second case repeats the first, and each of the next six differs from it in one input, some
  // by a tiny amount. The last repeats the first again, after the near misses, so that a kept
  // result mixed up with a similar one would show.
  const std::vector<Case> cases{
      {kRect, radius(6), color(0.5f, 0.5f, 0.5f), sides},
      {kRect, radius(6), color(0.5f, 0.5f, 0.5f), sides},
      {kRect, radius(6), color(0.5001f, 0.5f, 0.5f), sides},
      {Size{p(100), p(50.000001)}, radius(6), color(0.5f, 0.5f, 0.5f), sides},
      {kRect, radius(6), color(0.5f, 0.5f, 0.5f), thicker},
      {kRect, radius(6), color(0.5f, 0.5f, 0.5f), near_blue},
      {kRect, radius(7), color(0.5f, 0.5f, 0.5f), sides},
      {kRect, radius(6), std::nullopt, sides},
      {kRect, radius(6), color(0.5f, 0.5f, 0.5f), sides},
  };
  // Compares by a 128-bit hash of the whole shape, because equality of colours would accept some
  // of the small differences tested here.
  const auto exact = [](const Shape& s) {
    utils::StableHasher h;
    library::hash_value(h, s);
    return h.finish128();
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    Frame f = Frame::soft(c.size);
    fill_and_stroke(f, c.fill, c.strokes, Sides<RelAbs>{}, c.corners, library::Span::detached());
    // Computed straight from the case's inputs as the reference. The frame holds no other content,
    // so its items must match these shapes in number and order.
    const auto want = styled_rect(c.size, c.corners, c.fill, c.strokes);
    ASSERT_EQ(f.item_count(), want.size()) << "case " << i;
    for (std::size_t k = 0; k < want.size(); ++k) {
      const auto& got = std::get<library::ShapeItem>(f.items()[k].second.v).shape;
      EXPECT_EQ(exact(got), exact(want[k])) << "case " << i << ", shape " << k;
    }
  }
  // Boxes drawn alike share the kept outlines rather than each holding a copy.
  Frame a = Frame::soft(kRect), b = Frame::soft(kRect);
  for (Frame* f : {&a, &b})
    fill_and_stroke(*f, cases[0].fill, cases[0].strokes, Sides<RelAbs>{}, cases[0].corners,
                    library::Span::detached());
  ASSERT_EQ(a.item_count(), b.item_count());
  // Ensures the loop below compares both the background and at least one border shape.
  ASSERT_GT(a.item_count(), 1u);
  for (std::size_t k = 0; k < a.item_count(); ++k) {
    const auto& x = std::get<library::ShapeItem>(a.items()[k].second.v).shape;
    const auto& y = std::get<library::ShapeItem>(b.items()[k].second.v).shape;
    EXPECT_TRUE(curve_of(x).items.shares_buffer_with(curve_of(y).items)) << "shape " << k;
  }
}

TEST(Inset, ShrinkAndGrowAreInverse) {
  const Sides<RelAbs> inset = Sides<RelAbs>::splat(RelAbs{{0.1}, {}});
  // Each side takes 10 % of the full size: 100 − 2 × 10 = 80 and 50 − 2 × 5 = 40.
  EXPECT_EQ(shrink_by_inset(Size{p(100), p(50)}, inset), (Size{p(80), p(40)}));
  Frame f = Frame::soft(Size{p(80), p(40)});
  f.push(pt(1, 1), library::FrameItem{library::LinkItem{}});
  // Growing divides by what the ratios leave, 80 / 0.8 = 100 and 40 / 0.8 = 50. Items then move by
  // the inset of the grown size, 10 and 5, so (1, 1) becomes (11, 6).
  grow_by_inset(f, inset);
  EXPECT_NEAR(f.width().to_pt(), 100, 1e-9);
  EXPECT_NEAR(f.height().to_pt(), 50, 1e-9);
  expect_near(f.items()[0].first, pt(11, 6));
  // Empty frames grow the same way; a baseline still moves down by the top inset.
  Frame empty = Frame::soft(Size{p(80), p(40)});
  grow_by_inset(empty, inset);
  EXPECT_EQ(empty.size(), f.size());
  EXPECT_TRUE(empty.is_empty());
  EXPECT_FALSE(empty.baseline());
  Frame based = Frame::soft(Size{p(80), p(40)});
  based.set_baseline(p(30));
  grow_by_inset(based, inset);
  EXPECT_EQ(based.size(), f.size());
  ASSERT_TRUE(based.baseline());
  // The top inset is 10 % of the grown height of 50, so the baseline goes from 30 to 35.
  EXPECT_NEAR(based.baseline()->to_pt(), 35, 1e-9);
  // A ratio of 100 % or more leaves no room to grow into: no number, so zero.
  Frame g = Frame::soft(Size{p(10), p(10)});
  // Two sides of 50 % leave 1 − 1 = 0 to divide by, and the width must still come out finite.
  grow_by_inset(g, Sides<RelAbs>::splat(RelAbs{{0.5}, {}}));
  EXPECT_TRUE(g.width().is_finite());
}

}  // namespace morvane::layout::shapes::testing
