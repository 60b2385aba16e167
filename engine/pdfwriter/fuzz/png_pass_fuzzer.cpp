// libFuzzer target over PNG bytes: the reader that passes image data through, and the
// image made from what it reads.

#include <cstdint>
#include <cstdlib>

#include "morvane/pdfwriter/pdfwriter.hpp"
#include "png.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint64_t kLimit = std::uint64_t{64} << 20;
  const auto read = morvane::pdfw::detail::read_png_pass({data, size}, kLimit);
  if (read) {
    const std::uint64_t pixels = std::uint64_t{read->width} * read->height;
    if (pixels == 0 || pixels > kLimit / 4) std::abort();
    if (!read->alpha.empty() && read->alpha.size() != pixels) std::abort();
    if (read->indexed && (read->palette.empty() || read->palette.size() % 3 != 0)) std::abort();
  }
  if (morvane::pdfw::Image::png({data, size}, kLimit).has_value() != read.has_value()) std::abort();
  return 0;
}
