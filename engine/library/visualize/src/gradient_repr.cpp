// The source form of a gradient: the constructor call that made it, with the named
// arguments that differ from their defaults, then every processed stop.

#include <cmath>
#include <limits>
#include <numbers>

#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/visualize/color_funcs.hpp"
#include "morvane/library/visualize/gradient.hpp"

namespace morvane::library {

namespace {

// Writes a gradient back as a constructor call. gradient_repr picks the writer for the stored
// kind; each writer adds its own non-default arguments, then write_common adds space and
// placement, and write_stops ends the list. Each named argument brings its own trailing comma and
// space, so the stops have to come last.
constexpr double kDegree = 0.017453292519943295;
constexpr double kEps = std::numeric_limits<double>::epsilon();

std::string ratio_text(double r) { return format_float(r * 100, 2, false, "%"); }
std::string degrees_text(double deg) { return format_float(deg, 2, false, "deg"); }

// Brings an angle into one positive turn, so -90 degrees matches 270 and a full turn matches 0.
double folded(double a) {
  const double turn = 2 * std::numbers::pi;
  double f = std::fmod(a, turn);
  if (f < 0) f += turn;
  return f;
}

// Oklab and auto placement are left out as defaults. The spot test comes first because a spot
// space is always written, whatever its process field holds.
void write_common(std::string& out, const ColorSpace& space, const Smart<RelativeTo>& relative) {
  if (space.spot || space.process != ProcessColorSpace::Oklab)
    out += "space: " + repr(color_space_value(space)) + ", ";
  if (relative.is_custom())
    out += std::string("relative: ") +
           (relative.custom_value() == RelativeTo::Self ? "\"self\"" : "\"parent\"") + ", ";
}

template <class Offset>
void write_stops(std::string& out, const ProcessedStops& stops, Offset&& offset) {
  for (std::size_t i = 0; i < stops.size(); ++i) {
    if (i > 0) out += ", ";
    out += "(" + color_repr(stops[i].color) + ", " + offset(stops[i].offset.v) + ")";
  }
}

void write_center(std::string& out, const char* name, const Axes<Ratio>& c) {
  out += std::string(name) + ": (" + ratio_text(c.x.v) + ", " + ratio_text(c.y.v) + "), ";
}

std::string linear_repr(const LinearGradient& g) {
  std::string out = "gradient.linear(";
  const double f = folded(g.angle.rad);
  const double pi = std::numbers::pi;
  // Left to right is the default, so nothing is written.
  if (std::fabs(f) < kEps) {
  } else if (std::fabs(f - pi / 2) < kEps) {
    out += "dir: ttb, ";
  } else if (std::fabs(f - pi) < kEps) {
    out += "dir: rtl, ";
  } else if (std::fabs(f - 3 * pi / 2) < kEps) {
    out += "dir: btt, ";
  } else {
    // Writes the stored angle, not the folded one, so 405 degrees stays 405deg.
    out += "angle: " + degrees_text(g.angle.rad / kDegree) + ", ";
  }
  write_common(out, g.space, g.relative);
  write_stops(out, g.stops, ratio_text);
  return out + ")";
}

std::string radial_repr(const RadialGradient& g) {
  std::string out = "gradient.radial(";
  if (!(g.center.x.v == 0.5 && g.center.y.v == 0.5)) write_center(out, "center", g.center);
  if (g.radius.v != 0.5) out += "radius: " + ratio_text(g.radius.v) + ", ";
  // Compared with this gradient's own center, not with 50%, because that is what an auto focal
  // center resolves to.
  if (!(g.focal_center.x.v == g.center.x.v && g.focal_center.y.v == g.center.y.v))
    write_center(out, "focal-center", g.focal_center);
  if (g.focal_radius.v != 0) out += "focal-radius: " + ratio_text(g.focal_radius.v) + ", ";
  write_common(out, g.space, g.relative);
  write_stops(out, g.stops, ratio_text);
  return out + ")";
}

std::string conic_repr(const ConicGradient& g) {
  std::string out = "gradient.conic(";
  if (folded(g.angle.rad) > kEps) out += "angle: " + degrees_text(g.angle.rad / kDegree) + ", ";
  if (!(g.center.x.v == 0.5 && g.center.y.v == 0.5)) write_center(out, "center", g.center);
  write_common(out, g.space, g.relative);
  // Conic offsets are shown as angles around the circle: 0.25 becomes 90deg. A NaN is shown as
  // 0deg.
  write_stops(out, g.stops, [](double o) {
    double deg = (o * 360 * kDegree) / kDegree;
    if (std::isnan(deg)) deg = 0;
    return degrees_text(deg);
  });
  return out + ")";
}

}  // namespace

std::string gradient_repr(const Gradient& g) {
  const GradientRepr& r = gradient_record(g);
  if (const auto* l = std::get_if<LinearGradient>(&r.v)) return linear_repr(*l);
  if (const auto* rad = std::get_if<RadialGradient>(&r.v)) return radial_repr(*rad);
  // Only the conic kind is left here; std::get would throw for any kind added without a branch
  // above.
  return conic_repr(std::get<ConicGradient>(r.v));
}

}  // namespace morvane::library
