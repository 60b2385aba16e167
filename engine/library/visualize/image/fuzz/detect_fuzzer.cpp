// libFuzzer target for recognising image formats by content and by file name.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "morvane/library/visualize/image/format.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane::library::image;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto content = ImageFormat::detect(bytes);
  const auto exchange = detect_exchange(bytes);
  // The raster signatures decide first, and raw pixels are never recognised.
  if (exchange && content != ImageFormat(*exchange)) std::abort();
  if (content) {
    if (const auto* r = std::get_if<RasterFormat>(&content->v);
        r && std::holds_alternative<PixelFormat>(r->v))
      std::abort();
  }
  if (auto path = morvane::syntax::VirtualPath().join(bytes))
    (void)determine_format_from_path(*path);
  return 0;
}
