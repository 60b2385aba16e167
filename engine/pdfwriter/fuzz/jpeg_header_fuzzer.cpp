// libFuzzer target over JPEG bytes: the frame header reader and the image made from it.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "jpeg.hpp"
#include "morvane/pdfwriter/pdfwriter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto info = morvane::pdfw::detail::read_jpeg_header({data, size});
  if (info && (info->width == 0 || info->height == 0)) std::abort();
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  auto image = morvane::pdfw::Image::jpeg(bytes, nullptr, false);
  if (image.has_value() != (info.has_value() && info->components != 4)) std::abort();
  return 0;
}
