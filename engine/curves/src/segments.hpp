#pragma once
// Walking a path segment by segment, with each segment's start point resolved.

#include <cstddef>

#include "morvane/curves/curves.hpp"
#include "vec.hpp"

namespace morvane::curves {

struct Segment {
  Verb kind = Verb::Line;  // Line, Quad or Cubic (a close is a line)
  Vec2 p[4];               // start, then the verb's points
  bool closing = false;    // the line a close adds

  Vec2 end() const {
    switch (kind) {
      case Verb::Quad:
        return p[2];
      case Verb::Cubic:
        return p[3];
      default:
        return p[1];
    }
  }
  Vec2 at(double t) const {
    const double u = 1 - t;
    switch (kind) {
      case Verb::Quad:
        return p[0] * (u * u) + p[1] * (2 * u * t) + p[2] * (t * t);
      case Verb::Cubic:
        return p[0] * (u * u * u) + p[1] * (3 * u * u * t) + p[2] * (3 * u * t * t) +
               p[3] * (t * t * t);
      default:
        return lerp(p[0], p[1], t);
    }
  }
  // The derivative at t (a line's is its chord).
  Vec2 derivative(double t) const {
    const double u = 1 - t;
    switch (kind) {
      case Verb::Quad:
        return ((p[1] - p[0]) * u + (p[2] - p[1]) * t) * 2;
      case Verb::Cubic:
        return ((p[1] - p[0]) * (u * u) + (p[2] - p[1]) * (2 * u * t) + (p[3] - p[2]) * (t * t)) *
               3;
      default:
        return p[1] - p[0];
    }
  }
  // The direction of travel at t; where the derivative vanishes (a control point on an
  // end point), the direction towards the next distinct point.
  Vec2 tangent(double t) const {
    const double u = 1 - t;
    Vec2 d;
    switch (kind) {
      case Verb::Quad:
        d = (p[1] - p[0]) * u + (p[2] - p[1]) * t;
        if (is_zero(unit(d))) d = p[2] - p[0];
        break;
      case Verb::Cubic:
        d = (p[1] - p[0]) * (u * u) + (p[2] - p[1]) * (2 * u * t) + (p[3] - p[2]) * (t * t);
        if (is_zero(unit(d))) {
          if (t <= 0.5) {
            d = is_zero(unit(p[2] - p[0])) ? p[3] - p[0] : p[2] - p[0];
          } else {
            d = is_zero(unit(p[3] - p[1])) ? p[3] - p[0] : p[3] - p[1];
          }
        }
        break;
      default:
        d = p[1] - p[0];
    }
    return unit(d);
  }
};

// Calls `visit(segment)` for each segment drawn, and `subpath_end(closed)` after each
// subpath that drew at least one segment.
template <class Visit, class End>
void for_each_segment(const Path& path, Visit&& visit, End&& subpath_end) {
  const auto verbs = path.verbs();
  const auto pts = path.points();
  std::size_t pi = 0;
  Vec2 cur{}, start{};
  bool drew = false;
  for (const Verb v : verbs) {
    Segment s;
    s.p[0] = cur;
    switch (v) {
      case Verb::Move:
        if (drew) subpath_end(false);
        drew = false;
        cur = start = pts[pi++];
        continue;
      case Verb::Line:
        s.kind = Verb::Line;
        s.p[1] = pts[pi++];
        break;
      case Verb::Quad:
        s.kind = Verb::Quad;
        s.p[1] = pts[pi];
        s.p[2] = pts[pi + 1];
        pi += 2;
        break;
      case Verb::Cubic:
        s.kind = Verb::Cubic;
        s.p[1] = pts[pi];
        s.p[2] = pts[pi + 1];
        s.p[3] = pts[pi + 2];
        pi += 3;
        break;
      case Verb::Close:
        if (drew) {
          if (!(cur == start)) {
            s.kind = Verb::Line;
            s.p[1] = start;
            s.closing = true;
            visit(s);
          }
          subpath_end(true);
        }
        drew = false;
        cur = start;
        continue;
    }
    visit(s);
    drew = true;
    cur = s.end();
  }
  if (drew) subpath_end(false);
}

template <class Visit>
void for_each_segment(const Path& path, Visit&& visit) {
  for_each_segment(path, visit, [](bool) {});
}

void add_segment_bounds(const Segment& s, BoxAcc& box);

}  // namespace morvane::curves
