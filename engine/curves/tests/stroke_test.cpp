/*
 * Checks stroked_bounds and stroke_outline against fixed expected boxes and against each other.
 * One shared table holds path, style and box; style_of turns a row into a StrokeStyle, the first
 * test compares the streamed box with the row, and the second compares the outline's own bounds
 * with the streamed box. Two further tests cover a dash that ends partway along a curve and
 * extreme inputs, where finishing is the main demand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "morvane/curves/curves.hpp"

namespace morvane::curves {
namespace {

// The tolerance handed to the stroker, not the one used to compare boxes: each test picks its own,
// often far tighter.
constexpr double kTol = 0.01;

Path line(Vec2 a, Vec2 b) {
  Path p;
  p.move_to(a);
  p.line_to(b);
  return p;
}

// Three lines are drawn and close() supplies the fourth side, so the corner at (x0, y0) is joined
// rather than capped.
Path rect(double x0, double y0, double x1, double y1) {
  Path p;
  p.move_to({x0, y0});
  p.line_to({x1, y0});
  p.line_to({x1, y1});
  p.line_to({x0, y1});
  p.close();
  return p;
}

// Stays open: b gets a join, while a and c get caps.
Path corner(Vec2 a, Vec2 b, Vec2 c) {
  Path p = line(a, b);
  p.line_to(c);
  return p;
}

struct StrokeCase {
  std::string name;
  Path path;
  double width;
  Join join;
  // Compared with the miter's length over the stroke's width. A right angle gives √2, about 1.414,
  // so a limit of 4 keeps the miter and 1.2 bevels it.
  double miter_limit;
  Cap cap;
  std::vector<double> dash;
  double offset;
  Rect box;
};

StrokeStyle style_of(const StrokeCase& c) {
  StrokeStyle s;
  s.width = c.width;
  s.join = c.join;
  s.miter_limit = c.miter_limit;
  // A row has a single cap, used at both ends, so the table never covers differing caps.
  s.start_cap = s.end_cap = c.cap;
  s.dash = c.dash;
  s.dash_offset = c.offset;
  return s;
}

void expect_box(const Rect& got, const Rect& want, double tol, const std::string& name) {
  EXPECT_NEAR(got.min.x, want.min.x, tol) << name;
  EXPECT_NEAR(got.min.y, want.min.y, tol) << name;
  EXPECT_NEAR(got.max.x, want.max.x, tol) << name;
  EXPECT_NEAR(got.max.y, want.max.y, tol) << name;
}

const std::vector<StrokeCase>& cases() {
  const auto M = Join::Miter, R = Join::Round, B = Join::Bevel;
  // Built once and shared by both table tests. In the sharp turn the second leg runs along (-10,
  // 1), whose unit normal is (0.0995, 0.9950): the bevel reaches x = 10.0995, while the miter's
  // tip lies about 20.05 past the corner, at 30.0499. The offset of -1 in a period of 6 starts at
  // 5, inside the gap, so the first dash begins at x = 1.
  static const std::vector<StrokeCase> table = {
      {"butt ends stop at the end points",
       line({0, 0}, {10, 0}),
       2,
       M,
       4,
       Cap::Butt,
       {},
       0,
       {{0, -1}, {10, 1}}},
      {"square ends reach half the width further",
       line({0, 0}, {10, 0}),
       2,
       M,
       4,
       Cap::Square,
       {},
       0,
       {{-1, -1}, {11, 1}}},
      {"round ends too", line({0, 0}, {10, 0}), 2, R, 4, Cap::Round, {}, 0, {{-1, -1}, {11, 1}}},
      {"a diagonal's butt ends tilt",
       line({0, 0}, {10, 10}),
       2,
       M,
       4,
       Cap::Butt,
       {},
       0,
       {{-0.7071068, -0.7071068}, {10.7071068, 10.7071068}}},
      {"a closed rectangle has mitred corners and no caps",
       rect(-10, 0, 0, 20),
       2,
       M,
       4,
       Cap::Round,
       {},
       0,
       {{-11, -1}, {1, 21}}},
      {"bevelled corners cut the box's corners but not its sides",
       rect(0, 0, 10, 10),
       2,
       B,
       4,
       Cap::Butt,
       {},
       0,
       {{-1, -1}, {11, 11}}},
      // A turn by 90° has a miter √2 widths long, within a limit of 4.
      {"a right-angle miter",
       corner({0, 0}, {10, 0}, {10, 10}),
       2,
       M,
       4,
       Cap::Butt,
       {},
       0,
       {{0, -1}, {11, 10}}},
      {"bevelling a right angle leaves its box",
       corner({0, 0}, {10, 0}, {10, 10}),
       2,
       M,
       1.2,
       Cap::Butt,
       {},
       0,
       {{0, -1}, {11, 10}}},
      {"a round join reaches half the width around the corner",
       corner({0, 0}, {10, 0}, {10, 10}),
       2,
       R,
       4,
       Cap::Butt,
       {},
       0,
       {{0, -1}, {11, 10}}},
      // A hairpin: the miter would be ~20 widths long, so a limit of 4 bevels it.
      {"a sharp turn is bevelled",
       corner({0, 0}, {10, 0}, {0, 1}),
       2,
       M,
       4,
       Cap::Butt,
       {},
       0,
       {{-0.0995037, -1}, {10.0995037, 1.9950372}}},
      {"within a limit of 100 the same turn is mitred",
       corner({0, 0}, {10, 0}, {0, 1}),
       2,
       M,
       100,
       Cap::Butt,
       {},
       0,
       {{-0.0995037, -1}, {30.0498756, 1.9950372}}},
      {"dashes: the gap at the end widens nothing",
       line({0, 0}, {10, 0}),
       2,
       M,
       4,
       Cap::Butt,
       {3, 3},
       0,
       {{0, -1}, {9, 1}}},
      {"dashes: the offset moves into the pattern",
       line({0, 0}, {10, 0}),
       2,
       M,
       4,
       Cap::Butt,
       {3, 3},
       3,
       {{3, -1}, {10, 1}}},
      {"dashes: an odd array runs twice",
       line({0, 0}, {7, 0}),
       2,
       M,
       4,
       Cap::Butt,
       {2},
       0,
       {{0, -1}, {6, 1}}},
      {"dashes: a negative offset counts back from the period",
       line({0, 0}, {10, 0}),
       2,
       M,
       4,
       Cap::Butt,
       {3, 3},
       -1,
       {{1, -1}, {10, 1}}},
      {"dashes: only the first dash of a long gap",
       line({0, 0}, {10, 0}),
       2,
       M,
       4,
       Cap::Square,
       {2, 100},
       0,
       {{-1, -1}, {3, 1}}},
      {"dashes: an all-zero pattern strokes solid",
       line({0, 0}, {10, 0}),
       2,
       M,
       4,
       Cap::Butt,
       {0, 0},
       0,
       {{0, -1}, {10, 1}}},
      {"width zero is the path itself",
       line({0, 0}, {10, 5}),
       0,
       M,
       4,
       Cap::Square,
       {},
       0,
       {{0, 0}, {10, 5}}},
  };
  return table;
}

// Rows must match within 1e-6 although the stroker is given 0.01, so round caps and joins must
// reach their extremes exactly, not just within the tolerance.
TEST(Stroke, BoxesOfStrokedPaths) {
  for (const auto& c : cases())
    expect_box(stroked_bounds(c.path, style_of(c), kTol), c.box, 1e-6, c.name);
}

// The outline path holds what the streamed box saw: round parts as cubic arcs within
// the tolerance.
TEST(Stroke, OutlineBoxMatchesStreamedBox) {
  for (const auto& c : cases()) {
    const Path outline = stroke_outline(c.path, style_of(c), kTol);
    // Looser than the table's 1e-6 because arcs in the outline are approximated, yet still ten
    // times tighter than kTol.
    expect_box(bounds(outline), stroked_bounds(c.path, style_of(c), kTol), 1e-3, c.name);
  }
}

TEST(Stroke, DashedCurveBoxCoversOnlyTheDashes) {
  // A half circle of radius 50 from (0, 50) over the top to (100, 50); a first dash of
  // a quarter of its length covers the left part only.
  Path p;
  // The control distance that makes a cubic follow a quarter circle of radius 50, about 27.6.
  const double k = 0.5522847498 * 50;
  p.move_to({0, 50});
  p.cubic_to({0, 50 - k}, {50 - k, 0}, {50, 0});
  p.cubic_to({50 + k, 0}, {100, 50 - k}, {100, 50});
  const double quarter = std::numbers::pi * 50 / 4;
  // The half circle is about 157.1 long and the dash 39.3. The gap of 1000 outlasts the rest, so
  // no second dash can widen the box.
  const std::vector<double> dash = {quarter, 1000};
  StrokeStyle s;
  s.width = 2;
  s.dash = dash;
  const Rect r = stroked_bounds(p, s, kTol);
  // The dash ends at 45° on the circle: x = 50 − 50·cos 45°, its butt end tilted.
  const double c45 = std::cos(std::numbers::pi / 4);
  // At the start the path runs vertically, so the width spreads in x to -1 while the butt end
  // stays at y = 50. At the dash's end, near (14.64, 14.64), the inner edge gives max x of about
  // 15.35 and the outer edge min y of about 13.94. The 0.05 leaves room for curve and dash length
  // approximation.
  EXPECT_NEAR(r.min.x, -1, 0.05);
  EXPECT_NEAR(r.max.x, 50 - 50 * c45 + c45, 0.05);
  EXPECT_NEAR(r.min.y, 50 - 50 * c45 - c45, 0.05);
  EXPECT_NEAR(r.max.y, 50, 0.05);
}

// The first two calls have no expected result; they pass by returning.
TEST(Stroke, HostileInputsEnd) {
  // Infinite and huge coordinates, a huge width, a pattern far finer than the path.
  Path p;
  p.move_to({0, 0});
  p.cubic_to({1e300, -1e300}, {HUGE_VAL, 5}, {1, 1});
  p.line_to({-HUGE_VAL, 0});
  p.close();
  StrokeStyle s;
  s.width = 1e300;
  s.join = Join::Round;
  s.start_cap = s.end_cap = Cap::Round;
  (void)stroked_bounds(p, s, kTol);
  (void)stroke_outline(p, s, kTol);
  // The period of 2e-9 fits 5e14 times into the line of 1e6, so walking the dashes one by one
  // would not end in useful time.
  const std::vector<double> fine = {1e-9, 1e-9};
  s.width = 1;
  s.dash = fine;
  const Rect r = stroked_bounds(line({0, 0}, {1e6, 0}), s, kTol);
  // Deliberately weak: it rules out NaN and a negative maximum without fixing how much of so fine
  // a pattern is followed.
  EXPECT_GE(r.max.x, 0);
  // With an infinite limit, the limit itself can't be what bevels the reversal below.
  s.miter_limit = HUGE_VAL;
  s.join = Join::Miter;
  s.dash = {};
  // A full reversal has no finite miter: it is bevelled.
  const Rect back = stroked_bounds(corner({0, 0}, {10, 0}, {0, 0}), s, kTol);
  // The bevel joins (10, -1) and (10, 1), adding nothing in x. The caps are still round from the
  // setup above, but they sit at x = 0 and don't affect this side.
  EXPECT_NEAR(back.max.x, 10, 1e-9);
}

}  // namespace
}  // namespace morvane::curves
