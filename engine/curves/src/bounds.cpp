// Tight boxes: a Bézier segment's extremes lie at its end points or where a coordinate's
// derivative vanishes, so per axis at most two roots of a quadratic are evaluated.

#include <cmath>

#include "segments.hpp"
#include "vec.hpp"

namespace morvane::curves {

namespace {

// The parameters in (0, 1) where a·t² + b·t + c vanishes.
int unit_roots(double a, double b, double c, double out[2]) {
  int n = 0;
  const auto keep = [&](double t) {
    if (t > 0 && t < 1) out[n++] = t;
  };
  const double scale = std::fabs(a) + std::fabs(b) + std::fabs(c);
  if (!(scale > 0) || !std::isfinite(scale)) return 0;
  if (std::fabs(a) <= 1e-12 * scale) {
    if (b != 0) keep(-c / b);
    return n;
  }
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return 0;
  // The form without cancellation: q = -(b + sign(b)·√disc) / 2.
  const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
  keep(q / a);
  if (q != 0) keep(c / q);
  return n;
}

}  // namespace

void add_segment_bounds(const Segment& s, BoxAcc& box) {
  box.add(s.p[0]);
  box.add(s.end());
  if (s.kind == Verb::Line) return;
  double roots[2];
  if (s.kind == Verb::Quad) {
    for (int axis = 0; axis < 2; ++axis) {
      const auto c = [&](int i) { return axis == 0 ? s.p[i].x : s.p[i].y; };
      const int n = unit_roots(0, 2 * (c(0) - 2 * c(1) + c(2)), 2 * (c(1) - c(0)), roots);
      for (int i = 0; i < n; ++i) box.add(s.at(roots[i]));
    }
    return;
  }
  for (int axis = 0; axis < 2; ++axis) {
    const auto c = [&](int i) { return axis == 0 ? s.p[i].x : s.p[i].y; };
    // The derivative over three: a·t² + b·t + c.
    const double a = c(3) - 3 * c(2) + 3 * c(1) - c(0);
    const double b = 2 * (c(2) - 2 * c(1) + c(0));
    const double k = c(1) - c(0);
    const int n = unit_roots(a, b, k, roots);
    for (int i = 0; i < n; ++i) box.add(s.at(roots[i]));
  }
}

Rect bounds(const Path& path) {
  BoxAcc box;
  for_each_segment(path, [&](const Segment& s) { add_segment_bounds(s, box); });
  return box.get();
}

}  // namespace morvane::curves
