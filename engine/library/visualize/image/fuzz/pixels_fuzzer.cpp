// libFuzzer target for raw pixel data: the first five bytes give the encoding and the
// sides (up to 255 each), the rest is the data.

#include "raster_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane::library::image;
  if (size < 5) return 0;
  const auto encoding = static_cast<PixelEncoding>(data[0] % 4);
  const std::uint32_t width = data[1] | std::uint32_t{data[2]} << 16;
  const std::uint32_t height = data[3] | std::uint32_t{data[4]} << 16;
  fuzz::check_raster(data + 5, size - 5, RasterFormat{PixelFormat{encoding, width, height}});
  return 0;
}
