#pragma once
// Rectangles with per-corner radii and per-side strokes turned into drawable shapes and
// clipping outlines, the closed shapes of the paged target (rectangle, square, ellipse,
// circle), and the background and border that blocks, boxes and inline content paint
// behind a frame. Every length computation that is not a number counts as zero (the
// `Abs` arithmetic), so degenerate input gives degenerate but finite geometry.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/introspection/locator.hpp"
#include "morvane/library/layout/containers.hpp"
#include "morvane/library/layout/frame.hpp"
#include "morvane/library/layout/length.hpp"
#include "morvane/library/layout/sides.hpp"
#include "morvane/library/visualize/geometry.hpp"
#include "morvane/library/visualize/paint.hpp"
#include "morvane/library/visualize/stroke.hpp"

namespace morvane::layout::shapes {

using library::Abs;
using library::Corners;
using library::Curve;
using library::FixedStroke;
using library::Frame;
using library::Paint;
using library::Point;
using library::RelAbs;
using library::Shape;
using library::Sides;
using library::Size;
using library::SourceResult;

// ---- Arcs ----

// One cubic segment approximating the circular arc from `start` to `end` around
// `center` (at most a quarter turn in practice); a degenerate arc is a straight segment.
struct CurveExt {
  // A line from the current point to `start`, then the arc.
  static void arc_line(Curve& curve, Point start, Point center, Point end);
  // A new subpath at `start`, then the arc.
  static void arc_move(Curve& curve, Point start, Point center, Point end);
};

// ---- Corners of a rectangle outline ----

// Clockwise from the top left; each corner lies between the side before it and the one
// after it (top-left: left, then top).
enum class Corner : std::uint8_t { TopLeft, TopRight, BottomRight, BottomLeft };

struct ControlPoints {
  std::optional<Abs> stroke_after;   // half the after side's stroke width
  std::optional<Abs> stroke_before;  // half the before side's stroke width
  Abs radius_outer;                  // the resolved corner radius
  Size size;
  bool same = true;  // the two sides' strokes look alike
  Corner corner = Corner::TopLeft;

  // The widths a side uses at this corner: its own, or a stroked neighbour's when that
  // fits twice into the radius.
  Abs before_width() const;
  Abs after_width() const;
  // Local corner coordinates (x along the after side, y along the before side, both
  // into the rectangle) into the rectangle's.
  Point rotate(Point local) const;
  // The middle radius (never negative) and the inner one.
  Abs radius() const;
  Abs radius_inner() const;
  Point outer() const;
  Point center_outer() const;
  Point outer_arc_start() const;
  Point outer_arc_end() const;
  Point center() const;
  Point arc_start() const;
  Point arc_end() const;
  Point center_inner() const;
  Point inner_arc_start() const;
  Point inner_arc_end() const;
  // Where the corner's diagonal towards the outer corner meets the middle, inner and
  // outer circles.
  Point mid() const;
  Point mid_inner() const;
  Point mid_outer() const;

 private:
  // What every point needs, worked out on first use; the fields are set before.
  struct Derived {
    Abs before, after, middle, inner;
    double sx = 1, sy = 1;
  };
  const Derived& derived() const;
  mutable std::optional<Derived> derived_;
  // The points both runs that meet at the corner ask for, each worked out once.
  mutable std::optional<Point> outer_;
  mutable std::optional<Point> center_outer_;
  mutable std::optional<Point> center_inner_;
  mutable std::optional<Point> mid_inner_;
  mutable std::optional<Point> mid_outer_;
};

// The four corners' control points in the order top-left, top-right, bottom-right,
// bottom-left. `absolute_limit` takes the radius limit from the sizes' magnitudes
// (shapes), otherwise from the sizes as they are (clipping).
std::array<ControlPoints, 4> corners_control_points(
    Size size, const Corners<RelAbs>& radius, const Sides<std::optional<FixedStroke>>& strokes,
    bool absolute_limit);

namespace segment {
// Whether the corner is filled as a shape of its own rather than stroked: its sides are
// stroked differently, or alike with a middle radius below the half width.
bool fill_corner(const ControlPoints& c);
// One run of sides from `start` clockwise to `end` (once around when equal): the shape
// and whether it is a filled outline, painted above the stroked runs.
std::pair<Shape, bool> run(Corner start, Corner end, library::LineCap start_cap,
                           library::LineCap end_cap, const std::array<ControlPoints, 4>& corners,
                           const FixedStroke& stroke);
}  // namespace segment

// ---- Rectangles ----

// The shapes that paint the rectangle, in painting order: one rectangle shape when the
// strokes are uniform and no corner is rounded; otherwise the fill along the strokes'
// middle, the stroked runs of alike sides, then the runs outlined and filled.
std::vector<Shape> styled_rect(Size size, const Corners<RelAbs>& radius,
                               const std::optional<Paint>& fill,
                               const Sides<std::optional<FixedStroke>>& strokes);

// The outline along the inside of the strokes of the rectangle grown by the outset, as
// the frame's coordinates see it.
Curve clip_rect(Size size, const Corners<RelAbs>& radius,
                const Sides<std::optional<FixedStroke>>& strokes, const Sides<RelAbs>& outset);

// Puts the rectangle's background and border behind the frame's content, grown by the
// outset; the frame's size stays.
void fill_and_stroke(Frame& frame, const std::optional<Paint>& fill,
                     const Sides<std::optional<FixedStroke>>& stroke, const Sides<RelAbs>& outset,
                     const Corners<RelAbs>& radius, library::Span span);

// ---- Shape elements ----

enum class ShapeForm : std::uint8_t { Square, Rect, Circle, Ellipse };

// Per side: no stroke, or the stroke as frames carry it; auto for the whole means the
// default stroke unless there is a fill.
using ShapeStroke = library::Smart<Sides<std::optional<FixedStroke>>>;

SourceResult<Frame> layout_shape(library::Engine& engine, const library::Locator& locator,
                                 const library::StyleChain& styles, library::Region region,
                                 ShapeForm form, const std::optional<library::Content>& body,
                                 const std::optional<Paint>& fill, const ShapeStroke& stroke,
                                 const Sides<std::optional<RelAbs>>& inset,
                                 const Sides<std::optional<RelAbs>>& outset,
                                 const Corners<std::optional<RelAbs>>& radius, library::Span span);

// The single-region block routines of the shape elements.
SourceResult<Frame> layout_rect(const library::Content& elem, library::Engine& engine,
                                const library::Locator& locator, const library::StyleChain& styles,
                                library::Region region);
SourceResult<Frame> layout_square(const library::Content& elem, library::Engine& engine,
                                  const library::Locator& locator,
                                  const library::StyleChain& styles, library::Region region);
SourceResult<Frame> layout_circle(const library::Content& elem, library::Engine& engine,
                                  const library::Locator& locator,
                                  const library::StyleChain& styles, library::Region region);
SourceResult<Frame> layout_ellipse(const library::Content& elem, library::Engine& engine,
                                   const library::Locator& locator,
                                   const library::StyleChain& styles, library::Region region);

// The open and free-form shapes: one shape in a frame from the origin to the largest
// coordinates. Infinite coordinates fail with "cannot create line with infinite length",
// "cannot create polygon with infinite size" or "cannot create curve with infinite size".
SourceResult<Frame> layout_line(const library::Content& elem, library::Engine& engine,
                                const library::Locator& locator, const library::StyleChain& styles,
                                library::Region region);
SourceResult<Frame> layout_polygon(const library::Content& elem, library::Engine& engine,
                                   const library::Locator& locator,
                                   const library::StyleChain& styles, library::Region region);
SourceResult<Frame> layout_curve(const library::Content& elem, library::Engine& engine,
                                 const library::Locator& locator, const library::StyleChain& styles,
                                 library::Region region);

// Styles' strokes, per side, to what frames carry: none stays none, a stroke is
// completed from the default stroke.
Sides<std::optional<FixedStroke>> fixed_strokes(
    const Sides<std::optional<std::optional<library::ResolvedStroke>>>& sides);

}  // namespace morvane::layout::shapes

namespace morvane::layout::grid::rowspans {

// Takes `amount` off the end of a row span's per-region heights, dropping the heights
// it uses up whole.
void subtract_end_sizes(std::vector<library::Abs>& sizes, library::Abs amount);

}  // namespace morvane::layout::grid::rowspans
