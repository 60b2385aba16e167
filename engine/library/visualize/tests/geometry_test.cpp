// Curves, geometry and shapes: the items the builders make and the boxes, plain and
// stroked.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "morvane/library/visualize/color.hpp"
#include "morvane/library/visualize/geometry.hpp"

namespace morvane::library {
namespace {

using K = CurveItem::Kind;

// Checks the items that the curve builders produce and the boxes computed from them, with lengths
// given in points through `pt`. The first tests compare items directly, including how copies of a
// curve share a buffer until one changes. The box tests then run named cases through `bbox`, where
// a null stroke asks for the plain box, and compare corners with `expect_rect`. The last ones tie
// `bbox` to `stroke_outline` and feed infinite coordinates through both.
Point pt(double x, double y) { return {Abs::pt(x), Abs::pt(y)}; }

// Starts from the library's default stroke, so settings not named here, such as the miter limit,
// keep their defaults. An empty `dash` leaves the default dash setting in place; otherwise the
// values are lengths in points, drawn and skipped in turn.
FixedStroke stroke_of(double width, LineCap cap = LineCap::Butt, LineJoin join = LineJoin::Miter,
                      std::vector<double> dash = {}) {
  FixedStroke s = default_fixed_stroke();
  s.thickness = Abs::pt(width);
  s.cap = cap;
  s.join = join;
  if (!dash.empty()) {
    FixedDash d;
    for (double x : dash) d.array.push_back(Abs::pt(x));
    s.dash = d;
  }
  return s;
}

// Compares the four sides separately, so a failure shows which side is off, and `name` says which
// case it was.
void expect_rect(const Rect& got, Point lo, Point hi, double tol, const std::string& name) {
  EXPECT_NEAR(got.min.x.to_pt(), lo.x.to_pt(), tol) << name;
  EXPECT_NEAR(got.min.y.to_pt(), lo.y.to_pt(), tol) << name;
  EXPECT_NEAR(got.max.x.to_pt(), hi.x.to_pt(), tol) << name;
  EXPECT_NEAR(got.max.y.to_pt(), hi.y.to_pt(), tol) << name;
}

TEST(Geometry, RectangleAndEllipseCurves) {
  const Curve r = Curve::rect(Size{Abs::pt(30), Abs::pt(20)});
  // Exact equality is fine because corners are built from 0 and the given sizes. The fourth side
  // has no line of its own: the close item, which carries no points, draws it.
  const std::vector<CurveItem> want = {{K::Move, {pt(0, 0)}},
                                       {K::Line, {pt(30, 0)}},
                                       {K::Line, {pt(30, 20)}},
                                       {K::Line, {pt(0, 20)}},
                                       {K::Close, {}}};
  EXPECT_EQ(r.items, want);
  // A negative width reaches to negative x; nothing is swapped.
  EXPECT_EQ(Curve::rect(Size{Abs::pt(-30), Abs::pt(20)}).items[1].p[0], pt(-30, 0));

  // The path starts at the middle of the left side and makes four quarter arcs through (50, 0),
  // (100, 25) and (50, 50). Handles are about 0.551784 of the radius: 50 * 0.551784 = 27.5892, so
  // the second control is at 50 - 27.5892 = 22.4108. The common factor 0.5522847 would give
  // 22.386, which the tolerance of 1e-4 rejects.
  const Curve e = Curve::ellipse(Size{Abs::pt(100), Abs::pt(50)});
  ASSERT_EQ(e.items.size(), 5u);
  EXPECT_EQ(e.items[0].kind, K::Move);
  const double expected[4][6] = {{0, 11.2054, 22.4108, 0, 50, 0},
                                 {77.5892, 0, 100, 11.2054, 100, 25},
                                 {100, 38.7946, 77.5892, 50, 50, 50},
                                 {22.4108, 50, 0, 38.7946, 0, 25}};
  EXPECT_NEAR(e.items[0].p[0].x.to_pt(), 0, 1e-9);
  EXPECT_NEAR(e.items[0].p[0].y.to_pt(), 25, 1e-9);
  for (int i = 0; i < 4; ++i) {
    // Item 0 is the move, so quarter i is item i + 1. A row holds its two controls and its end as
    // x, y pairs.
    EXPECT_EQ(e.items[i + 1].kind, K::Cubic);
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(e.items[i + 1].p[j].x.to_pt(), expected[i][2 * j], 1e-4) << i << " " << j;
      EXPECT_NEAR(e.items[i + 1].p[j].y.to_pt(), expected[i][2 * j + 1], 1e-4) << i << " " << j;
    }
  }
  // A zero size gets no shortcut: the same five items are made, with their points at the origin.
  const Curve dot = Curve::ellipse(Size{});
  ASSERT_EQ(dot.items.size(), 5u);
  for (const auto& it : dot.items)
    for (const auto& p : it.p) EXPECT_TRUE(is_zero(p));
}

TEST(Geometry, Translation) {
  Curve c;
  c.move_(pt(1, 2));
  c.cubic(pt(3, 4), pt(5, 6), pt(7, 8));
  // The negative zero is here for the byte comparison below: adding +0 would turn it into +0,
  // which == cannot tell apart.
  c.line(Point{Abs::raw(-0.0), Abs::raw(1e-300)});
  c.close();
  Curve same = c;
  same.translate(Point{});
  ASSERT_EQ(same.items.size(), c.items.size());
  // Bit for bit: a zero offset does not even add -0 + 0.
  EXPECT_EQ(std::memcmp(same.items.data(), c.items.data(), c.items.size() * sizeof(CurveItem)), 0);
  Curve moved = c;
  moved.translate(pt(5, -3));
  // (1, 2) moved by (5, -3) is (6, -1). The cubic's controls move along with its end, or the curve
  // would change shape.
  EXPECT_EQ(moved.items[0].p[0], pt(6, -1));
  EXPECT_EQ(moved.items[1].p[0], pt(8, 1));
  EXPECT_EQ(moved.items[1].p[2], pt(12, 5));
  EXPECT_EQ(moved.items[3], c.items[3]);
  // Copies share their items until one changes; the change leaves the others as they were.
  EXPECT_TRUE(same.items.shares_buffer_with(c.items));
  EXPECT_FALSE(moved.items.shares_buffer_with(c.items));
  EXPECT_EQ(c.items[0].p[0], pt(1, 2));
  // Appending counts as a change too: `grown` gets its own buffer, while `same` still shares with
  // `c`.
  Curve grown = same;
  grown.line(pt(9, 9));
  EXPECT_EQ(grown.items.size(), 5u);
  EXPECT_EQ(same.items.size(), 4u);
  EXPECT_TRUE(same.items.shares_buffer_with(c.items));
}

TEST(Geometry, Boxes) {
  const FixedStroke two = stroke_of(2);
  Curve only_move;
  only_move.move_(pt(10, 10));
  // With y controls of 0, 100, 100 and 0, the height is 300t(1 - t), which peaks at 75 for t =
  // 0.5. Hence a box 75 high rather than 100.
  Curve arch;
  arch.move_(pt(0, 0));
  arch.cubic(pt(0, 100), pt(100, 100), pt(100, 0));
  // A half circle of radius 50 whose first dash covers a quarter of it.
  Curve half;
  // Handle length for a quarter circle of radius 50, about 27.6; two such cubics make the half
  // circle.
  const double k = 0.5522847498 * 50;
  half.move_(pt(0, 50));
  half.cubic(pt(0, 50 - k), pt(50 - k, 0), pt(50, 0));
  half.cubic(pt(50 + k, 0), pt(100, 50 - k), pt(100, 50));
  // The half circle is about 157.1 long, so the dash covers 39.3, an eighth of a full turn. The
  // gap of 1000 outlasts the rest, leaving one dash.
  const FixedStroke quarter_dash =
      stroke_of(2, LineCap::Butt, LineJoin::Miter, {std::numbers::pi * 50 / 4, 1000});
  // The dash ends at 50 - 50 * c45 = 14.64 in both x and y. Half the width, 1, adds c45 = 0.71
  // along each axis there: the outer corner reaches y = 13.94 and the inner one x = 15.35.
  const double c45 = std::cos(std::numbers::pi / 4);
  struct Case {
    std::string name;
    Geometry g;
    std::optional<FixedStroke> stroke;
    Point lo, hi;
  };
  // Strokes here are 2 wide, so they add 1 beyond the path. Butt caps widen the line across only,
  // y from -1 to 1; square caps also lengthen it, x from -1 to 11. Shapes without extent keep a
  // zero box even when stroked.
  const Case cases[] = {
      {"empty curve", Geometry::curve(Curve{}), std::nullopt, pt(0, 0), pt(0, 0)},
      {"empty curve stroked", Geometry::curve(Curve{}), two, pt(0, 0), pt(0, 0)},
      {"a lone move", Geometry::curve(only_move), std::nullopt, pt(0, 0), pt(0, 0)},
      {"a lone move stroked", Geometry::curve(only_move), two, pt(0, 0), pt(0, 0)},
      {"a cubic's extreme, not its controls", Geometry::curve(arch), std::nullopt, pt(0, 0),
       pt(100, 75)},
      {"a line up and right", Geometry::line(pt(30, -40)), std::nullopt, pt(0, -40), pt(30, 0)},
      {"a stroked line with butt caps", Geometry::line(pt(10, 0)), two, pt(0, -1), pt(10, 1)},
      {"a stroked line with square caps", Geometry::line(pt(10, 0)), stroke_of(2, LineCap::Square),
       pt(-1, -1), pt(11, 1)},
      // Joins, miter limits and dashes play no part for a line.
      {"a dashed bevelled line", Geometry::line(pt(10, 0)),
       stroke_of(2, LineCap::Butt, LineJoin::Bevel, {1, 20}), pt(0, -1), pt(10, 1)},
      {"a line to its own origin", Geometry::line(pt(0, 0)), two, pt(0, 0), pt(0, 0)},
      {"a rectangle reaching left, stroked", Geometry::rect(pt(-10, 20)), two, pt(-11, -1),
       pt(1, 21)},
      {"a rectangle reaching left", Geometry::rect(pt(-10, 20)), std::nullopt, pt(-10, 0),
       pt(0, 20)},
      {"a dashed curve covers only its dashes", Geometry::curve(half), quarter_dash,
       pt(-1, 50 - 50 * c45 - c45), pt(50 - 50 * c45 + c45, 50)},
  };
  for (const auto& c : cases) {
    expect_rect(c.g.bbox(c.stroke ? &*c.stroke : nullptr), c.lo, c.hi, 0.05, c.name);
  }
}

TEST(Geometry, ShapeBoxAndOutline) {
  // A stroke 4 wide reaches 2 past the rectangle on each side. Once the stroke is removed, asking
  // for the box with it gives the plain box.
  Shape s{Geometry::rect(pt(10, 10)), std::nullopt, FillRule::NonZero, stroke_of(4)};
  expect_rect(s.bbox(Shape::StrokeBox::Without), pt(0, 0), pt(10, 10), 1e-9, "without");
  expect_rect(s.bbox(Shape::StrokeBox::With), pt(-2, -2), pt(12, 12), 1e-9, "with");
  s.stroke.reset();
  expect_rect(s.bbox(Shape::StrokeBox::With), pt(0, 0), pt(10, 10), 1e-9, "no stroke");

  // The outline's own box is the stroked box.
  Curve c = Curve::ellipse(Size{Abs::pt(40), Abs::pt(20)});
  const FixedStroke round = stroke_of(6, LineCap::Round, LineJoin::Round, {5, 3});
  const Rect box = c.bbox(&round);
  // The outline already has the stroke's width in it, so it is measured without one; passing
  // `round` again would widen it twice.
  const Rect outline = c.stroke_outline(round).bbox(nullptr);
  expect_rect(outline, box.min, box.max, 0.01, "outline");
}

TEST(Geometry, HostileCoordinatesGiveNumbers) {
  Curve c;
  // Opposite infinities in one curve invite inf - inf, which is NaN in plain doubles. The infinite
  // thickness set below adds the same risk when the box is widened.
  c.move_(Point{Abs::inf(), -Abs::inf()});
  c.cubic(Point{Abs::raw(1e300), Abs::zero()}, Point{-Abs::inf(), Abs::inf()}, pt(1, 1));
  c.close();
  FixedStroke wide = stroke_of(1);
  wide.thickness = Abs::inf();
  wide.cap = LineCap::Round;
  const Rect r = c.bbox(&wide);
  // No NaN survives the absolute lengths.
  for (Abs a : {r.min.x, r.min.y, r.max.x, r.max.y}) EXPECT_FALSE(std::isnan(a.to_raw()));
  (void)c.stroke_outline(wide);
  (void)Curve::ellipse(Size{Abs::inf(), -Abs::inf()}).bbox(&wide);
}

}  // namespace
}  // namespace morvane::library
