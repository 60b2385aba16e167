// Arcs as single cubic segments and the geometry of one corner of a rectangle outline:
// its three circles (outer edge, stroke middle, inner edge) and where the diagonal meets
// them. All points are computed in the corner's own frame and rotated into place.

#include <cmath>

#include "morvane/layout/shapes.hpp"

namespace morvane::layout::shapes {

namespace {

double dot(Point a, Point b) { return a.x.to_raw() * b.x.to_raw() + a.y.to_raw() * b.y.to_raw(); }
double cross(Point a, Point b) { return a.x.to_raw() * b.y.to_raw() - a.y.to_raw() * b.x.to_raw(); }
Point scaled(Point p, double f) { return {p.x * f, p.y * f}; }
// The vector divided by its length; the zero vector stays zero.
Point unit(Point p) {
  const double len = std::sqrt(dot(p, p));
  return {p.x / len, p.y / len};
}
// Besides negative input, which rounding can produce when a product should be zero, infinite and
// NaN input also gives 0, so the root itself adds no NaN to the sums that use it.
double sqrt_or_zero(double v) { return v > 0 && std::isfinite(v) ? std::sqrt(v) : 0.0; }

// Appends one cubic and nothing else, so the curve must already stand at start. Both end points
// have to lie at the same distance from center, since q1 is taken from a alone. For a quarter turn
// of radius 1 with a = (-1, 0) and b = (0, -1), q1 and q2 are 1 and the cross product is 1, so k2
// = (1.4142 - 1) * 4/3 = 0.5523 and the first control point lies at (-1, -0.5523) from the center.
void arc(Curve& curve, Point start, Point center, Point end) {
  const Point a = start - center, b = end - center;
  const double q1 = dot(a, a);
  const double q2 = q1 + dot(a, b);
  // A zero cross product (zero radius, or a half turn) gives no number: the products
  // below then count as zero and the segment is straight.
  const double k2 = (sqrt_or_zero(2 * q1 * q2) - q2) * 1.3333333333333333 / cross(a, b);
  const Point c1{center.x + a.x - a.y * k2, center.y + a.y + a.x * k2};
  const Point c2{center.x + b.x + b.y * k2, center.y + b.y - b.x * k2};
  curve.cubic(c1, c2, end);
}

}  // namespace

// The joining line comes first because arc() takes the current point as its start; arc_move()
// opens a new subpath there instead.
void CurveExt::arc_line(Curve& curve, Point start, Point center, Point end) {
  curve.line(start);
  arc(curve, start, center, end);
}

void CurveExt::arc_move(Curve& curve, Point start, Point center, Point end) {
  curve.move_(start);
  arc(curve, start, center, end);
}

// ---- Control points ----

namespace {
// The width a side without a stroke takes over from its stroked neighbour. Widths are half
// thicknesses here, so the test compares the full thickness with the outer radius: a stroke of 4
// (w = 2) is borrowed at radius 10 but not at radius 4.
Abs borrowed(Abs w, Abs radius) { return w * 2 < radius ? w : Abs::zero(); }
}  // namespace

// Computed on first use and kept. The strokes, outer radius and size must be set before any
// accessor runs, because later changes to them would not reach the stored values.
const ControlPoints::Derived& ControlPoints::derived() const {
  if (derived_) return *derived_;
  Derived d;
  d.before = stroke_before ? *stroke_before
                           : (stroke_after ? borrowed(*stroke_after, radius_outer) : Abs::zero());
  d.after = stroke_after ? *stroke_after
                         : (stroke_before ? borrowed(*stroke_before, radius_outer) : Abs::zero());
  // The middle circle gives up the thinner half width and the inner one twice the thicker. With an
  // outer radius of 10 and half widths 2 and 3, the middle radius is 8 and the inner radius 4;
  // both stop at zero.
  d.middle = (radius_outer - d.before.min(d.after)).max(Abs::zero());
  d.inner = (radius_outer - d.before.max(d.after) * 2).max(Abs::zero());
  // A negative width or height flips the direction in which offsets from the corner run, so that
  // they still point into the rectangle.
  d.sx = std::signbit(size.x.to_raw()) ? -1.0 : 1.0;
  d.sy = std::signbit(size.y.to_raw()) ? -1.0 : 1.0;
  return derived_.emplace(d);
}

Abs ControlPoints::before_width() const { return derived().before; }
Abs ControlPoints::after_width() const { return derived().after; }

// In the local frame the origin is the rectangle's corner, the side before the corner lies along y
// and the side after it along x. Going clockwise, arcs thus start at (0, r) and end at (r, 0) at
// each corner. For a 100 by 50 rectangle, the local point (10, 0) at the top right becomes (100,
// 10), on the right side.
Point ControlPoints::rotate(Point p) const {
  const double sx = derived().sx, sy = derived().sy;
  switch (corner) {
    case Corner::TopLeft:
      return {p.x * sx, p.y * sy};
    case Corner::TopRight:
      return {size.x - p.y * sx, p.x * sy};
    case Corner::BottomRight:
      return {size.x - p.x * sx, size.y - p.y * sy};
    case Corner::BottomLeft:
      return {p.y * sx, size.y - p.x * sy};
  }
  return p;
}

Abs ControlPoints::radius() const { return derived().middle; }
Abs ControlPoints::radius_inner() const { return derived().inner; }

Point ControlPoints::outer() const {
  if (outer_) return *outer_;
  return outer_.emplace(rotate({-before_width(), -after_width()}));
}
Point ControlPoints::center_outer() const {
  if (center_outer_) return *center_outer_;
  return center_outer_.emplace(
      rotate({radius_outer - before_width(), radius_outer - after_width()}));
}
Point ControlPoints::outer_arc_start() const {
  return rotate({-before_width(), radius_outer - after_width()});
}
Point ControlPoints::outer_arc_end() const {
  return rotate({radius_outer - before_width(), -after_width()});
}
Point ControlPoints::center() const { return rotate({radius(), radius()}); }
Point ControlPoints::arc_start() const { return rotate({Abs::zero(), radius()}); }
Point ControlPoints::arc_end() const { return rotate({radius(), Abs::zero()}); }
// With an inner radius of zero this is the sharp inner corner itself, which callers use as a plain
// line target.
Point ControlPoints::center_inner() const {
  if (center_inner_) return *center_inner_;
  return center_inner_.emplace(
      rotate({before_width() + radius_inner(), after_width() + radius_inner()}));
}
Point ControlPoints::inner_arc_start() const {
  return rotate({before_width(), after_width() + radius_inner()});
}
Point ControlPoints::inner_arc_end() const {
  return rotate({before_width() + radius_inner(), after_width()});
}

// The point of the middle circle on the way from its center to the outer corner. Neighbouring runs
// that are stroked split the corner's arc here.
Point ControlPoints::mid() const {
  const Point c = center();
  return c + scaled(unit(outer() - c), radius().to_raw());
}

Point ControlPoints::mid_inner() const {
  if (mid_inner_) return *mid_inner_;
  const Point c = center_inner();
  return mid_inner_.emplace(c + scaled(unit(outer() - c), radius_inner().to_raw()));
}

// Follows the ray from the inner center through the outer corner to the outer circle, solving |d *
// t + e| = r for t. With r = 0 the outer center is the corner, so e = -d, the root term vanishes
// and t = 1 gives the corner.
Point ControlPoints::mid_outer() const {
  if (mid_outer_) return *mid_outer_;
  const Point ci = center_inner();
  const Point d = outer() - ci;
  const Point e = ci - center_outer();
  const double r = radius_outer.to_raw();
  const double a = dot(d, d), b = 2 * dot(d, e), c = dot(e, e) - r * r;
  // The larger root is the crossing on the side of the outer corner.
  const double t = (-b + sqrt_or_zero(b * b - 4 * a * c)) / (2 * a);
  return mid_outer_.emplace(ci + scaled(d, t));
}

namespace {

bool solid(const FixedStroke& s) { return !s.dash || s.dash->array.empty(); }

// Decides whether a run of strokes may continue across a corner. Solid sides may differ in
// thickness and cap, since a change of width can be drawn as a filled outline; dashed sides must
// also match in those two.
bool sides_alike(const std::optional<FixedStroke>& before,
                 const std::optional<FixedStroke>& after) {
  if (!before && !after) return true;
  if (!before || !after) return false;
  return before->paint == after->paint && before->dash == after->dash &&
         (solid(*before) || (before->cap == after->cap && before->thickness == after->thickness));
}

}  // namespace

std::array<ControlPoints, 4> corners_control_points(
    Size size, const Corners<RelAbs>& radius, const Sides<std::optional<FixedStroke>>& strokes,
    bool absolute_limit) {
  // Without absolute_limit a negative size gives a negative half, which pulls the radii down with
  // it.
  const Abs half =
      (absolute_limit ? size.x.max(-size.x).min(size.y.max(-size.y)) : size.x.min(size.y)) * 0.5;
  const auto width = [](const std::optional<FixedStroke>& s) -> std::optional<Abs> {
    if (!s) return std::nullopt;
    return s->thickness * 0.5;
  };
  const Sides<std::optional<Abs>> w{width(strokes.left), width(strokes.top), width(strokes.right),
                                    width(strokes.bottom)};
  const auto make = [&](Corner corner, RelAbs r, const std::optional<Abs>& before_w,
                        const std::optional<Abs>& after_w, const std::optional<FixedStroke>& before,
                        const std::optional<FixedStroke>& after) {
    // The outer edge lies half a stroke outside the rectangle, so its radius may exceed half the
    // shorter side by the thinner half width. For 100 by 40 with strokes of 4 the limit is 20 + 2
    // = 22, and a radius of 50% resolves to 0.5 * 44 = 22.
    const Abs limit = half + (before_w && after_w ? before_w->min(*after_w) : Abs::zero());
    const double part = r.rel.v * (limit * 2).to_raw();
    const Abs resolved = (std::isfinite(part) ? Abs::raw(part) : Abs::zero()) + r.abs;
    ControlPoints c;
    c.stroke_after = after_w;
    c.stroke_before = before_w;
    c.radius_outer = resolved.min(limit);
    c.size = size;
    c.same = sides_alike(before, after);
    c.corner = corner;
    return c;
  };
  // The order must follow the values of Corner, because styled_rect() and segment::run() index
  // this array by corner.
  return {
      make(Corner::TopLeft, radius.top_left, w.left, w.top, strokes.left, strokes.top),
      make(Corner::TopRight, radius.top_right, w.top, w.right, strokes.top, strokes.right),
      make(Corner::BottomRight, radius.bottom_right, w.right, w.bottom, strokes.right,
           strokes.bottom),
      make(Corner::BottomLeft, radius.bottom_left, w.bottom, w.left, strokes.bottom, strokes.left)};
}

namespace segment {

// Tells whether a plain stroke along the middle would misdraw the corner: one side is missing, the
// widths differ, or the half width exceeds the middle radius. At half width 2, an outer radius of
// 3 leaves a middle radius of 1 and needs filling, while 4 leaves 2 and does not.
bool fill_corner(const ControlPoints& c) {
  if (c.stroke_after) {
    if (!c.stroke_before) return true;
    if (*c.stroke_before != *c.stroke_after) return true;
    return c.radius() < *c.stroke_after;
  }
  return c.stroke_before.has_value();
}

}  // namespace segment

}  // namespace morvane::layout::shapes

namespace morvane::layout::grid::rowspans {
using library::Abs;

// Takes amount off the end of the list, dropping entries it covers fully and shortening the next
// one. Sizes 5, 3, 2 less 4 become 5, 1. An amount beyond the total empties the list and the rest
// is discarded; zero or a negative amount changes nothing.
void subtract_end_sizes(std::vector<library::Abs>& sizes, library::Abs amount) {
  while (amount > Abs::zero() && !sizes.empty() && sizes.back() <= amount) {
    amount -= sizes.back();
    sizes.pop_back();
  }
  if (amount > Abs::zero() && !sizes.empty()) sizes.back() -= amount;
}

}  // namespace morvane::layout::grid::rowspans
