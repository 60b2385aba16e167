// The open and free-form shapes of the paged target: lines, polygons and curves. Points
// resolve against the region; the frame reaches from the origin to the largest
// coordinates, and what lies at negative coordinates is drawn outside it.

#include <cmath>

#include "../flow/flow_internal.hpp"
#include "morvane/curves/curves.hpp"
#include "morvane/layout/shapes.hpp"
#include "morvane/library/generated/shapes.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout::shapes {

using library::Axes;
using library::FrameItem;
using library::Rel;
using library::ShapeItem;
using library::Smart;
using library::Stroke;
using library::StyleChain;

namespace {

// Relative parts count against the region's width in x and its height in y, so 50% can mean two
// different lengths in one point.
Point resolve_point(const Axes<Rel>& p, Size region, const StyleChain& styles) {
  return Point{relative_to(resolve_rel(p.x, styles), region.x),
               relative_to(resolve_rel(p.y, styles), region.y)};
}

FixedStroke fixed(const Stroke& s, const StyleChain& styles) {
  return library::unwrap_or_default(library::resolve(s, [&] { return text_size(styles); }));
}

// Auto strokes outline only what is not filled.
std::optional<FixedStroke> closed_stroke(const Smart<std::optional<Stroke>>& s,
                                         const std::optional<Paint>& fill,
                                         const StyleChain& styles) {
  if (s.is_auto()) {
    if (fill) return std::nullopt;
    return library::default_fixed_stroke();
  }
  // A custom value that is empty is an explicit request for no stroke, unlike auto, which depends
  // on the fill.
  if (!s.custom_value()) return std::nullopt;
  return fixed(*s.custom_value(), styles);
}

library::Diagnostics failure(library::Span span, const char* message) {
  return library::Diagnostics(
      {library::SourceDiagnostic::error(span, library::SharedString(message))});
}

// The weights need not lie between 0 and 1; smooth quadratic segments use 1.5 and -0.5 to
// extrapolate beyond the first point.
Point mid_mix(Point a, double fa, Point b, double fb) {
  return Point{a.x * fa + b.x * fb, a.y * fa + b.y * fb};
}

// Builds one curve from its components, tracking the largest coordinates and the
// points that smooth continuations and closes reflect.
class CurveBuilder {
 public:
  CurveBuilder(Size region, const StyleChain& styles) : region_(region), styles_(styles) {}

  // Components must arrive in drawing order, since each one reads the current point, the mirrored
  // control point and the pending move left by those before it.
  SourceResult<void> apply(const library::CurveComponent& c) {
    using Kind = library::CurveComponent::Kind;
    switch (c.kind) {
      case Kind::Move: {
        const auto& e = c.elem.elem_data<library::CurveMove>();
        const Point p = point(e.start, e.get_relative(styles_));
        grow(p);
        // All four points restart here, so a smooth segment right after a move has no earlier
        // direction to continue and its control point falls on the start.
        start_ = closing_ = current_ = mirror_ = p;
        open_ = true;
        // The move is held back until a segment follows. Several moves in a row therefore leave
        // just the last one in the curve, and a curve of moves alone stays without items, though
        // its points still count towards the size.
        move_pending_ = true;
        break;
      }
      case Kind::Line: {
        const auto& e = c.elem.elem_data<library::CurveLine>();
        const Point p = point(e.end, e.get_relative(styles_));
        if (move_pending_) {
          curve_.move_(start_);
          open_ = true;
          move_pending_ = false;
          // A subpath that opens with a line offers no control point to reflect, so a smooth close
          // arrives with its second control point on the start.
          closing_ = start_;
        }
        curve_.line(p);
        grow(p);
        current_ = mirror_ = p;
        break;
      }
      case Kind::Quad: {
        const auto& e = c.elem.elem_data<library::CurveQuad>();
        const bool rel = e.get_relative(styles_);
        const Point end = point(e.end, rel);
        Point q;
        if (e.control.is_auto()) {
          // mirror_ reflects the cubic control point, which lies two thirds of the way to the
          // quadratic one; stretching it by 1.5 recovers the reflected quadratic control. With a
          // previous control at 4 and the current point at 10, the cubic control was 6 and mirror_
          // is 14, so this gives 21 - 5 = 16, which is 10 reflected from 4.
          q = mid_mix(mirror_, 1.5, current_, -0.5);
        } else if (!e.control.custom_value()) {
          // No control point: the end takes its place, and the segment runs straight.
          q = end;
        } else {
          q = point(*e.control.custom_value(), rel);
        }
        // A quadratic segment equals the cubic whose control points lie two thirds of the way from
        // either end to the quadratic control, so the shape is kept exactly.
        cubic(Point{(current_.x + 2 * q.x) / 3, (current_.y + 2 * q.y) / 3},
              Point{(2 * q.x + end.x) / 3, (2 * q.y + end.y) / 3}, end);
        break;
      }
      case Kind::Cubic: {
        const auto& e = c.elem.elem_data<library::CurveCubic>();
        const bool rel = e.get_relative(styles_);
        const Point end = point(e.end, rel);
        // An absent start control means the current point, while auto continues the previous
        // segment smoothly through mirror_.
        Point c1 = current_;
        if (e.control_start) {
          c1 = e.control_start->is_auto() ? mirror_ : point(e.control_start->custom_value(), rel);
        }
        const Point c2 = e.control_end ? point(*e.control_end, rel) : end;
        cubic(c1, c2, end);
        break;
      }
      case Kind::Close: {
        const auto& e = c.elem.elem_data<library::CurveClose>();
        // Nothing is emitted unless a segment has been drawn since the last move or close, so a
        // repeated close has no effect.
        if (open_ && !move_pending_) {
          // The closing segment leaves along the last direction and enters the start along the
          // first one. It has to be added before close(), which would otherwise join the ends with
          // a straight line.
          if (e.get_mode(styles_) == library::CloseMode::Smooth) cubic(mirror_, closing_, start_);
          curve_.close();
          current_ = mirror_ = start_;
        }
        open_ = false;
        // Drawing may go on without a new move: the next segment then opens a fresh subpath at the
        // same start point.
        move_pending_ = true;
        break;
      }
    }
    return {};
  }

  // Shared by quadratic, cubic and smooth closing segments. Expects absolute points and reads
  // current_ as the segment's start, so current_ may change only after the bounds are taken.
  void cubic(Point c1, Point c2, Point end) {
    if (move_pending_) {
      curve_.move_(start_);
      open_ = true;
      move_pending_ = false;
      // Reflects the first control point about the start, ready for a smooth close. A start at 0
      // with a control point at 3 gives -3, so the closing segment comes in along the same
      // tangent.
      closing_ = Point{2 * start_.x - c1.x, 2 * start_.y - c1.y};
    }
    curve_.cubic(c1, c2, end);
    // The segment's extremes, not its control points, bound it.
    curves::Path path;
    const auto v = [](Point p) { return curves::Vec2{p.x.to_raw(), p.y.to_raw()}; };
    path.move_to(v(current_));
    path.cubic_to(v(c1), v(c2), v(end));
    const curves::Rect b = curves::bounds(path);
    grow(current_);
    grow(end);
    // Minima are left out because the frame begins at the origin and grows only towards positive
    // coordinates.
    grow(Point{Abs::raw(b.max.x), Abs::raw(b.max.y)});
    current_ = end;
    // The reflection of the second control point about the end, where a smooth next segment picks
    // up the direction.
    mirror_ = Point{2 * end.x - c2.x, 2 * end.y - c2.y};
  }

  const library::Curve& curve() const { return curve_; }
  Size size() const { return size_; }
  bool finite() const { return finite_; }

 private:
  // For relative components the offset is the current point before the component, so control
  // points and end share one base.
  Point point(const Axes<Rel>& p, bool relative) const {
    const Point q = resolve_point(p, region_, styles_);
    return relative ? q + current_ : q;
  }
  // Abs never holds NaN, so a coordinate that is no number counts as zero here. A point
  // at an infinite negative coordinate leaves the size finite but not the drawing.
  void grow(Point p) {
    size_.x.set_max(p.x);
    size_.y.set_max(p.y);
    finite_ = finite_ && p.x.is_finite() && p.y.is_finite();
  }

  Size region_;
  // Held by reference: the style chain must outlive the builder.
  const StyleChain& styles_;
  library::Curve curve_;
  Size size_;
  Point start_, closing_, current_, mirror_;
  bool open_ = false;
  // True from the outset, so a curve that begins with a segment rather than a move still gets its
  // move to start_ first.
  bool move_pending_ = true;
  bool finite_ = true;
};

}  // namespace

SourceResult<Frame> layout_line(const library::Content& content, library::Engine&,
                                const library::Locator&, const StyleChain& styles,
                                library::Region region) {
  const timing::TimingScope scope("layout_line", content.span());
  const auto& elem = content.elem_data<library::LineElem>();
  const Point start = resolve_point(elem.get_start(styles), region.size, styles);
  Point delta;
  if (const auto end = elem.get_end(styles)) {
    delta = resolve_point(*end, region.size, styles) - start;
  } else {
    const Rel length = elem.get_length(styles);
    const double angle = elem.get_angle(styles).rad;
    // Scales the relative, absolute and em parts alike, before anything is resolved. A relative
    // length is therefore taken of the width in x and of the height in y: in a region of 200 by
    // 100, 50% gives 100 at an angle of 0 and 50 at a right angle.
    const auto along = [&](double f) {
      return Rel{library::Ratio{length.rel.v * f},
                 library::Length{length.abs.abs * f, length.abs.em * f}};
    };
    delta = resolve_point(Axes<Rel>{along(std::cos(angle)), along(std::sin(angle))}, region.size,
                          styles);
  }
  const FixedStroke stroke = fixed(elem.get_stroke(styles), styles);
  const Point end = start + delta;
  // Starting from zero keeps the size from going negative. A line from (10, -5) to (30, -20) gets
  // a frame of 30 by 0 and is drawn above it.
  const Size size{Abs::zero().max(start.x).max(end.x), Abs::zero().max(start.y).max(end.y)};
  // The extent is tested besides the size because an end at negative infinity does not show in the
  // size.
  if (!size.x.is_finite() || !size.y.is_finite() || !delta.x.is_finite() || !delta.y.is_finite())
    return std::unexpected(failure(content.span(), "cannot create line with infinite length"));
  Frame frame = Frame::soft(size);
  Shape shape{library::Geometry::line(delta), std::nullopt, library::FillRule::NonZero, stroke};
  // The geometry holds just the extent, so the start point is passed as the item's position.
  frame.push(start, FrameItem{ShapeItem{std::move(shape), content.span()}});
  return frame;
}

SourceResult<Frame> layout_polygon(const library::Content& content, library::Engine&,
                                   const library::Locator&, const StyleChain& styles,
                                   library::Region region) {
  const timing::TimingScope scope("layout_polygon", content.span());
  const auto& elem = content.elem_data<library::PolygonElem>();
  std::vector<Point> points;
  points.reserve(elem.vertices.size());
  Size size;
  bool finite = true;
  for (const Axes<Rel>& v : elem.vertices) {
    points.push_back(resolve_point(v, region.size, styles));
    size.x.set_max(points.back().x);
    size.y.set_max(points.back().y);
    // Tested per vertex, since a negative infinite coordinate would leave the maxima finite.
    finite = finite && points.back().x.is_finite() && points.back().y.is_finite();
  }
  if (!finite)
    return std::unexpected(failure(content.span(), "cannot create polygon with infinite size"));
  Frame frame = Frame::soft(size);
  // Has to come before points.front(), which needs at least one point.
  if (points.empty()) return frame;
  const std::optional<Paint> fill = elem.get_fill(styles);
  library::Curve curve;
  // One move, a line for each further vertex and the final close make one item more than there are
  // vertices.
  curve.items.reserve(points.size() + 1);
  curve.move_(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) curve.line(points[i]);
  curve.close();
  Shape shape{library::Geometry::curve(std::move(curve)), fill, elem.get_fill_rule(styles),
              closed_stroke(elem.get_stroke(styles), fill, styles)};
  // The vertices are already frame coordinates, so the shape sits at the origin.
  frame.push({}, FrameItem{ShapeItem{std::move(shape), content.span()}});
  return frame;
}

SourceResult<Frame> layout_curve(const library::Content& content, library::Engine&,
                                 const library::Locator&, const StyleChain& styles,
                                 library::Region region) {
  const timing::TimingScope scope("layout_curve", content.span());
  const auto& elem = content.elem_data<library::CurveElem>();
  if (elem.components.empty()) return Frame::soft(Size{});
  CurveBuilder builder(region.size, styles);
  for (const library::CurveComponent& c : elem.components) {
    if (auto r = builder.apply(c); !r) return std::unexpected(std::move(r.error()));
  }
  // Even a curve of moves alone gets no frame of infinite size.
  if (!builder.finite())
    return std::unexpected(failure(content.span(), "cannot create curve with infinite size"));
  const Size size = builder.size();
  // Moves without segments still reserve space up to their points, but nothing is drawn.
  if (builder.curve().items.empty()) return Frame::soft(size);
  Frame frame = Frame::soft(size);
  const std::optional<Paint> fill = elem.get_fill(styles);
  Shape shape{library::Geometry::curve(builder.curve()), fill, elem.get_fill_rule(styles),
              closed_stroke(elem.get_stroke(styles), fill, styles)};
  frame.push({}, FrameItem{ShapeItem{std::move(shape), content.span()}});
  return frame;
}

}  // namespace morvane::layout::shapes
