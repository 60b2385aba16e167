#pragma once
// The shared formulas of the conversions, for the kernels, mixing and the tests.

#include <array>
#include <cmath>

#include "morvane/library/visualize/color.hpp"

namespace morvane::library::color_detail {

using Vec3 = std::array<float, 3>;

// NaN passes through: each caller decides what a NaN component means. Inline: every
// converted component goes through it.
inline float clamp01(float v) {
  if (v < 0) return 0;
  if (v > 1) return 1;
  return v;
}
float srgb_encode(float v);
float srgb_decode(float v);
Vec3 linear_to_oklab(Vec3 rgb);
Vec3 oklab_to_lms_roots(Vec3 lab);
Vec3 oklab_to_linear(Vec3 lab);
float luminance_linear(Vec3 rgb);
float luminance_oklab(Vec3 lab);
Vec3 oklch_to_oklab(float L, float C, float h);
Vec3 oklab_to_oklch(Vec3 lab);
// HSL (hsl true) or HSV to sRGB, and back; hues in degrees, the result's hue unwrapped.
// Inline: a gradient's walk converts every sample.
inline Vec3 hexcone_to_rgb(float hue, float s, float lv, bool hsl) {
  // A hue in [0°, 360°) (mostly, along a walk) is its own reduction, and one a turn on
  // (a mix across 0°) that less a turn, as `reduced_hue` has it: the call is spared.
  const float turned = hue >= 360.0f && hue < 720.0f ? hue - 360.0f : hue;
  const float H = (turned >= 0x1p-126f && turned < 360.0f ? turned : reduced_hue(hue)) / 60.0f;
  float C, m;
  if (hsl) {
    C = (1.0f - std::fabs(2.0f * lv - 1.0f)) * s;
    m = lv - C / 2.0f;
  } else {
    C = s * lv;
    m = lv - C;
  }
  // The sector of the hue; one outside [0, 6) (NaN) takes the last. Within the range
  // twice the floor of H / 2 is found by comparing, not through the sector's integer: the
  // colour waits on this, the branch on the sector is predicted.
  const bool in_range = H >= 0 && H < 6;
  const int sector = in_range ? static_cast<int>(H) : 5;
  const float twice_half = in_range ? (H >= 4.0f   ? 4.0f
                                       : H >= 2.0f ? 2.0f
                                                   : 0.0f)
                                    : 2.0f * std::floor(H / 2.0f);
  const float X = C * (1.0f - std::fabs(H - twice_half - 1.0f));
  // Branches rather than a table of the sector's order: along a gradient the sector
  // rarely changes, and a predicted branch does not wait for the division above.
  Vec3 out;
  switch (sector) {
    case 0:
      out = {C, X, 0};
      break;
    case 1:
      out = {X, C, 0};
      break;
    case 2:
      out = {0, C, X};
      break;
    case 3:
      out = {0, X, C};
      break;
    case 4:
      out = {X, 0, C};
      break;
    default:
      out = {C, 0, X};
      break;
  }
  return {out[0] + m, out[1] + m, out[2] + m};
}
Vec3 rgb_to_hexcone(Vec3 rgb, bool hsl);
Vec4 rgb_to_cmyk(Vec3 rgb);

}  // namespace morvane::library::color_detail
