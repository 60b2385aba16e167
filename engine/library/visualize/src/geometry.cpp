// Curves, geometry and shapes, and their boxes through the curves library.

#include "morvane/library/visualize/geometry.hpp"

#include <bit>
#include <cmath>

#include "morvane/curves/curves.hpp"

namespace morvane::library {

namespace {

using K = CurveItem::Kind;

curves::Vec2 vec(Point p) { return {p.x.to_pt(), p.y.to_pt()}; }
Point point(curves::Vec2 v) { return {Abs::pt(v.x), Abs::pt(v.y)}; }
// The absolute-length constructor turns NaN into zero.
Rect rect_of(const curves::Rect& r) { return {point(r.min), point(r.max)}; }

curves::Path path_of(const Curve& c) {
  curves::Path p;
  // Three points per item is the upper bound, reached only when every item is a cubic.
  p.reserve(c.items.size(), c.items.size() * 3);
  for (const CurveItem& it : c.items) {
    switch (it.kind) {
      case K::Move:
        p.move_to(vec(it.p[0]));
        break;
      case K::Line:
        p.line_to(vec(it.p[0]));
        break;
      case K::Cubic:
        p.cubic_to(vec(it.p[0]), vec(it.p[1]), vec(it.p[2]));
        break;
      case K::Close:
        p.close();
        break;
    }
  }
  return p;
}

curves::Cap cap_of(LineCap c) {
  switch (c) {
    case LineCap::Round:
      return curves::Cap::Round;
    case LineCap::Square:
      return curves::Cap::Square;
    default:
      return curves::Cap::Butt;
  }
}

curves::Join join_of(LineJoin j) {
  switch (j) {
    case LineJoin::Round:
      return curves::Join::Round;
    case LineJoin::Bevel:
      return curves::Join::Bevel;
    default:
      return curves::Join::Miter;
  }
}

// The stroke as the curves library takes it; `dash` holds the pattern in points.
curves::StrokeStyle style_of(const FixedStroke& s, std::vector<double>& dash) {
  curves::StrokeStyle style;
  style.width = s.thickness.to_pt();
  style.join = join_of(s.join);
  style.miter_limit = s.miter_limit.get();
  style.start_cap = style.end_cap = cap_of(s.cap);
  // An empty array leaves the style without dashes, and its phase is ignored. The vector belongs
  // to the caller, so the lengths still exist when the returned style is used.
  if (s.dash && !s.dash->array.empty()) {
    dash.reserve(s.dash->array.size());
    for (Abs a : s.dash->array) dash.push_back(a.to_pt());
    style.dash = dash;
    style.dash_offset = s.dash->phase.to_pt();
  }
  return style;
}

// Negative zero compares equal to zero, so both feed the bits of 0.0. Hashing the raw bits would
// give two equal lengths different hashes.
void feed_abs(utils::StableHasher& h, Abs a) {
  const double v = a.to_raw();
  h.write_u64(std::bit_cast<std::uint64_t>(v == 0 ? 0.0 : v));
}
void feed_point(utils::StableHasher& h, Point p) {
  feed_abs(h, p.x);
  feed_abs(h, p.y);
}

// The presence flag and the element count come before the dash lengths. Without them, the end of
// the array could not be told from the phase and miter limit that follow. The order of the writes
// is part of the hash.
void hash_fixed(utils::StableHasher& h, const FixedStroke& s) {
  s.paint.hash(h);
  feed_abs(h, s.thickness);
  h.write_u8(static_cast<std::uint8_t>(s.cap));
  h.write_u8(static_cast<std::uint8_t>(s.join));
  h.write_usize(s.dash ? 1 : 0);
  if (s.dash) {
    h.write_usize(s.dash->array.size());
    for (Abs a : s.dash->array) feed_abs(h, a);
    feed_abs(h, s.dash->phase);
  }
  // The miter limit is a plain number, wrapped as a length only to get the same treatment of zero.
  feed_abs(h, Abs::raw(s.miter_limit.get()));
}

// std::to_string writes six decimals, so 1.5pt reads 1.500000 and smaller differences do not show.
std::string pt_text(Abs a) { return std::to_string(a.to_pt()); }
std::string point_text(Point p) { return "(" + pt_text(p.x) + ", " + pt_text(p.y) + ")"; }

}  // namespace

// Unused points are set to zero here and in line and close. hash_value feeds all three points of
// each item, so they must hold the same values in equal curves.
void Curve::move_(Point p) { items.push_back(CurveItem{K::Move, {p, {}, {}}}); }
void Curve::line(Point p) { items.push_back(CurveItem{K::Line, {p, {}, {}}}); }
void Curve::cubic(Point c1, Point c2, Point end) {
  items.push_back(CurveItem{K::Cubic, {c1, c2, end}});
}
void Curve::close() { items.push_back(CurveItem{K::Close, {}}); }

// Starts at the origin and goes along x first: a size of (10, 5) visits (0, 0), (10, 0), (10, 5)
// and (0, 5), then closes. A negative size extends to the other side of the origin.
Curve Curve::rect(Size size) {
  Curve c;
  c.move_({Abs::zero(), Abs::zero()});
  c.line({size.x, Abs::zero()});
  c.line({size.x, size.y});
  c.line({Abs::zero(), size.y});
  c.close();
  return c;
}

// Four cubics, one per quarter, with k setting how far the control points lie from the arc ends as
// a fraction of the radius. The helper at adds the radii, so the box starts at the origin: a size
// of (20, 10) begins at (0, 5) and passes (10, 0), (20, 5) and (10, 10).
Curve Curve::ellipse(Size size) {
  const Abs rx = size.x * 0.5, ry = size.y * 0.5;
  constexpr double k = 0.551784;
  const Abs kx = rx * k, ky = ry * k;
  const auto at = [&](Abs dx, Abs dy) { return Point{dx + rx, dy + ry}; };
  const Abs z = Abs::zero();
  Curve c;
  c.move_(at(-rx, z));
  c.cubic(at(-rx, -ky), at(-kx, -ry), at(z, -ry));
  c.cubic(at(kx, -ry), at(rx, -ky), at(rx, z));
  c.cubic(at(rx, ky), at(kx, ry), at(z, ry));
  c.cubic(at(-kx, ry), at(-rx, ky), at(-rx, z));
  return c;
}

void Curve::translate(Point offset) {
  // Returns before make_mut, so mutable access to the items is requested only when something will
  // move.
  if (is_zero(offset) || items.empty()) return;
  for (CurveItem& it : items.make_mut()) {
    // Counts the points this kind of item uses. The unused ones must stay zero, or a moved curve
    // would hash differently from the same curve built in place.
    const int n = it.kind == K::Cubic ? 3 : it.kind == K::Close ? 0 : 1;
    for (int i = 0; i < n; ++i) it.p[i] = it.p[i] + offset;
  }
}

Rect Curve::bbox(const FixedStroke* stroke) const {
  const curves::Path path = path_of(*this);
  if (stroke == nullptr) return rect_of(curves::bounds(path));
  // Declared here, and not inside style_of, so that it lives until stroked_bounds has returned.
  std::vector<double> dash;
  return rect_of(curves::stroked_bounds(path, style_of(*stroke, dash), kStrokeTolerance));
}

Curve Curve::stroke_outline(const FixedStroke& stroke) const {
  std::vector<double> dash;
  const curves::Path out =
      curves::stroke_outline(path_of(*this), style_of(stroke, dash), kStrokeTolerance);
  Curve c;
  c.items.reserve(out.verbs().size());
  const auto pts = out.points();
  // Cursor into the point array shared by all verbs: move and line use one point, a quad two, a
  // cubic three and a close none. Each case must advance it by that number, or every later item
  // reads the wrong points.
  std::size_t i = 0;
  for (const curves::Verb v : out.verbs()) {
    switch (v) {
      case curves::Verb::Move:
        c.move_(point(pts[i++]));
        break;
      case curves::Verb::Line:
        c.line(point(pts[i++]));
        break;
      case curves::Verb::Quad: {
        // Degree elevation: the cubic through the same curve.
        const curves::Vec2 from = i > 0 ? pts[i - 1] : curves::Vec2{};
        const curves::Vec2 q = pts[i], to = pts[i + 1];
        // Each control point lies two thirds of the way from an end to the quad's control point.
        // From (0, 0) through (3, 3) to (6, 0), they are (2, 2) and (4, 2).
        const curves::Vec2 c1{from.x + 2.0 / 3 * (q.x - from.x), from.y + 2.0 / 3 * (q.y - from.y)};
        const curves::Vec2 c2{to.x + 2.0 / 3 * (q.x - to.x), to.y + 2.0 / 3 * (q.y - to.y)};
        c.cubic(point(c1), point(c2), point(to));
        i += 2;
        break;
      }
      case curves::Verb::Cubic:
        c.cubic(point(pts[i]), point(pts[i + 1]), point(pts[i + 2]));
        i += 3;
        break;
      case curves::Verb::Close:
        c.close();
        break;
    }
  }
  return c;
}

Rect Geometry::bbox(const FixedStroke* stroke) const {
  if (const Line* l = std::get_if<Line>(&v)) {
    const Point origin{};
    // The line starts at the origin, and min and max put the corners in order for any direction:
    // an end at (-3, 4) gives the box from (-3, 0) to (0, 4).
    if (stroke == nullptr)
      return {{origin.x.min(l->to.x), origin.y.min(l->to.y)},
              {origin.x.max(l->to.x), origin.y.max(l->to.y)}};
    // A single segment: only the width and the caps matter.
    curves::Path path;
    path.move_to({0, 0});
    path.line_to(vec(l->to));
    // The dash pattern is not passed on, so the box covers the whole line even when its stroke is
    // dashed.
    curves::StrokeStyle style;
    style.width = stroke->thickness.to_pt();
    style.join = curves::Join::Round;
    style.miter_limit = 4;
    style.start_cap = style.end_cap = cap_of(stroke->cap);
    return rect_of(curves::stroked_bounds(path, style, kStrokeTolerance));
  }
  if (const RectSize* r = std::get_if<RectSize>(&v)) {
    const Abs t = stroke != nullptr ? stroke->thickness : Abs::zero();
    // The stroke adds half its thickness on each side, and a negative size extends to the negative
    // side of the origin. For size (-10, 5) and thickness 2, lo is (-11, -1) and the far corner is
    // lo + (12, 7) = (1, 6).
    const Point lo{r->size.x.min(Abs::zero()) - t / 2, r->size.y.min(Abs::zero()) - t / 2};
    const Abs w = r->size.x < Abs::zero() ? -r->size.x : r->size.x;
    const Abs h = r->size.y < Abs::zero() ? -r->size.y : r->size.y;
    return {lo, lo + Point{w + t, h + t}};
  }
  return std::get<Curve>(v).bbox(stroke);
}

Rect Shape::bbox(StrokeBox include) const {
  // A null stroke asks for the bare geometry, which covers both a caller that leaves the stroke
  // out and a shape without one.
  return geometry.bbox(include == StrokeBox::With && stroke ? &*stroke : nullptr);
}

void hash_value(utils::StableHasher& h, const Curve& c) {
  h.write_usize(c.items.size());
  for (const CurveItem& it : c.items) {
    h.write_u8(static_cast<std::uint8_t>(it.kind));
    for (const Point& p : it.p) feed_point(h, p);
  }
}

void hash_value(utils::StableHasher& h, const Shape& s) {
  // The index separates the alternatives: a line to (1, 2) and a rectangle of size (1, 2) feed the
  // same point afterwards and would otherwise hash alike.
  h.write_usize(s.geometry.v.index());
  if (const auto* l = std::get_if<Geometry::Line>(&s.geometry.v)) feed_point(h, l->to);
  if (const auto* r = std::get_if<Geometry::RectSize>(&s.geometry.v)) feed_point(h, r->size);
  if (const auto* c = std::get_if<Curve>(&s.geometry.v)) hash_value(h, *c);
  // The flags for fill and stroke are written even when the part is absent, so a missing one still
  // leaves its mark in the sequence.
  h.write_usize(s.fill ? 1 : 0);
  if (s.fill) s.fill->hash(h);
  h.write_u8(static_cast<std::uint8_t>(s.fill_rule));
  h.write_usize(s.stroke ? 1 : 0);
  if (s.stroke) hash_fixed(h, *s.stroke);
}

std::string debug(const Curve& c) {
  std::string out = "Curve[";
  for (std::size_t i = 0; i < c.items.size(); ++i) {
    const CurveItem& it = c.items[i];
    if (i > 0) out += ", ";
    switch (it.kind) {
      case K::Move:
        out += "move " + point_text(it.p[0]);
        break;
      case K::Line:
        out += "line " + point_text(it.p[0]);
        break;
      case K::Cubic:
        out +=
            "cubic " + point_text(it.p[0]) + " " + point_text(it.p[1]) + " " + point_text(it.p[2]);
        break;
      case K::Close:
        out += "close";
        break;
    }
  }
  return out + "]";
}

// A summary, not a full record: of the stroke only the thickness appears, and the fill rule only
// when it is even-odd. A stroked line reads Shape(line (10.000000, 0.000000), stroke 1.000000pt).
std::string debug(const Shape& s) {
  std::string out = "Shape(";
  if (const auto* l = std::get_if<Geometry::Line>(&s.geometry.v))
    out += "line " + point_text(l->to);
  if (const auto* r = std::get_if<Geometry::RectSize>(&s.geometry.v))
    out += "rect " + point_text(r->size);
  if (const auto* c = std::get_if<Curve>(&s.geometry.v)) out += debug(*c);
  if (s.fill) out += ", fill " + paint_repr(*s.fill);
  if (s.fill_rule == FillRule::EvenOdd) out += ", even-odd";
  if (s.stroke) out += ", stroke " + pt_text(s.stroke->thickness) + "pt";
  return out + ")";
}

}  // namespace morvane::library
