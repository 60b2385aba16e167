// Written forms: each colour as the call of its own constructor, so that evaluating the
// text rebuilds it up to the rounding of the printed numbers.

#include <cmath>
#include <numbers>

#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/visualize/color.hpp"

namespace morvane::library {

namespace {

// Scales a component from the 0 to 1 range, so 0.5 becomes 50%, and writes NaN as zero.
std::string percent(float v) {
  return format_float(std::isnan(v) ? 0.0 : double{v} * 100.0, 2, false, "%");
}
std::string plain(float v) { return format_float(double{v}, 3, false, ""); }
// The hue is brought into one turn before printing, so a stored -90 reads 270deg.
std::string degrees(float hue) {
  return format_float(script_hue_radians(hue) / (std::numbers::pi / 180.0), 2, false, "deg");
}

// Joins ready-made arguments with commas. Alpha is added only when the caller asks for it and it
// is not exactly 1, so opaque colours stay short.
std::string call(std::string_view name, std::initializer_list<std::string> args, bool with_alpha,
                 float alpha) {
  std::string out(name);
  out += '(';
  bool first = true;
  for (const std::string& a : args) {
    if (!first) out += ", ";
    out += a;
    first = false;
  }
  if (with_alpha && alpha != 1.0f) {
    out += ", ";
    out += percent(alpha);
  }
  out += ')';
  return out;
}

}  // namespace

std::string process_repr(const ProcessColor& p) {
  const Vec4& c = p.c;
  switch (p.variant) {
    case ColorVariant::Luma:
      return call("luma", {percent(c[0])}, true, c[1]);
    case ColorVariant::Oklab:
      return call("oklab", {percent(c[0]), plain(c[1]), plain(c[2])}, true, c[3]);
    case ColorVariant::Oklch:
      return call("oklch", {percent(c[0]), plain(c[1]), degrees(c[2])}, true, c[3]);
    case ColorVariant::Rgb:
      // Goes through hex bytes, so steps finer than 1/255 are lost; a red of 0.5 is written as 80.
      return "rgb(" + repr_str(p.to_hex()) + ")";
    case ColorVariant::LinearRgb:
      return call("color.linear-rgb", {percent(c[0]), percent(c[1]), percent(c[2])}, true, c[3]);
    // The fourth component is black, not alpha. Passed as alpha, a full 100% black would vanish
    // from the text.
    case ColorVariant::Cmyk:
      return call("cmyk", {percent(c[0]), percent(c[1]), percent(c[2]), percent(c[3])}, false, 1);
    case ColorVariant::Hsl:
      return call("color.hsl", {degrees(c[0]), percent(c[1]), percent(c[2])}, true, c[3]);
    case ColorVariant::Hsv:
      return call("color.hsv", {degrees(c[0]), percent(c[1]), percent(c[2])}, true, c[3]);
  }
  // Reached only when the variant holds none of the enumerators above.
  return "rgb()";
}

std::string colorant_name_repr(const SpotColorantName& n) {
  return repr_str(n.all ? std::string_view("all") : std::string_view(n.name));
}

// A missing name is written as a bare none, which differs from a colorant whose name is the quoted
// string "none".
std::string colorant_repr(const SpotColorant& c) {
  return "color.spot(" + (c.name ? colorant_name_repr(*c.name) : std::string("none")) + ", " +
         process_repr(c.fallback) + ")";
}

// A spot colour without a colorant record is written with a default one. A tint of 0.25 ends the
// text with .tint(25%).
std::string color_repr(const Color& c) {
  if (!is_spot(c)) return process_repr(stored_process(c));
  const SpotColorant none;
  return colorant_repr(c.spot ? *c.spot : none) + ".tint(" +
         format_float(std::isnan(c.tint) ? 0.0 : c.tint * 100.0, 2, false, "%") + ")";
}

}  // namespace morvane::library
