// libFuzzer target for the JPEG decoder, with EXIF, resolution and orientation.

#include "raster_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane::library::image;
  fuzz::check_raster(data, size, RasterFormat{ExchangeFormat::Jpg});
  return 0;
}
