// Rectangles with rounded corners and per-side strokes: the fill along the strokes'
// middle, runs of alike sides stroked along their centre line or, where a corner cannot
// be stroked cleanly, outlined exactly and filled; and the clipping outline inside the
// strokes.

#include <cmath>

#include "morvane/layout/inset.hpp"
#include "morvane/layout/shapes.hpp"

namespace morvane::layout::shapes {

using library::LineCap;

namespace {

constexpr std::size_t index(Corner c) { return static_cast<std::size_t>(c); }
// Relies on the corners being numbered clockwise from 0 to 3.
Corner next(Corner c) { return static_cast<Corner>((index(c) + 1) % 4); }
// Adds 3 instead of subtracting 1 because the index is unsigned: from 0 this gives 3.
Corner prev(Corner c) { return static_cast<Corner>((index(c) + 3) % 4); }

// The side after the corner, walking clockwise (top-left: top) and the one before it.
const std::optional<FixedStroke>& after_side(const Sides<std::optional<FixedStroke>>& s, Corner c) {
  switch (c) {
    case Corner::TopLeft:
      return s.top;
    case Corner::TopRight:
      return s.right;
    case Corner::BottomRight:
      return s.bottom;
    case Corner::BottomLeft:
      return s.left;
  }
  return s.top;
}
// The side before a corner is the one after its predecessor, so the top left yields the left side.
// The reference points into the caller's sides.
const std::optional<FixedStroke>& before_side(const Sides<std::optional<FixedStroke>>& s,
                                              Corner c) {
  return after_side(s, prev(c));
}

bool solid(const FixedStroke& s) { return !s.dash || s.dash->array.empty(); }

double dot(Point a, Point b) { return a.x.to_raw() * b.x.to_raw() + a.y.to_raw() * b.y.to_raw(); }
Point unit(Point p) {
  const double len = std::sqrt(dot(p, p));
  return {p.x / len, p.y / len};
}
Point scaled(Point p, Abs f) { return {p.x * f.to_raw(), p.y * f.to_raw()}; }

// A round cap from `from` to `to`: half a turn around a centre moved back by one raw
// unit, so that the arc has a direction.
void round_cap(Curve& path, Point from, Point to, Point n) {
  const Point center{(from.x + to.x) * 0.5 - n.x, (from.y + to.y) * 0.5 - n.y};
  const Point u = from - center, v = to - center;
  const double q1 = dot(u, u);
  const double q2 = q1 + dot(u, v);
  const double s = 2 * q1 * q2;
  const double root = s > 0 && std::isfinite(s) ? std::sqrt(s) : 0.0;
  const double k = 1.3333333333333333 * (root - q2) /
                   (u.x.to_raw() * v.y.to_raw() - u.y.to_raw() * v.x.to_raw());
  path.cubic({center.x + u.x - u.y * k, center.y + u.y + u.x * k},
             {center.x + v.x + v.y * k, center.y + v.y - v.x * k}, to);
}

// The cap of a filled run's start, from the inner to the outer mid point; true when it
// already ended at the outer one.
bool start_cap(Curve& path, const ControlPoints& c, LineCap cap) {
  // A stroke on the side before means that the run meets another one here, so there is no free end
  // to cap.
  if (cap == LineCap::Butt || c.stroke_before) return false;
  // A rounded corner takes a cap only if the full thickness is smaller than the outer radius; a
  // sharp corner takes one at any thickness.
  const bool fits = c.stroke_after && *c.stroke_after * 2 < c.radius_outer;
  if (!fits && !c.radius_outer.is_zero()) return false;
  const Point inner = c.mid_inner(), outer = c.mid_outer();
  const Point d = outer - inner;
  // The inner to outer direction turned a quarter, away from the run. On a sharp top left corner
  // with a top stroke of 4, inner is (0, 2) and outer (0, -2), so n is (-1, 0), and a square cap
  // passes through (-2, 2) and (-2, -2).
  const Point n = unit({d.y, -d.x});
  const Abs w = c.stroke_after.value_or(Abs::zero());
  if (cap == LineCap::Square) {
    path.line(inner + scaled(n, w));
    path.line(outer + scaled(n, w));
    // The path stands at the cap's far corner, so the caller still has to draw the line to the
    // outer mid point.
    return false;
  }
  round_cap(path, inner, outer, scaled(n, Abs::raw(1)));
  return true;
}

// The cap of a filled run's end, from the outer to the inner mid point.
bool end_cap(Curve& path, const ControlPoints& c, LineCap cap) {
  if (cap == LineCap::Butt || c.stroke_after) return false;
  const bool fits = c.stroke_before && *c.stroke_before * 2 < c.radius_outer;
  if (!fits && !c.radius_outer.is_zero()) return false;
  const Point inner = c.mid_inner(), outer = c.mid_outer();
  // Reversed against start_cap(), as the outline crosses the stroke from outside to inside here; n
  // then again points out of the run.
  const Point d = inner - outer;
  const Point n = unit({d.y, -d.x});
  const Abs w = c.stroke_before.value_or(Abs::zero());
  if (cap == LineCap::Square) {
    path.line(outer + scaled(n, w));
    path.line(inner + scaled(n, w));
    return false;
  }
  round_cap(path, outer, inner, scaled(n, Abs::raw(1)));
  return true;
}

// The corners strictly between `from` and `to`, clockwise (all three others when equal).
std::vector<Corner> between(Corner from, Corner to) {
  std::vector<Corner> out;
  for (Corner c = next(from); c != to; c = next(c)) out.push_back(c);
  if (from == to) out.clear();
  if (from == to)
    for (Corner c = next(from); c != from; c = next(c)) out.push_back(c);
  return out;
}

}  // namespace

namespace segment {

// Draws the sides from start clockwise to end; equal corners mean the whole way round. The flag is
// true for a filled outline and false for a stroked centre line, and styled_rect() orders the
// shapes by it.
std::pair<Shape, bool> run(Corner start, Corner end, LineCap start_cap_kind, LineCap end_cap_kind,
                           const std::array<ControlPoints, 4>& corners, const FixedStroke& stroke) {
  const ControlPoints& s = corners[index(start)];
  const ControlPoints& e = corners[index(end)];
  const std::vector<Corner> mid = between(start, end);
  bool needs_fill = fill_corner(s) || fill_corner(e);
  for (Corner c : mid) needs_fill = needs_fill || fill_corner(corners[index(c)]);
  Curve path;
  path.items.reserve(16);
  const bool once_around = start == end;

  // Dashed strokes take the centre line even where a corner asks for filling, since an outline
  // would lose the dashes.
  if (solid(stroke) && needs_fill) {
    if (once_around) {
      // Opens a ring with a seam across the stroke. The outer edge is then walked clockwise and
      // the inner edge back the other way, so their windings cancel inside and the non-zero rule
      // leaves the middle empty.
      path.move_(s.inner_arc_end());
      path.line(s.outer_arc_end());
    } else {
      if (s.radius_inner() > Abs::zero()) {
        // The inner arc is walked backwards, from the straight side to the diagonal, where the run
        // gives way to its neighbour.
        CurveExt::arc_move(path, s.inner_arc_end(), s.center_inner(), s.mid_inner());
      } else {
        path.move_(s.inner_arc_end());
      }
      if (!start_cap(path, s, start_cap_kind)) path.line(s.mid_outer());
      if (s.radius_outer > Abs::zero())
        CurveExt::arc_line(path, s.mid_outer(), s.center_outer(), s.outer_arc_end());
    }
    for (Corner c : mid) {
      const ControlPoints& p = corners[index(c)];
      if (p.radius_outer > Abs::zero()) {
        CurveExt::arc_line(path, p.outer_arc_start(), p.center_outer(), p.outer_arc_end());
      } else {
        path.line(p.outer());
      }
    }
    if (once_around) {
      if (e.radius_outer > Abs::zero()) {
        CurveExt::arc_line(path, e.outer_arc_start(), e.center_outer(), e.outer_arc_end());
      } else {
        path.line(e.outer());
        path.line(e.outer_arc_end());
      }
      if (e.radius_inner() > Abs::zero()) {
        CurveExt::arc_line(path, e.inner_arc_end(), e.center_inner(), e.inner_arc_start());
      } else {
        path.line(e.center_inner());
      }
    } else {
      if (e.radius_outer > Abs::zero()) {
        CurveExt::arc_line(path, e.outer_arc_start(), e.center_outer(), e.mid_outer());
      } else {
        path.line(e.outer());
      }
      if (!end_cap(path, e, end_cap_kind)) path.line(e.mid_inner());
      if (e.radius_inner() > Abs::zero())
        CurveExt::arc_line(path, e.mid_inner(), e.center_inner(), e.inner_arc_start());
    }
    // The inner edge leads back towards the start, so the corners come in reverse order and their
    // arcs run from end to start. Forward order would make the outline cross itself.
    for (auto it = mid.rbegin(); it != mid.rend(); ++it) {
      const ControlPoints& p = corners[index(*it)];
      if (p.radius_inner() > Abs::zero()) {
        CurveExt::arc_line(path, p.inner_arc_end(), p.center_inner(), p.inner_arc_start());
      } else {
        path.line(p.center_inner());
      }
    }
    path.close();
    // The stroke's paint becomes the fill, because the outline already contains the thickness.
    Shape shape{library::Geometry::curve(std::move(path)), stroke.paint, library::FillRule::NonZero,
                std::nullopt};
    return {std::move(shape), true};
  }

  // A partial run begins at the middle of the corner's arc and leaves the other half to the
  // preceding run; a full round begins where the arc ends.
  if (!once_around && s.radius() > Abs::zero()) {
    CurveExt::arc_move(path, s.mid(), s.center(), s.arc_end());
  } else {
    path.move_(s.arc_end());
  }
  for (Corner c : mid) {
    const ControlPoints& p = corners[index(c)];
    if (p.radius() > Abs::zero()) {
      CurveExt::arc_line(path, p.arc_start(), p.center(), p.arc_end());
    } else {
      path.line(p.arc_end());
    }
  }
  if (e.radius() > Abs::zero()) {
    // A full round draws this corner's whole arc and so returns to its first point.
    CurveExt::arc_line(path, e.arc_start(), e.center(), once_around ? e.arc_end() : e.mid());
  } else {
    path.line(e.arc_start());
  }
  Shape shape{library::Geometry::curve(std::move(path)), std::nullopt, library::FillRule::NonZero,
              stroke};
  return {std::move(shape), false};
}

}  // namespace segment

std::vector<Shape> styled_rect(Size size, const Corners<RelAbs>& radius,
                               const std::optional<Paint>& fill,
                               const Sides<std::optional<FixedStroke>>& strokes) {
  const bool square = radius.top_left.is_zero() && radius.top_right.is_zero() &&
                      radius.bottom_right.is_zero() && radius.bottom_left.is_zero();
  // Only here can fill and stroke share one plain rectangle. Square corners with differing sides
  // still need the corner geometry below.
  if (strokes.is_uniform() && square) {
    return {Shape{library::Geometry::rect(size), fill, library::FillRule::NonZero, strokes.top}};
  }
  const auto corners = corners_control_points(size, radius, strokes, true);
  std::vector<Shape> out;
  out.reserve(5);
  // Position for the next centre-line stroke: behind the fill and earlier strokes of that kind,
  // ahead of the filled outlines.
  std::size_t insert_at = 0;

  if (fill) {
    Curve path;
    // At most two items for each of the four corners, plus the close.
    path.items.reserve(9);
    for (std::size_t i = 0; i < 4; ++i) {
      const ControlPoints& c = corners[i];
      if (c.radius() > Abs::zero()) {
        if (i == 0) {
          CurveExt::arc_move(path, c.arc_start(), c.center(), c.arc_end());
        } else {
          CurveExt::arc_line(path, c.arc_start(), c.center(), c.arc_end());
        }
      } else if (i == 0) {
        path.move_(c.center());
      } else {
        path.line(c.center());
      }
    }
    path.close();
    out.push_back(Shape{library::Geometry::curve(std::move(path)), fill, library::FillRule::NonZero,
                        std::nullopt});
    insert_at = 1;
  }

  std::optional<Corner> first;
  // Runs break where the sides around a corner differ, and the walk below has to begin at such a
  // break or the first run would be cut in two.
  for (std::size_t i = 0; i < 4 && !first; ++i)
    if (!corners[i].same) first = static_cast<Corner>(i);

  // With no break the top side stands for the others: it shares their paint and dash, and
  // differing solid widths are read from the corners.
  if (!first) {
    if (strokes.top) {
      out.push_back(segment::run(Corner::TopLeft, Corner::TopLeft, strokes.top->cap,
                                 strokes.top->cap, corners, *strokes.top)
                        .first);
    }
    return out;
  }

  Corner last = *first;
  Corner current = *first;
  // The fourth step returns to the first break and so finishes the last run. If only the top
  // differs, the breaks are top left and top right: the first run is the top, the second goes from
  // the top right through right, bottom and left.
  for (int step = 0; step < 4; ++step) {
    current = next(current);
    if (corners[index(current)].same) continue;
    const Corner start = last, end = current;
    // Must move on before the missing-stroke check, so that an empty run is skipped without being
    // merged into the next one.
    last = current;
    const std::optional<FixedStroke>& stroke = after_side(strokes, start);
    if (!stroke) continue;
    // Solid sides of one run may have different caps, so the end cap comes from the run's last
    // side.
    const std::optional<FixedStroke>& closing = before_side(strokes, end);
    const LineCap end_cap = closing ? closing->cap : stroke->cap;
    auto [shape, on_top] = segment::run(start, end, stroke->cap, end_cap, corners, *stroke);
    if (on_top) {
      out.push_back(std::move(shape));
    } else {
      // With a fill, an outlined run A, a stroked run B and an outlined run C end up as fill, B,
      // A, C, so the outlines cover the strokes at shared corners.
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(insert_at), std::move(shape));
      ++insert_at;
    }
  }
  return out;
}

Curve clip_rect(Size size, const Corners<RelAbs>& radius,
                const Sides<std::optional<FixedStroke>>& strokes, const Sides<RelAbs>& outset) {
  const Sides<Abs> out = finite_sides(outset, size);
  const Size grown{size.x + out.left + out.right, size.y + out.top + out.bottom};
  // The outset widens the box before the radii are limited, so percentages refer to the grown
  // size. The corners then follow the strokes' inner edge.
  const auto corners = corners_control_points(grown, radius, strokes, false);
  Curve path;
  for (std::size_t i = 0; i < 4; ++i) {
    const ControlPoints& c = corners[i];
    if (c.radius_inner() > Abs::zero()) {
      if (i == 0) {
        CurveExt::arc_move(path, c.inner_arc_start(), c.center_inner(), c.inner_arc_end());
      } else {
        CurveExt::arc_line(path, c.inner_arc_start(), c.center_inner(), c.inner_arc_end());
      }
    } else if (i == 0) {
      path.move_(c.center_inner());
    } else {
      path.line(c.center_inner());
    }
  }
  path.close();
  // The corners were computed from a zero origin, so the path is shifted back. A box of 100 with
  // an outset of 5 on both sides spans 0 to 110 before this and -5 to 105 after it, leaving
  // strokes aside.
  path.translate({-out.left, -out.top});
  return path;
}

}  // namespace morvane::layout::shapes
