#pragma once
// A small 2D path library: paths of lines and Bézier segments, their tight bounding
// boxes, and stroke expansion (dashes, joins, caps) into an outline path. Coordinates are
// plain doubles in whatever unit the caller uses. Drawing belongs to the PDF writer, which
// strokes natively, so the expansion serves boxes and hit geometry only.
//
// Every operation takes time linear in the input and in the number of chords flattening
// produces; inputs with infinities or huge coordinates end with results (possibly not
// finite), never with a hang.

#include <cstdint>
#include <span>
#include <vector>

namespace morvane::curves {

struct Vec2 {
  double x = 0;
  double y = 0;
  friend bool operator==(Vec2, Vec2) = default;
};

struct Rect {
  Vec2 min;
  Vec2 max;
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class Verb : std::uint8_t { Move, Line, Quad, Cubic, Close };

// Verbs and their points: a move and a line take one point, a quadratic two (control,
// end), a cubic three (two controls, end), a close none. A segment without a move before
// it starts at the origin; after a close, drawing goes on from the closed subpath's start.
class Path {
 public:
  void move_to(Vec2 p);
  void line_to(Vec2 p);
  void quad_to(Vec2 c, Vec2 p);
  void cubic_to(Vec2 c1, Vec2 c2, Vec2 p);
  void close();
  void clear();
  void reserve(std::size_t verbs, std::size_t points);

  std::span<const Verb> verbs() const { return verbs_; }
  std::span<const Vec2> points() const { return points_; }
  bool empty() const { return verbs_.empty(); }
  friend bool operator==(const Path&, const Path&) = default;

 private:
  std::vector<Verb> verbs_;
  std::vector<Vec2> points_;
};

// The union of the tight bounds of every segment the path draws, a closing segment
// included; a Bézier segment is bounded by its extreme points, not its control points.
// A path that draws nothing gives the zero rectangle.
Rect bounds(const Path& path);

enum class Join : std::uint8_t { Miter, Round, Bevel };
enum class Cap : std::uint8_t { Butt, Round, Square };

struct StrokeStyle {
  double width = 1;
  Join join = Join::Miter;
  // The largest ratio of a miter's length to the width; sharper corners are bevelled.
  double miter_limit = 4;
  Cap start_cap = Cap::Butt;
  Cap end_cap = Cap::Butt;
  // Alternating on and off lengths along the path, starting with on; an odd count runs
  // twice per period, as PDF does. Empty: solid.
  std::span<const double> dash;
  // How far into the pattern each subpath starts.
  double dash_offset = 0;
};

// The area the stroke covers, as an outline path filled by the non-zero rule. Curves
// are flattened within `tolerance`; round joins and caps become cubic arcs within it.
Path stroke_outline(const Path& path, const StrokeStyle& style, double tolerance);

// The box of `stroke_outline`, computed without building the outline.
Rect stroked_bounds(const Path& path, const StrokeStyle& style, double tolerance);

}  // namespace morvane::curves
