#pragma once
// A PNG read for passing its compressed samples through: PDF's Flate filter with the PNG
// predictors takes a PNG's image data as it stands, so only its chunks, its palette and
// its transparency are read.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace morvane::pdfw::detail {

struct PngPass {
  std::uint32_t width = 0, height = 0;
  std::uint8_t bits = 8;
  std::uint8_t colors = 3;  // samples per pixel: 1 for grey and palette indices
  bool indexed = false;
  // RGB triples, one per palette entry: every pixel's index is within them.
  std::string palette;
  // The image data chunks joined: one zlib stream of filtered rows.
  std::string data;
  // One 8-bit sample per pixel from the palette's transparency; empty without it.
  std::vector<std::uint8_t> alpha;
};

// Reads a PNG that can be passed through: 8-bit grey or RGB without transparency, or a
// palette of 1, 2, 4 or 8 bits, not interlaced, without a colour profile. Every chunk's
// checksum is checked and the data is inflated in full (its rows counted, their filters
// known, the stream ending where the data does): what a decoder would refuse, or might
// read otherwise, is refused here, for the caller to decode. `max_bytes` bounds the
// image's size as four bytes a pixel.
std::expected<PngPass, std::string> read_png_pass(std::span<const std::uint8_t> png,
                                                  std::uint64_t max_bytes);

}  // namespace morvane::pdfw::detail
