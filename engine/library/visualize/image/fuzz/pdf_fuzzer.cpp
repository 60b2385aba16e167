// libFuzzer target for loading PDF documents and sizing their pages.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "morvane/library/visualize/image/pdf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane::library;
  const Bytes bytes = Bytes::from(std::string(reinterpret_cast<const char*>(data), size));
  auto doc = image::PdfDocument::parse(bytes);
  if (!doc) return 0;
  // Runs one index past the last page, where the size must be absent.
  for (std::size_t i = 0; i <= doc->page_count(); ++i) {
    const auto s = doc->page_size(i);
    if (s.has_value() != (i < doc->page_count())) std::abort();
    // The negated form also catches NaN, since every ordered comparison with NaN is false.
    if (s && !(s->width >= 1 && s->height >= 1)) std::abort();
  }
  return 0;
}
