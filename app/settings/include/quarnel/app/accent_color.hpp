#pragma once
// The accent colour the page and the theme swatches use, resolved once for each
// appearance and pushed toward black or white until it is readable on that background;
// and two fixed status colours.

#include <optional>
#include <string>
#include <utility>

#include "quarnel/app/appearance.hpp"

namespace quarnel::app::settings {

// An sRGB colour, components 0 ... 1.
struct Rgb {
  double r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
  // Relative luminance as WCAG 2.0 defines it.
  double luminance() const;
  // "#rrggbb", lower case, each component rounded half away from zero.
  std::string hex() const;
};

// What the desktop tells of its accent colour. The desktops this app supports so far
// publish none, so the answer is often none and the fallback applies.
class SystemAppearance {
 public:
  virtual ~SystemAppearance() = default;
  // The control accent for the light or dark appearance; none when it cannot be read.
  virtual std::optional<Rgb> accent(ColorScheme scheme) const = 0;
};

// Publishes no accent.
class NoSystemAccent final : public SystemAppearance {
 public:
  std::optional<Rgb> accent(ColorScheme) const override { return std::nullopt; }
};

namespace accent_color {
inline constexpr Rgb kLightBackground{1, 1, 1};
inline constexpr Rgb kDarkBackground{30.0 / 255, 30.0 / 255, 31.0 / 255};
inline constexpr Rgb kFallback{10.0 / 255, 102.0 / 255, 216.0 / 255};
inline constexpr double kMinimumContrast = 4.5;

// Blends from the colour toward black (on a light background) or white in steps of 0.05
// until the contrast reaches `minimum`; at most 20 steps, ending at the target itself.
Rgb readable(Rgb color, Rgb background, double minimum);
// The system accent (or the fallback) made readable on `background`, as hex.
std::string resolve(const SystemAppearance& system, ColorScheme scheme, Rgb background);
// Light against white, dark against #1e1e1f.
struct Pair {
  std::string light, dark;
  friend bool operator==(const Pair&, const Pair&) = default;
};
Pair current(const SystemAppearance& system);
}  // namespace accent_color

enum class ColorContrast { standard, increased };

// Fixed status colours that stay readable in each scheme and contrast; the standard dark
// ones are the desktop palette's orange and yellow.
namespace accessible_colors {
Rgb warning(ColorScheme scheme, ColorContrast contrast);
Rgb favorite(ColorScheme scheme, ColorContrast contrast);
}  // namespace accessible_colors

}  // namespace quarnel::app::settings
