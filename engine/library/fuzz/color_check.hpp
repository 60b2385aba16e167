#pragma once
// The colour checks the fuzz target and the corpus replay share: hex parsing of arbitrary
// text, and arbitrary floats (NaN, infinities, subnormals) through every conversion and
// kernel. Returns false where a result breaks a promise (a hex text of the wrong shape).

#include <cstdint>
#include <cstring>
#include <string_view>

#include "morvane/library/visualize/color.hpp"

namespace morvane::library::fuzz {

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
  }
  return true;
}

}  // namespace morvane::library::fuzz
