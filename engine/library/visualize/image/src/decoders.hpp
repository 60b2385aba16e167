#pragma once
// The format decoders behind raster images. Each reads only `data`, measures the image
// against kMaxDecodeBytes before allocating its pixels, and reports its own error text.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "morvane/library/visualize/image/raster.hpp"

namespace morvane::library::image::detail {

struct Decoded {
  Pixels pixels;
  std::optional<std::string> icc;  // the embedded profile when asked for and present
};

struct DecodeError {
  bool too_large = false;  // the limits refused it
  std::string text;
};

using DecodeResult = std::expected<Decoded, DecodeError>;

DecodeResult decode_png(std::string_view data, bool want_icc);
// `orientation` (an EXIF value) turns the rows as they are decoded; other values than
// 2 to 8 leave them as stored.
DecodeResult decode_jpeg(std::string_view data, bool want_icc, std::uint32_t orientation);
DecodeResult decode_gif(std::string_view data, bool want_icc);
DecodeResult decode_webp(std::string_view data, bool want_icc);

// Whether pixels of this size stay within the decoding bound.
bool within_limit(std::uint64_t width, std::uint64_t height, std::uint64_t pixel_bytes);
inline DecodeError too_large() { return DecodeError{true, "image is too large"}; }

// The TIFF block of EXIF data inside a PNG (its eXIf chunk) or a WebP (its EXIF chunk).
std::optional<std::string_view> png_exif_block(std::string_view data);
std::optional<std::string> webp_exif_block(std::string_view data);

}  // namespace morvane::library::image::detail
