// libFuzzer target for the PNG decoder, with EXIF, resolution and orientation.

#include "raster_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane::library::image;
  fuzz::check_raster(data, size, RasterFormat{ExchangeFormat::Png});
  return 0;
}
