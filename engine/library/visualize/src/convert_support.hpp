#pragma once
// The shared formulas of the conversions, for the kernels, mixing and the tests.

#include <array>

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
Vec3 hexcone_to_rgb(float hue, float s, float lv, bool hsl);
Vec3 rgb_to_hexcone(Vec3 rgb, bool hsl);
Vec4 rgb_to_cmyk(Vec3 rgb);

}  // namespace morvane::library::color_detail
