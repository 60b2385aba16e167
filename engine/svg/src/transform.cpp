/*
 * Provides the affine matrix and bounding box arithmetic, and reads the transform and aspect ratio
 * attributes. A matrix maps x to a*x + c*y + e and y to b*x + d*y + f. Everything is composed
 * through `then_after`, whose argument acts on a point first, so chains of calls read from the
 * outermost step to the innermost. The parsers return nothing on malformed text instead of a
 * partial result.
 */
#include <cmath>
#include <numbers>

#include "values.hpp"

namespace morvane::svg {

Transform Transform::rotate(double degrees) {
  const double r = degrees * std::numbers::pi / 180;
  const double c = std::cos(r), s = std::sin(r);
  return {c, s, -s, c, 0, 0};
}

// The product of this matrix and `m`: points go through `m` first and then through this one. A
// translation by 10 composed this way with a scale of 2 sends x = 3 to 6 and then to 16.
Transform Transform::then_after(const Transform& m) const {
  return {a * m.a + c * m.b, b * m.a + d * m.b,     a * m.c + c * m.d,
          b * m.c + d * m.d, a * m.e + c * m.f + e, b * m.e + d * m.f + f};
}

// None when the matrix flattens the plane, as scale(0) does, or when the determinant overflows.
// Callers have to handle that case.
std::optional<Transform> Transform::inverse() const {
  const double det = a * d - b * c;
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  return Transform{
      d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det};
}

void Rect::include(Point p) {
  // The first point turns an empty box into a box of zero size. Merging with the unset corners
  // instead would wrongly draw in whatever they hold.
  if (!valid) {
    *this = {p.x, p.y, p.x, p.y, true};
    return;
  }
  x0 = std::min(x0, p.x);
  y0 = std::min(y0, p.y);
  x1 = std::max(x1, p.x);
  y1 = std::max(y1, p.y);
}

void Rect::include(const Rect& r) {
  // An empty box adds nothing; its corners must not be read as points.
  if (!r.valid) return;
  include(Point{r.x0, r.y0});
  include(Point{r.x1, r.y1});
}

namespace detail {

std::optional<Transform> parse_transform(std::string_view s) {
  Transform out;
  skip_ws(s);
  while (!s.empty()) {
    std::size_t n = 0;
    while (n < s.size() && ((s[n] >= 'a' && s[n] <= 'z') || (s[n] >= 'A' && s[n] <= 'Z'))) ++n;
    const std::string_view name = s.substr(0, n);
    s.remove_prefix(n);
    skip_ws(s);
    if (s.empty() || s.front() != '(') return std::nullopt;
    s.remove_prefix(1);
    std::vector<double> args;
    skip_ws(s);
    while (!s.empty() && s.front() != ')') {
      auto v = read_number(s);
      // Six is the longest argument list of any function, so a seventh number is refused before it
      // is stored.
      if (!v || args.size() == 6) return std::nullopt;
      args.push_back(*v);
      skip_ws_comma(s);
    }
    if (s.empty()) return std::nullopt;
    s.remove_prefix(1);
    Transform t;
    const std::size_t k = args.size();
    if (name == "matrix" && k == 6) {
      t = {args[0], args[1], args[2], args[3], args[4], args[5]};
    } else if (name == "translate" && (k == 1 || k == 2)) {
      t = Transform::translate(args[0], k == 2 ? args[1] : 0);
    } else if (name == "scale" && (k == 1 || k == 2)) {
      t = Transform::scale(args[0], k == 2 ? args[1] : args[0]);
    } else if (name == "rotate" && (k == 1 || k == 3)) {
      t = Transform::rotate(args[0]);
      // Moves the centre to the origin, rotates and moves it back. For rotate(90, 10, 0) the point
      // (20, 0) becomes (10, 0), (0, 10) and finally (10, 10).
      if (k == 3)
        t = Transform::translate(args[1], args[2])
                .then_after(t)
                .then_after(Transform::translate(-args[1], -args[2]));
    } else if (name == "skewX" && k == 1) {
      t = {1, 0, std::tan(args[0] * std::numbers::pi / 180), 1, 0, 0};
    } else if (name == "skewY" && k == 1) {
      t = {1, std::tan(args[0] * std::numbers::pi / 180), 0, 1, 0, 0};
    } else {
      return std::nullopt;
    }
    // The rightmost function in the list therefore acts on points first, as nested groups would.
    out = out.then_after(t);
    skip_ws_comma(s);
  }
  // Finite arguments can still overflow when multiplied together, so the finished matrix is
  // checked as well.
  for (double v : {out.a, out.b, out.c, out.d, out.e, out.f})
    if (!std::isfinite(v)) return std::nullopt;
  return out;
}

// Accepts an optional "defer", which is skipped, then an alignment, then optionally "meet" or
// "slice". Anything else left over makes the whole value invalid.
std::optional<AspectRatio> parse_aspect(std::string_view s) {
  s = trim(s);
  if (s.starts_with("defer")) {
    s.remove_prefix(5);
    s = trim(s);
  }
  static constexpr std::pair<std::string_view, AspectRatio::Align> aligns[] = {
      {"none", AspectRatio::Align::None},         {"xMinYMin", AspectRatio::Align::XMinYMin},
      {"xMidYMin", AspectRatio::Align::XMidYMin}, {"xMaxYMin", AspectRatio::Align::XMaxYMin},
      {"xMinYMid", AspectRatio::Align::XMinYMid}, {"xMidYMid", AspectRatio::Align::XMidYMid},
      {"xMaxYMid", AspectRatio::Align::XMaxYMid}, {"xMinYMax", AspectRatio::Align::XMinYMax},
      {"xMidYMax", AspectRatio::Align::XMidYMax}, {"xMaxYMax", AspectRatio::Align::XMaxYMax}};
  AspectRatio out;
  bool found = false;
  for (const auto& [name, align] : aligns) {
    if (s.starts_with(name)) {
      out.align = align;
      s.remove_prefix(name.size());
      found = true;
      break;
    }
  }
  if (!found) return std::nullopt;
  s = trim(s);
  if (s == "slice") {
    out.slice = true;
  } else if (!s.empty() && s != "meet") {
    return std::nullopt;
  }
  return out;
}

Transform view_box_transform(const Rect& view, AspectRatio aspect, double x, double y, double w,
                             double h) {
  const double vw = view.width(), vh = view.height();
  // An empty view box would divide by zero, so only the position is applied.
  if (vw <= 0 || vh <= 0) return Transform::translate(x, y);
  double sx = w / vw, sy = h / vh;
  if (aspect.align == AspectRatio::Align::None) {
    return Transform::translate(x, y)
        .then_after(Transform::scale(sx, sy))
        .then_after(Transform::translate(-view.x0, -view.y0));
  }
  // The smaller scale shows the whole view and the larger one fills the viewport. A 100 by 50 view
  // in 200 by 200 gets 2 for meet and 4 for slice.
  const double s = aspect.slice ? std::max(sx, sy) : std::min(sx, sy);
  const int a = static_cast<int>(aspect.align) - 1;  // 0..8
  // Needs the alignments after None to be numbered with x varying fastest, so that the remainder
  // gives the column and the quotient the row. XMidYMid is 4, hence 0.5 and 0.5.
  const double fx = (a % 3) * 0.5, fy = (a / 3) * 0.5;
  // Distributes the spare room, which is negative for slice. Centred in the 200 by 200 example,
  // meet shifts y by 50 and slice shifts x by -100.
  const double tx = x + (w - vw * s) * fx, ty = y + (h - vh * s) * fy;
  return Transform::translate(tx, ty)
      .then_after(Transform::scale(s, s))
      .then_after(Transform::translate(-view.x0, -view.y0));
}

}  // namespace detail
}  // namespace morvane::svg
