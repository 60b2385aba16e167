// Transforms, paths and boxes in the writer's terms.

#include <algorithm>
#include <cmath>

#include "context.hpp"

namespace morvane::svgpdf {

namespace {

// Narrows to float for the writer. NaN and both infinities become 0. A finite value beyond ±3e38
// is pinned there, just under the float maximum, so the cast can't yield infinity.
float f(double v) {
  constexpr double kMax = 3.0e38;
  if (std::fabs(v) <= kMax) return static_cast<float>(v);  // the common case, one test
  if (!std::isfinite(v)) return 0;
  return static_cast<float>(std::clamp(v, -kMax, kMax));
}

}  // namespace

pdfw::Transform to_writer(const svg::Transform& t) {
  return {f(t.a), f(t.b), f(t.c), f(t.d), f(t.e), f(t.f)};
}

pdfw::Color to_writer(svg::Color c) { return pdfw::Color::rgb(c.r, c.g, c.b); }

pdfw::Path to_writer(const svg::PathData& data) {
  pdfw::Path out;
  to_writer(data, out);
  return out;
}

// Refills `out`, dropping what it held, so one path object can serve many calls. `p` walks the
// shared point list: a move or line takes one point, a cubic three, a close none. If the verbs ask
// for more points than there are, the conversion stops and keeps the segments made so far.
void to_writer(const svg::PathData& data, pdfw::Path& out) {
  out.clear();
  std::size_t p = 0;
  const auto& pts = data.points;
  auto at = [&](std::size_t i) { return pdfw::Point{f(pts[i].x), f(pts[i].y)}; };
  for (const svg::Verb v : data.verbs) {
    switch (v) {
      case svg::Verb::Move:
        if (p + 1 > pts.size()) return;
        out.move_to(at(p));
        p += 1;
        break;
      case svg::Verb::Line:
        if (p + 1 > pts.size()) return;
        out.line_to(at(p));
        p += 1;
        break;
      case svg::Verb::Cubic:
        if (p + 3 > pts.size()) return;
        out.cubic_to(at(p), at(p + 1), at(p + 2));
        p += 3;
        break;
      case svg::Verb::Close:
        out.close();
        break;
    }
  }
}

// Maps the unit square onto `box`: (0,0) goes to its first corner and (1,1) to the opposite one.
svg::Transform unit_to(const svg::Rect& box) {
  return {box.width(), 0, 0, box.height(), box.x0, box.y0};
}

// Maps a `width` by `height` area starting at the origin into `box`. Both sizes must be non-zero,
// since they are divisors.
svg::Transform fit(double width, double height, const svg::Rect& box, svg::AspectRatio aspect) {
  using A = svg::AspectRatio::Align;
  const double sx = box.width() / width, sy = box.height() / height;
  if (aspect.align == A::None) return {sx, 0, 0, sy, box.x0, box.y0};
  // Meeting takes the smaller scale, so the content fits inside; slicing takes the larger, so it
  // covers the box and spills over. For 100 by 100 content in a 200 by 100 box the scales are 2
  // and 1.
  const double s = aspect.slice ? std::max(sx, sy) : std::min(sx, sy);
  // Relies on the enum's order: after None, three alignments across for each of three down. Index
  // 4 gives 0.5 both ways, so the content above, met at scale 1, moves right by (200 - 100) * 0.5
  // = 50.
  const int col = static_cast<int>(aspect.align) - 1;  // XMin, XMid, XMax across
  const double ax = (col % 3) * 0.5, ay = (col / 3) * 0.5;
  return {s,
          0,
          0,
          s,
          box.x0 + (box.width() - width * s) * ax,
          box.y0 + (box.height() - height * s) * ay};
}

// The root's own transform isn't applied: `outer` must already hold it if it counts, while nested
// groups add theirs. Paths count by their geometry without stroke width, and nodes other than
// groups, paths and images add nothing.
svg::Rect bounds_of(const svg::Group& group, const svg::Transform& outer) {
  // Iterative, so that the box of a deep tree costs no stack.
  svg::Rect box;
  struct Item {
    const svg::Group* g;
    svg::Transform t;
  };
  std::vector<Item> todo{{&group, outer}};
  while (!todo.empty()) {
    const Item it = todo.back();
    todo.pop_back();
    for (const auto& n : it.g->children) {
      if (const auto* g = std::get_if<svg::Group>(&n.v)) {
        todo.push_back({g, it.t.then_after(g->transform)});
      } else if (const auto* p = std::get_if<svg::Path>(&n.v)) {
        box.include(p->data.bounds(it.t));
      } else if (const auto* im = std::get_if<svg::Image>(&n.v)) {
        if (!im->view.valid) continue;
        // Four corners are mapped, not two, because a rotated or skewed image can have its
        // extremes at any of them.
        for (const svg::Point q :
             {svg::Point{im->view.x0, im->view.y0}, svg::Point{im->view.x1, im->view.y0},
              svg::Point{im->view.x0, im->view.y1}, svg::Point{im->view.x1, im->view.y1}})
          box.include(it.t.apply(q));
      }
    }
  }
  return box;
}

}  // namespace morvane::svgpdf
