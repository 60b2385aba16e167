/*
 * Turns the system accent color into a hex string that contrasts with the reading background, and
 * supplies fixed warning and favorite colors. current() resolves the accent once for each scheme:
 * a fallback stands in when the system reports none, then readable() moves the color toward black
 * or white until the contrast is high enough. Nothing is kept between calls.
 */
#include "quarnel/app/accent_color.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quarnel::app::settings {

namespace {
// Undoes the sRGB curve, because the luminance weights apply to linear light.
double linear(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
// NaN and infinity become 0; 0.5 gives 127.5, which rounds to 128.
int byte(double c) {
  const double v = std::round(std::clamp(std::isfinite(c) ? c : 0.0, 0.0, 1.0) * 255);
  return static_cast<int>(v);
}
// The WCAG ratio: 1 for equal luminances, 21 for black on white, in either argument order.
double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }
}  // namespace

double Rgb::luminance() const {
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

std::string Rgb::hex() const {
  // Room for "#", six digits and the terminator; byte() keeps each channel to two digits.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(r), byte(g), byte(b));
  return text;
}

namespace accent_color {

// Each step mixes from the original color, not from the last result, so the steps stay even. A
// color that already passes comes back unchanged, and at t = 1 the pure target is returned even if
// it misses the minimum.
Rgb readable(Rgb color, Rgb background, double minimum) {
  const double lb = background.luminance();
  const Rgb target = lb > 0.5 ? Rgb{0, 0, 0} : Rgb{1, 1, 1};
  double t = 0;
  Rgb current = color;
  for (;;) {
    if (contrast(current.luminance(), lb) >= minimum || t >= 1) return current;
    t += 0.05;
    // Past 19 steps t is a hair above 0.95; the 20th lands on the target itself.
    const double u = std::min(t, 1.0);
    current = Rgb{color.r + (target.r - color.r) * u, color.g + (target.g - color.g) * u,
                  color.b + (target.b - color.b) * u};
  }
}

std::string resolve(const SystemAppearance& system, ColorScheme scheme, Rgb background) {
  const Rgb accent = system.accent(scheme).value_or(kFallback);
  return readable(accent, background, kMinimumContrast).hex();
}

Pair current(const SystemAppearance& system) {
  return {resolve(system, ColorScheme::light, kLightBackground),
          resolve(system, ColorScheme::dark, kDarkBackground)};
}

}  // namespace accent_color

namespace accessible_colors {

// Adwaita's orange 3 and yellow 3, the palette the desktop's dark style uses.
constexpr Rgb kOrange{255.0 / 255, 120.0 / 255, 0.0 / 255};
constexpr Rgb kYellow{246.0 / 255, 211.0 / 255, 45.0 / 255};

Rgb warning(ColorScheme scheme, ColorContrast contrast) {
  if (scheme == ColorScheme::dark)
    return contrast == ColorContrast::increased ? Rgb{1.0, 0.72, 0.4} : kOrange;
  return contrast == ColorContrast::increased ? Rgb{0.55, 0.27, 0.0} : Rgb{0.62, 0.31, 0.0};
}

Rgb favorite(ColorScheme scheme, ColorContrast contrast) {
  if (scheme == ColorScheme::dark)
    return contrast == ColorContrast::increased ? Rgb{1.0, 0.85, 0.3} : kYellow;
  return contrast == ColorContrast::increased ? Rgb{0.55, 0.38, 0.0} : Rgb{0.6, 0.4, 0.0};
}

}  // namespace accessible_colors

}  // namespace quarnel::app::settings
