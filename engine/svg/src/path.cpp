/*
 * Turns path text into absolute moves, lines, cubics and closes, and measures the result.
 * parse_path keeps the current point, the subpath's start and the last control point while it
 * rewrites shorthands, quadratics and arcs, the arcs through arc_to. Verbs and points are stored
 * apart: a move or line owns one point, a cubic three and a close none, so a reader such as bounds
 * must step through both in the same order.
 */
#include <cmath>
#include <numbers>

#include "values.hpp"

namespace morvane::svg {

namespace {

// The roots in (0, 1) of the derivative of one coordinate of a cubic.
int extrema(double p0, double p1, double p2, double p3, double out[2]) {
  // These are the coefficients of the derivative divided by 3, which has the same roots. For 0, 1,
  // 1, 0 they are a = 0, b = -2, c = 1, so the root is 0.5, where the curve reaches 0.75.
  const double a = -p0 + 3 * p1 - 3 * p2 + p3;
  const double b = 2 * (p0 - 2 * p1 + p2);
  const double c = p1 - p0;
  int n = 0;
  auto keep = [&](double t) {
    if (t > 0 && t < 1) out[n++] = t;
  };
  // With no square term left, the quadratic formula would divide by about zero, so the linear
  // equation is solved instead.
  if (std::abs(a) < 1e-12) {
    if (std::abs(b) > 1e-12) keep(-c / b);
    return n;
  }
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return 0;
  const double sq = std::sqrt(disc);
  keep((-b + sq) / (2 * a));
  keep((-b - sq) / (2 * a));
  return n;
}

double cubic_at(double p0, double p1, double p2, double p3, double t) {
  const double u = 1 - t;
  return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

}  // namespace

Rect PathData::bounds() const { return bounds(Transform{}); }

// The points are transformed before the extremes are sought, because a turned curve has its
// extremes at other places. The box is that of the curve itself and not of its control points,
// which may lie well outside.
Rect PathData::bounds(const Transform& t) const {
  Rect r;
  std::size_t pi = 0;
  Point last{};
  for (Verb v : verbs) {
    switch (v) {
      case Verb::Move:
      case Verb::Line:
        last = t.apply(points[pi++]);
        r.include(last);
        break;
      case Verb::Cubic: {
        const Point p1 = t.apply(points[pi]), p2 = t.apply(points[pi + 1]),
                    p3 = t.apply(points[pi + 2]);
        pi += 3;
        r.include(p3);
        double ts[2];
        const int nx = extrema(last.x, p1.x, p2.x, p3.x, ts);
        for (int i = 0; i < nx; ++i)
          r.include(Point{cubic_at(last.x, p1.x, p2.x, p3.x, ts[i]),
                          cubic_at(last.y, p1.y, p2.y, p3.y, ts[i])});
        const int ny = extrema(last.y, p1.y, p2.y, p3.y, ts);
        for (int i = 0; i < ny; ++i)
          r.include(Point{cubic_at(last.x, p1.x, p2.x, p3.x, ts[i]),
                          cubic_at(last.y, p1.y, p2.y, p3.y, ts[i])});
        last = p3;
        break;
      }
      // `last` is not moved back to the subpath's start. In paths from parse_path a close is
      // followed by another move before anything is drawn, and that sets it.
      case Verb::Close:
        break;
    }
  }
  return r;
}

namespace detail {

void arc_to(PathData& out, Point from, double rx, double ry, double angle, bool large, bool sweep,
            Point to) {
  auto line = [&] {
    out.verbs.push_back(Verb::Line);
    out.points.push_back(to);
  };
  // Equal ends draw nothing, and a zero radius gives a straight line. Both must be settled before
  // the divisions below.
  if (from == to) return;
  rx = std::abs(rx);
  ry = std::abs(ry);
  if (rx == 0 || ry == 0) return line();
  const double phi = angle * std::numbers::pi / 180;
  const double cp = std::cos(phi), sp = std::sin(phi);
  // The centre parameterisation of the SVG implementation notes.
  const double dx = (from.x - to.x) / 2, dy = (from.y - to.y) / 2;
  const double x1 = cp * dx + sp * dy, y1 = -sp * dx + cp * dy;
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  // Radii too small to span the two ends are scaled up until they just do. From (0, 0) to (10, 0)
  // with both radii 2, lambda is 25 / 4 = 6.25, so the radii grow by 2.5 to 5.
  if (lambda > 1) {
    const double s = std::sqrt(lambda);
    rx *= s;
    ry *= s;
  }
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // After the scaling above, `num` should be zero, but rounding can leave it slightly negative,
  // and the max keeps the square root from giving NaN.
  double co = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
  // Two ellipses pass through both ends, and the sign picks the centre that suits the two flags.
  if (large == sweep) co = -co;
  const double cxp = co * rx * y1 / ry, cyp = -co * ry * x1 / rx;
  const double cx = cp * cxp - sp * cyp + (from.x + to.x) / 2;
  const double cy = sp * cxp + cp * cyp + (from.y + to.y) / 2;
  auto ang = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double theta = ang(1, 0, (x1 - cxp) / rx, (y1 - cyp) / ry);
  double delta = ang((x1 - cxp) / rx, (y1 - cyp) / ry, (-x1 - cxp) / rx, (-y1 - cyp) / ry);
  // atan2 gives the turn between -pi and pi. A full turn is added or taken off so that its sign
  // follows the sweep flag.
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  if (!std::isfinite(delta) || !std::isfinite(cx) || !std::isfinite(cy)) return line();
  // Eighths of a turn keep a cubic within a few millionths of the radius of the arc.
  const int segments =
      std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 4) - 1e-9)));
  const double step = delta / segments;
  // The handle length, as a factor on the tangent, that fits a cubic to an arc of `step` radians.
  // It is negative when the arc runs backwards, which turns the handles too.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  auto point = [&](double t, double scale_dx, double scale_dy) {
    const double ex = rx * std::cos(t), ey = ry * std::sin(t);
    const double ddx = -rx * std::sin(t) * scale_dx, ddy = ry * std::cos(t) * scale_dy;
    return std::pair<Point, Point>{{cx + cp * ex - sp * ey, cy + sp * ex + cp * ey},
                                   {cp * ddx - sp * ddy, sp * ddx + cp * ddy}};
  };
  double t = theta;
  for (int i = 0; i < segments; ++i) {
    const auto [p0, d0] = point(t, 1, 1);
    const auto [p3, d3] = point(t + step, 1, 1);
    out.verbs.push_back(Verb::Cubic);
    out.points.push_back({p0.x + k * d0.x, p0.y + k * d0.y});
    out.points.push_back({p3.x - k * d3.x, p3.y - k * d3.y});
    // The last piece ends exactly at `to`, so rounding in the angles cannot open a gap before the
    // next segment.
    out.points.push_back(i + 1 == segments ? to : p3);
    t += step;
  }
}

namespace {

bool is_command(char c) {
  switch (c | 0x20) {
    case 'm':
    case 'l':
    case 'h':
    case 'v':
    case 'c':
    case 's':
    case 'q':
    case 't':
    case 'a':
    case 'z':
      return true;
    default:
      return false;
  }
}

// A flag is a single character and needs no separator after it. In "a5 5 0 0110 10" the flags are
// 0 and 1 and the end is 10, 10, where read_number would take "0110" as one number.
std::optional<bool> read_flag(std::string_view& s) {
  skip_ws(s);
  if (s.empty() || (s.front() != '0' && s.front() != '1')) return std::nullopt;
  const bool v = s.front() == '1';
  s.remove_prefix(1);
  skip_ws_comma(s);
  return v;
}

}  // namespace

// Parsing stops at the first error and keeps the segments read before it. A command stays in force
// for further numbers, so "L1 1 2 2" gives two lines.
PathData parse_path(std::string_view s) {
  PathData out;
  out.verbs.reserve(s.size() / 8 + 1);
  out.points.reserve(s.size() / 6 + 1);
  Point cur{}, start{}, last_ctrl{};
  char prev = 0;
  char cmd = 0;
  skip_ws(s);
  while (!s.empty()) {
    if (is_command(s.front())) {
      cmd = s.front();
      s.remove_prefix(1);
      skip_ws(s);
    } else if (cmd == 0 || (cmd | 0x20) == 'z') {
      break;  // numbers without a command
    }
    // A path must open with a moveto; otherwise the result is empty.
    if (out.verbs.empty() && (cmd | 0x20) != 'm') break;
    // In ASCII the small letters come after the capitals, and small ones mean relative
    // coordinates.
    const bool rel = cmd >= 'a';
    const char c = static_cast<char>(cmd | 0x20);
    auto num = [&]() -> std::optional<double> {
      auto v = read_number(s);
      if (v) skip_ws_comma(s);
      return v;
    };
    auto pt = [&]() -> std::optional<Point> {
      auto x = num();
      if (!x) return std::nullopt;
      auto y = num();
      if (!y) return std::nullopt;
      return rel ? Point{cur.x + *x, cur.y + *y} : Point{*x, *y};
    };
    auto cubic = [&](Point p1, Point p2, Point p3) {
      out.verbs.push_back(Verb::Cubic);
      out.points.push_back(p1);
      out.points.push_back(p2);
      out.points.push_back(p3);
      last_ctrl = p2;
      cur = p3;
    };
    // A close followed by anything but a move starts again at the subpath's start.
    if (c != 'm' && c != 'z' && !out.verbs.empty() && out.verbs.back() == Verb::Close) {
      out.verbs.push_back(Verb::Move);
      out.points.push_back(start);
    }
    bool ok = true;
    switch (c) {
      case 'z':
        if (!out.verbs.empty() && out.verbs.back() != Verb::Close) out.verbs.push_back(Verb::Close);
        // The current point returns to the start, so a relative move after a close counts from
        // there.
        cur = start;
        skip_ws_comma(s);
        break;
      case 'm':
      case 'l': {
        auto p = pt();
        if (!p) {
          ok = false;
          break;
        }
        const bool move = c == 'm';
        out.verbs.push_back(move ? Verb::Move : Verb::Line);
        out.points.push_back(*p);
        cur = *p;
        if (move) start = *p;
        // Pairs after a moveto are linetos.
        if (c == 'm') cmd = rel ? 'l' : 'L';
        break;
      }
      case 'h':
      case 'v': {
        auto v = num();
        if (!v) {
          ok = false;
          break;
        }
        Point p = cur;
        if (c == 'h')
          p.x = rel ? cur.x + *v : *v;
        else
          p.y = rel ? cur.y + *v : *v;
        out.verbs.push_back(Verb::Line);
        out.points.push_back(p);
        cur = p;
        break;
      }
      case 'c': {
        auto p1 = pt();
        auto p2 = p1 ? pt() : std::nullopt;
        auto p3 = p2 ? pt() : std::nullopt;
        if (!p3) {
          ok = false;
          break;
        }
        cubic(*p1, *p2, *p3);
        break;
      }
      case 's': {
        // The first control point mirrors the last one about the current point, but only after
        // another cubic command. With the point at (10, 0) and the control at (8, 3), it is (12,
        // -3).
        const Point p1 = (prev == 'c' || prev == 's')
                             ? Point{2 * cur.x - last_ctrl.x, 2 * cur.y - last_ctrl.y}
                             : cur;
        auto p2 = pt();
        auto p3 = p2 ? pt() : std::nullopt;
        if (!p3) {
          ok = false;
          break;
        }
        cubic(p1, *p2, *p3);
        break;
      }
      case 'q':
      case 't': {
        Point q;
        if (c == 'q') {
          auto p = pt();
          if (!p) {
            ok = false;
            break;
          }
          q = *p;
        } else {
          q = (prev == 'q' || prev == 't') ? Point{2 * cur.x - last_ctrl.x, 2 * cur.y - last_ctrl.y}
                                           : cur;
        }
        auto p = pt();
        if (!p) {
          ok = false;
          break;
        }
        const Point from = cur;
        // The same curve written as a cubic, with each control point two thirds of the way from an
        // end to q. From (0, 0) by (3, 3) to (6, 0), they are (2, 2) and (4, 2).
        cubic({from.x + 2.0 / 3 * (q.x - from.x), from.y + 2.0 / 3 * (q.y - from.y)},
              {p->x + 2.0 / 3 * (q.x - p->x), p->y + 2.0 / 3 * (q.y - p->y)}, *p);
        // Replaces the control point that `cubic` has just stored, since a following 't' must
        // mirror the quadratic's own.
        last_ctrl = q;
        break;
      }
      case 'a': {
        // Each read depends on the one before, so a missing value skips the rest and `p` alone
        // tells whether all seven were there.
        auto rx = num();
        auto ry = rx ? num() : std::nullopt;
        auto angle = ry ? num() : std::nullopt;
        auto large = angle ? read_flag(s) : std::nullopt;
        auto sweep = large ? read_flag(s) : std::nullopt;
        auto p = sweep ? pt() : std::nullopt;
        if (!p) {
          ok = false;
          break;
        }
        arc_to(out, cur, *rx, *ry, *angle, *large, *sweep, *p);
        cur = *p;
        break;
      }
      default:
        ok = false;
    }
    if (!ok) break;
    prev = c;
  }
  // A lone move draws nothing.
  if (out.verbs.size() == 1) out = {};
  return out;
}

}  // namespace detail
}  // namespace morvane::svg
