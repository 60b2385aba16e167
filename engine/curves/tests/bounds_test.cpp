/*
 * Checks bounds() on unstroked paths against fixed expected boxes. A table pairs each path, built
 * from verbs and points by path_of, with the box it should give, and one loop feeds the results to
 * expect_box. A separate test passes infinite control points, where returning matters more than
 * the numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "morvane/curves/curves.hpp"

namespace morvane::curves {
namespace {

struct BoxCase {
  std::string name;
  Path path;
  Rect box;
};

// The points are read by index with no size check, so a Move or Line entry needs one point, a Quad
// two (control, end) and a Cubic three. Close takes an empty list.
Path path_of(std::initializer_list<std::pair<Verb, std::vector<Vec2>>> items) {
  Path p;
  for (const auto& [verb, pts] : items) {
    switch (verb) {
      case Verb::Move:
        p.move_to(pts[0]);
        break;
      case Verb::Line:
        p.line_to(pts[0]);
        break;
      case Verb::Quad:
        p.quad_to(pts[0], pts[1]);
        break;
      case Verb::Cubic:
        p.cubic_to(pts[0], pts[1], pts[2]);
        break;
      case Verb::Close:
        p.close();
        break;
    }
  }
  return p;
}

// The four checks don't stop the test, so a wrong box reports each side that is off, with the
// case's name.
void expect_box(const Rect& got, const Rect& want, double tol, const std::string& name) {
  EXPECT_NEAR(got.min.x, want.min.x, tol) << name;
  EXPECT_NEAR(got.min.y, want.min.y, tol) << name;
  EXPECT_NEAR(got.max.x, want.max.x, tol) << name;
  EXPECT_NEAR(got.max.y, want.max.y, tol) << name;
}

TEST(Bounds, TightBoxesOfSegments) {
  using V = Verb;
  // The curved boxes follow from the polynomials. The cubic arch has y = 300t(1 - t), which peaks
  // at 75 for t = 0.5. The s-curve has x = 300t(1 - t)(1 - 2t), with extremes of ±28.867513 near t
  // = 0.211 and 0.789.
  const std::vector<BoxCase> cases = {
      {"empty", Path{}, {}},
      {"only moves", path_of({{V::Move, {{10, 10}}}, {V::Move, {{20, 5}}}}), {}},
      {"a move and a close draw nothing", path_of({{V::Move, {{10, 10}}}, {V::Close, {}}}), {}},
      // The extreme point bounds a cubic, not its control points (which reach y = 100).
      {"cubic arch",
       path_of({{V::Move, {{0, 0}}}, {V::Cubic, {{0, 100}, {100, 100}, {100, 0}}}}),
       {{0, 0}, {100, 75}}},
      {"quadratic arch",
       path_of({{V::Move, {{0, 0}}}, {V::Quad, {{50, 100}, {100, 0}}}}),
       {{0, 0}, {100, 50}}},
      {"line to the upper right",
       path_of({{V::Move, {{0, 0}}}, {V::Line, {{30, -40}}}}),
       {{0, -40}, {30, 0}}},
      {"a segment without a move starts at the origin",
       path_of({{V::Line, {{5, 5}}}}),
       {{0, 0}, {5, 5}}},
      // An S-curve has an extreme on each side of its chord in x.
      {"s-curve",
       path_of({{V::Move, {{0, 0}}}, {V::Cubic, {{100, 0}, {-100, 100}, {0, 100}}}}),
       {{-28.867513, 0}, {28.867513, 100}}},
      {"after a close, drawing goes on from the subpath's start",
       path_of(
           {{V::Move, {{10, 10}}}, {V::Line, {{20, 10}}}, {V::Close, {}}, {V::Line, {{10, -5}}}}),
       {{10, -5}, {20, 10}}},
  };
  for (const auto& c : cases) expect_box(bounds(c.path), c.box, 1e-6, c.name);
}

TEST(Bounds, InfinitiesGiveResultsNotHangs) {
  Path p;
  p.move_to({0, 0});
  p.cubic_to({HUGE_VAL, 0}, {-HUGE_VAL, 1}, {1, 1});
  const Rect r = bounds(p);
  // Infinite controls of opposite sign can turn sums into NaN, so either result passes. A finite
  // maximum must still reach the end point's x of 1.
  EXPECT_TRUE(std::isinf(r.max.x) || std::isnan(r.max.x) || r.max.x >= 1);
}

}  // namespace
}  // namespace morvane::curves
