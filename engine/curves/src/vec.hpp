#pragma once
// Vector arithmetic shared by the bounds and the stroker.

#include <cmath>

#include "morvane/curves/curves.hpp"

namespace morvane::curves {

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator-(Vec2 a) { return {-a.x, -a.y}; }
inline Vec2 operator*(Vec2 a, double f) { return {a.x * f, a.y * f}; }
inline double dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline double cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
inline double length(Vec2 a) { return std::hypot(a.x, a.y); }
// A quarter turn in the positive sense (from +x towards +y) and in the negative one.
inline Vec2 turn_pos(Vec2 a) { return {-a.y, a.x}; }
inline Vec2 turn_neg(Vec2 a) { return {a.y, -a.x}; }
inline Vec2 lerp(Vec2 a, Vec2 b, double t) { return a + (b - a) * t; }

// The unit vector along `a`, or nothing usable (the zero vector) when `a` has no length.
inline Vec2 unit(Vec2 a) {
  const double l = length(a);
  if (!(l > 0) || !std::isfinite(l)) return {};
  return {a.x / l, a.y / l};
}
inline bool is_zero(Vec2 a) { return a.x == 0 && a.y == 0; }

// A growing box; empty until the first point.
struct BoxAcc {
  Rect r;
  bool any = false;
  void add(Vec2 p) {
    if (!any) {
      r = {p, p};
      any = true;
      return;
    }
    r.min.x = std::fmin(r.min.x, p.x);
    r.min.y = std::fmin(r.min.y, p.y);
    r.max.x = std::fmax(r.max.x, p.x);
    r.max.y = std::fmax(r.max.y, p.y);
  }
  Rect get() const { return any ? r : Rect{}; }
};

}  // namespace morvane::curves
