#pragma once
// The frame header of a JPEG file: what the writer needs to pass the file through.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace morvane::pdfw::detail {

struct JpegInfo {
  std::uint32_t width = 0, height = 0;
  std::uint8_t components = 0;
  std::uint8_t bits = 8;
  bool adobe_inverted = false;  // an Adobe APP14 marker (CMYK written inverted)
};

// Walks the markers up to the first start-of-frame, every length checked against the
// bytes that remain.
std::expected<JpegInfo, std::string> read_jpeg_header(std::span<const std::uint8_t> data);

}  // namespace morvane::pdfw::detail
