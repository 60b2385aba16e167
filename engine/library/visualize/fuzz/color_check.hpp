#pragma once
// The colour checks the fuzz target and the corpus replay share: hex parsing of arbitrary
// text, and arbitrary floats (NaN, infinities, subnormals) through every conversion and
// kernel, mixing with arbitrary weights, hue rotation and spot tints. Returns false where a
// result breaks a promise (a hex text of the wrong shape, a tint outside 0 to 1).

#include <cstdint>
#include <cstring>
#include <string_view>

#include "morvane/library/visualize/color_funcs.hpp"

namespace morvane::library::fuzz {

inline bool tint_in_range(const Color& c) { return !is_spot(c) || (c.tint >= 0 && c.tint <= 1); }

inline bool check_script_ops(const ProcessColor& p, float f) {
  const Color c = make_color(p);
  const WeightedColor pair[2] = {{c, f}, {make_color(p.to_oklch()), 1.0 - f}};
  for (int s = 0; s < 8; ++s) {
    (void)color_mix(pair, ColorSpace{static_cast<ProcessColorSpace>(s), nullptr});
    (void)color_rotate(c, Span(), static_cast<ProcessColorSpace>(s), Angle{f});
  }
  (void)color_mix(pair, std::nullopt);
  (void)color_negate(c, Smart<ColorSpace>());
  (void)color_lighten(c, f);
  auto colorant = std::make_shared<const SpotColorant>(SpotColorant{std::nullopt, p});
  auto tint = spot_tint(colorant, Ratio{f});
  if (!tint) return true;
  const Color spots[] = {*tint, color_lighten(*tint, f), color_darken(*tint, f)};
  for (const Color& s : spots) {
    if (!tint_in_range(s)) return false;
    (void)color_to_process(s).to_hex();
    (void)color_repr(s);
  }
  const WeightedColor tints[2] = {{spots[1], f}, {spots[2], 1}};
  if (auto m = color_mix(tints, std::nullopt); m && !tint_in_range(*m)) return false;
  if (auto n = color_negate(*tint, Smart<ColorSpace>()); n && !tint_in_range(*n)) return false;
  return true;
}

inline bool check_color(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto parsed = ProcessColor::from_str(text)) {
    const std::string hex = parsed->to_hex();
    if (hex.size() != 7 && hex.size() != 9) return false;
    if (!(*ProcessColor::from_str(hex) == *parsed)) return false;
  }
  // Then the bytes as a variant number, four floats and a factor, as long as they last.
  while (size >= 1 + 5 * sizeof(float)) {
    ProcessColor p;
    p.variant = static_cast<ColorVariant>(data[0] % 8);
    std::memcpy(p.c.data(), data + 1, 4 * sizeof(float));
    float f;
    std::memcpy(&f, data + 1 + 4 * sizeof(float), sizeof f);
    data += 1 + 5 * sizeof(float);
    size -= 1 + 5 * sizeof(float);
    for (int s = 0; s < 8; ++s) {
      const ProcessColor q = p.to_space(static_cast<ProcessColorSpace>(s));
      (void)q.to_vec4_u8();
      const std::string hex = q.to_hex();
      if (hex.size() != 7 && hex.size() != 9) return false;
      (void)p.negate(static_cast<ProcessColorSpace>(s));
    }
    (void)p.lighten(f).darken(f);
    (void)p.saturate(Span(), f);
    (void)p.desaturate(Span(), f);
    (void)color_scale_alpha(make_color(p), f);
    (void)process_repr(p);
    (void)p.components(true);
    if (!check_script_ops(p, f)) return false;
  }
  return true;
}

}  // namespace morvane::library::fuzz
