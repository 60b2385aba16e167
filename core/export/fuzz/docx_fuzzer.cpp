// libFuzzer target: any bytes as a picture to decode and as a document to write as a
// Word body. Neither may crash, and every decoded picture must decode again.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "docx_image.hpp"
#include "docx_package.hpp"
#include "quarnel/docbuild/build.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace docx = quarnel::exports::docx;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto png = docx::image::to_png(bytes); png && !docx::image::to_png(png->bytes))
    return 1;
  const auto document =
      quarnel::docbuild::from_source(bytes, quarnel::util::format::Format::Markdown, std::nullopt,
                                     quarnel::structure::dialect::Dialect{});
  const quarnel::settings::Settings settings;
  const auto parts = docx::build_xml(document, std::nullopt, settings, "t", std::nullopt, {}, {});
  return parts.size() >= 18 ? 0 : 1;
}
