/*
 * Reads a CSS colour into channel bytes and a fractional alpha, or gives nothing when the text
 * does not parse. parse_color trims the text and picks the route: hex digits, a function such as
 * rgb() or hsl(), or a lookup in the table of names. The helpers keep no state between calls.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "color_names.hpp"
#include "values.hpp"

namespace morvane::svg::detail {

namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::uint8_t clamp_byte(double v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<Rgba> parse_hex(std::string_view s) {
  for (char c : s)
    if (hex(c) < 0) return std::nullopt;
  auto pair = [&](std::size_t i) {
    return static_cast<std::uint8_t>(hex(s[i]) * 16 + hex(s[i + 1]));
  };
  // Times 17 doubles the digit: 8 becomes 136, which is 0x88, so #f80 equals #ff8800.
  auto single = [&](std::size_t i) { return static_cast<std::uint8_t>(hex(s[i]) * 17); };
  Rgba out;
  switch (s.size()) {
    case 3:
    case 4:
      out.color = {single(0), single(1), single(2)};
      if (s.size() == 4) out.alpha = single(3) / 255.0;
      return out;
    case 6:
    case 8:
      out.color = {pair(0), pair(2), pair(4)};
      if (s.size() == 8) out.alpha = pair(6) / 255.0;
      return out;
    default:
      return std::nullopt;
  }
}

// One channel of an HSL colour, with the hue in sixths of the circle. Callers pass a hue in [0, 6)
// shifted by at most 2, so one wrap in either direction is enough.
double hue_to_rgb(double t1, double t2, double h) {
  if (h < 0) h += 6;
  if (h >= 6) h -= 6;
  if (h < 1) return (t2 - t1) * h + t1;
  if (h < 3) return t2;
  if (h < 4) return (t2 - t1) * (4 - h) + t1;
  return t1;
}

// rgb(), rgba(), hsl(), hsla(): commas or blanks between, an optional alpha after a
// comma or a slash, percentages or numbers.
std::optional<Rgba> parse_function(std::string_view name, std::string_view args) {
  struct Arg {
    double v;
    bool percent;
  };
  std::vector<Arg> items;
  skip_ws(args);
  while (!args.empty()) {
    auto v = read_number(args);
    if (!v) return std::nullopt;
    bool percent = false;
    if (args.starts_with("%")) {
      percent = true;
      args.remove_prefix(1);
    } else if (args.starts_with("deg")) {
      // Degrees are the only unit skipped. Another one stays in the text, and the next read_number
      // has to cope with it.
      args.remove_prefix(3);
    }
    items.push_back({*v, percent});
    skip_ws(args);
    if (!args.empty() && (args.front() == ',' || args.front() == '/')) args.remove_prefix(1);
    skip_ws(args);
  }
  if (items.size() != 3 && items.size() != 4) return std::nullopt;
  Rgba out;
  if (items.size() == 4) {
    out.alpha = std::clamp(items[3].percent ? items[3].v / 100 : items[3].v, 0.0, 1.0);
  }
  if (name == "rgb" || name == "rgba") {
    auto channel = [](Arg a) { return clamp_byte(a.percent ? a.v * 255 / 100 : a.v); };
    out.color = {channel(items[0]), channel(items[1]), channel(items[2])};
    return out;
  }
  double h = std::fmod(items[0].v, 360.0);
  // fmod keeps the sign, so -120 stays -120 and becomes 240 here, then 4 after the division.
  if (h < 0) h += 360;
  h /= 60;
  const double s = std::clamp(items[1].v / 100, 0.0, 1.0);
  const double l = std::clamp(items[2].v / 100, 0.0, 1.0);
  // For hsl(120, 100%, 50%), t2 is 1, t1 is 0 and h is 2. Red looks up 4 and gets 0, green looks
  // up 2 and gets 1, blue looks up 0 and gets 0: pure green.
  const double t2 = l <= 0.5 ? l * (s + 1) : l + s - l * s;
  const double t1 = l * 2 - t2;
  out.color = {clamp_byte(hue_to_rgb(t1, t2, h + 2) * 255), clamp_byte(hue_to_rgb(t1, t2, h) * 255),
               clamp_byte(hue_to_rgb(t1, t2, h - 2) * 255)};
  return out;
}

}  // namespace

std::optional<Rgba> parse_color(std::string_view s) {
  s = trim(s);
  if (s.empty()) return std::nullopt;
  if (s.front() == '#') return parse_hex(s.substr(1));
  const std::string l = lower(s);
  if (l == "transparent") return Rgba{{0, 0, 0}, 0};
  const auto open = l.find('(');
  if (open != std::string::npos) {
    // The closing bracket also guarantees that the length minus open minus 2 below cannot wrap
    // around.
    if (l.back() != ')') return std::nullopt;
    const std::string name(trim(std::string_view(l).substr(0, open)));
    if (name != "rgb" && name != "rgba" && name != "hsl" && name != "hsla") return std::nullopt;
    return parse_function(name, std::string_view(l).substr(open + 1, l.size() - open - 2));
  }
  const auto* end = std::end(kNamedColors);
  // The binary search needs kNamedColors sorted by name in byte order, with lower-case names to
  // match the lowered key.
  const auto* it =
      std::lower_bound(std::begin(kNamedColors), end, l,
                       [](const NamedColor& c, const std::string& k) { return c.name < k; });
  if (it == end || it->name != l) return std::nullopt;
  return Rgba{{static_cast<std::uint8_t>(it->rgb >> 16), static_cast<std::uint8_t>(it->rgb >> 8),
               static_cast<std::uint8_t>(it->rgb)},
              1};
}

}  // namespace morvane::svg::detail
