#pragma once
// One fuzz input as font bytes: every face of the file, its info, metrics, math
// constants, an instance at a few coordinates and the box of a few glyphs. False when
// a result breaks what callers rely on; a crash or a hang is the other failure.

#include <cstddef>
#include <cstdint>
#include <string>

#include "morvane/library/text/font.hpp"
#include "morvane/library/text/item.hpp"

namespace morvane::library::text::fuzz {

inline bool info_sound(const FontInfo& info) {
  if (info.variant.weight.value < 100 || info.variant.weight.value > 900) return false;
  if (info.variant.stretch.value < 500 || info.variant.stretch.value > 2000) return false;
  for (const auto& a : info.axes) {
    if (!(a.min <= a.max)) return false;
  }
  std::uint64_t total = 0;
  for (std::uint32_t n : info.coverage.runs()) total += n;
  return total <= 0x110000;
}

inline bool check_font(const std::uint8_t* data, std::size_t size) {
  const Bytes bytes = Bytes::from(std::string(reinterpret_cast<const char*>(data), size));
  for (std::uint32_t i = 0; i < 3; ++i) {
    if (auto face = SfntFace::parse(bytes.view(), i)) {
      if (auto info = FontInfo::from_ttf(*face); info && !info_sound(*info)) return false;
    }
  }
  for (const Font& font : Font::iter(bytes)) {
    if (!info_sound(font.info())) return false;
    const FaceVariant variants[] = {{}, {FontStyle::Oblique, FontWeight{900}, FontStretch{500}}};
    for (const auto& v : variants) {
      const FontInstance inst =
          font.instantiate(v, {{Tag::of("wght"), 123.5f}, {Tag::of("zzzz"), 1}}, Abs::pt(11));
      (void)inst.math();
      for (std::uint16_t g : {0, 1, 2, 3, 65535}) {
        (void)inst.x_advance(g);
        (void)inst.y_advance(g);
      }
      TextItem item{inst, Abs::pt(10), Paint::solid(Color()), "ab", {}};
      for (std::uint16_t g : {0, 1, 2, 3}) {
        Glyph glyph;
        glyph.id = g;
        glyph.x_advance = Em(0.5);
        item.glyphs.push_back(glyph);
      }
      (void)item.bbox();
      (void)inst.edges(TopEdgeMetric::Bounds, BottomEdgeMetric::Bounds, Abs::pt(10),
                       {std::uint16_t{1}});
    }
  }
  return true;
}

}  // namespace morvane::library::text::fuzz
