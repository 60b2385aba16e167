#pragma once
// What every raster fuzz target checks: decoding fails with a message or gives pixels
// whose buffer matches their sides, and every orientation keeps the pixel count.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "morvane/library/visualize/image/raster.hpp"

namespace morvane::library::image::fuzz {

inline void check_raster(const std::uint8_t* data, std::size_t size, const RasterFormat& format) {
  const Bytes bytes = Bytes::from(std::string(reinterpret_cast<const char*>(data), size));
  auto r = decode_raster(bytes, format, {});
  if (!r) {
    if (r.error().view().empty() || r.error().view().back() == '(') std::abort();
    return;
  }
  const Pixels& p = r->dynamic();
  if (p.data.size() != p.row_bytes() * p.height) std::abort();
  if (p.data.size() > kMaxDecodeBytes) std::abort();
  if (r->dpi() && !(*r->dpi() > 0)) std::abort();
  // Small images only: the turns copy the pixels.
  if (p.data.size() > (1u << 20)) return;
  for (std::uint32_t o = 1; o <= 8; ++o) {
    Pixels turned = p;
    apply_orientation(turned, o);
    if (turned.data.size() != p.data.size()) std::abort();
    if (std::uint64_t{turned.width} * turned.height != std::uint64_t{p.width} * p.height)
      std::abort();
  }
}

}  // namespace morvane::library::image::fuzz
