#pragma once
// Pictures for the Word export: local images decoded and stored as PNG, and icons drawn
// from their SVG. Both answer none on anything they cannot read; neither throws.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::exports::docx::image {

struct Png {
  std::string bytes;
  std::uint32_t width = 0;  // pixels
  std::uint32_t height = 0;
};

// Decoding larger pictures would take hundreds of megabytes for one image.
inline constexpr std::uint64_t kMaxPixels = 40'000'000;

// A PNG, JPEG or GIF (its first frame) as PNG bytes. A PNG that decodes is kept as it is.
std::optional<Png> to_png(std::string_view bytes);

// Icons are drawn this many pixels high and at most kIconMaxWidth wide.
inline constexpr std::uint32_t kIconHeight = 64;
inline constexpr std::uint32_t kIconMaxWidth = 256;

// The SVG drawn 64 pixels high, ceil(w × 64 / h) wide (1..256), scaled by 64 / h.
std::optional<Png> rasterise_icon(std::string_view svg);

}  // namespace quarnel::exports::docx::image
