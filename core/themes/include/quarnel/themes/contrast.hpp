#pragma once
// Readability checks: contrast ratios of theme colours (WCAG 2.x relative luminance,
// translucent colours composited first).

#include <string>
#include <string_view>
#include <vector>

#include "quarnel/themes/theme.hpp"

namespace quarnel::themes {

struct ContrastFailure {
  std::string label;
  double ratio = 1.0;
  double minimum = 0.0;
};

// A pair the report measures: foreground on background, with its minimum ratio.
struct ContrastPair {
  std::string foreground;
  std::string background;
  std::string_view label;
  double minimum = 0.0;
};

// The ratio (1..21) of `fg` composited over the opaque background (channels 0..255).
double ratio(Rgba fg, double r, double g, double b);

// `fg` on `bg` on `page`; the page lies over white for a light kind, black for a dark one.
// 1.0 when any colour does not parse.
double contrast_on(std::string_view fg, std::string_view bg, std::string_view page, ThemeKind kind);

// The pairs of a theme in report order: 38, or 43 with a contrast table.
std::vector<ContrastPair> contrast_pairs(const Theme& theme);

// The pairs that fall strictly below their minimum, in pair order.
std::vector<ContrastFailure> contrast_report(const Theme& theme);

}  // namespace quarnel::themes
