/*
 * Builds the outline of a basic shape element as path data in user units. `shape` dispatches on
 * the tag of the current element, reads its geometry through `length_attr`, which does not
 * inherit, and emits verbs with their points through the small helpers. A shape with nothing to
 * draw, or an unknown tag, gives an empty path, so callers need no separate error case.
 */
#include <algorithm>
#include <cmath>

#include "convert.hpp"

namespace morvane::svg::detail {

namespace {

// Distance of a cubic's control points from its end points, as a fraction of the radius, when one
// curve stands for a quarter ellipse.
constexpr double kKappa = 0.5522847498307936;

// Verbs and points are parallel streams: a move or line owns one point, a cubic three and a close
// none. Pushing both together keeps readers in step.
void move(PathData& p, Point a) {
  p.verbs.push_back(Verb::Move);
  p.points.push_back(a);
}
void line(PathData& p, Point a) {
  p.verbs.push_back(Verb::Line);
  p.points.push_back(a);
}
void cubic(PathData& p, Point a, Point b, Point c) {
  p.verbs.push_back(Verb::Cubic);
  p.points.insert(p.points.end(), {a, b, c});
}

// Four quarter curves, starting at the rightmost point and going through (cx, cy + ry) next. The
// last one ends exactly on the start, so the close adds no visible edge.
void ellipse(PathData& p, double cx, double cy, double rx, double ry) {
  const double kx = rx * kKappa, ky = ry * kKappa;
  move(p, {cx + rx, cy});
  cubic(p, {cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
  cubic(p, {cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
  cubic(p, {cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
  cubic(p, {cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
  p.verbs.push_back(Verb::Close);
}

PathData points_path(std::string_view text, bool close) {
  PathData p;
  const auto nums = parse_number_list(text);
  // Coordinates are taken in pairs and a leftover one is ignored: "0,0 10,0 10" gives one move and
  // one line.
  for (std::size_t i = 0; i + 1 < nums.size(); i += 2) {
    if (i == 0)
      move(p, {nums[0], nums[1]});
    else
      line(p, {nums[i], nums[i + 1]});
  }
  // A lone point has a single verb and draws nothing, so it is dropped before any close is added.
  if (p.verbs.size() < 2) return {};
  if (close) p.verbs.push_back(Verb::Close);
  return p;
}

}  // namespace

PathData Converter::shape() const {
  const std::string& tag = current().tag;
  PathData p;
  if (tag == "path") {
    const std::string* d = own("d");
    return d == nullptr ? p : parse_path(*d);
  }
  if (tag == "rect") {
    const double x = length_attr("x", Axis::X, 0), y = length_attr("y", Axis::Y, 0);
    const double w = length_attr("width", Axis::X, 0), h = length_attr("height", Axis::Y, 0);
    if (w <= 0 || h <= 0) return p;
    // A missing or auto radius takes the other's value; both are at most half a side.
    auto radius = [&](std::string_view name, Axis axis) -> std::optional<double> {
      const std::string* v = own(name);
      if (v == nullptr) return std::nullopt;
      auto l = parse_length(*v);
      // The sign is tested on the raw number, so a negative radius counts as missing and can take
      // the other radius instead.
      if (!l || l->number < 0) return std::nullopt;
      return to_user(*l, axis);
    };
    auto rx = radius("rx", Axis::X), ry = radius("ry", Axis::Y);
    if (!rx) rx = ry;
    if (!ry) ry = rx;
    // The copying happens before the limits. For a 100 by 20 rect with only rx="30", both radii
    // start at 30, and then ax stays 30 while ay becomes 10.
    const double ax = std::min(rx.value_or(0), w / 2), ay = std::min(ry.value_or(0), h / 2);
    // Unless both radii are positive the corners are square, so rx="0" gives a plain rectangle
    // whatever ry says.
    if (ax <= 0 || ay <= 0) {
      move(p, {x, y});
      line(p, {x + w, y});
      line(p, {x + w, y + h});
      line(p, {x, y + h});
      p.verbs.push_back(Verb::Close);
      return p;
    }
    const double kx = ax * kKappa, ky = ay * kKappa;
    // The outline starts after the top left corner and alternates edges with corner curves. When a
    // radius is half the side, the edge between two corners has zero length.
    move(p, {x + ax, y});
    line(p, {x + w - ax, y});
    cubic(p, {x + w - ax + kx, y}, {x + w, y + ay - ky}, {x + w, y + ay});
    line(p, {x + w, y + h - ay});
    cubic(p, {x + w, y + h - ay + ky}, {x + w - ax + kx, y + h}, {x + w - ax, y + h});
    line(p, {x + ax, y + h});
    cubic(p, {x + ax - kx, y + h}, {x, y + h - ay + ky}, {x, y + h - ay});
    line(p, {x, y + ay});
    cubic(p, {x, y + ay - ky}, {x + ax - kx, y}, {x + ax, y});
    p.verbs.push_back(Verb::Close);
    return p;
  }
  if (tag == "circle" || tag == "ellipse") {
    const double cx = length_attr("cx", Axis::X, 0), cy = length_attr("cy", Axis::Y, 0);
    double rx = 0, ry = 0;
    if (tag == "circle") {
      rx = ry = length_attr("r", Axis::Diagonal, 0);
    } else {
      const std::string* a = own("rx");
      const std::string* b = own("ry");
      // The fallback of -1 marks a missing or unparsable radius, which then takes the other one.
      // If both are missing both stay at -1 and the test below returns an empty path.
      rx = length_attr("rx", Axis::X, -1);
      ry = length_attr("ry", Axis::Y, -1);
      if (a == nullptr || rx < 0) rx = ry;
      if (b == nullptr || ry < 0) ry = rx;
    }
    if (rx <= 0 || ry <= 0) return p;
    ellipse(p, cx, cy, rx, ry);
    return p;
  }
  if (tag == "line") {
    move(p, {length_attr("x1", Axis::X, 0), length_attr("y1", Axis::Y, 0)});
    line(p, {length_attr("x2", Axis::X, 0), length_attr("y2", Axis::Y, 0)});
    return p;
  }
  if (tag == "polyline" || tag == "polygon") {
    const std::string* pts = own("points");
    return pts == nullptr ? p : points_path(*pts, tag == "polygon");
  }
  return p;
}

}  // namespace morvane::svg::detail
