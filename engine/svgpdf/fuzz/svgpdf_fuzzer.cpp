// libFuzzer target: trees built from random bytes drawn into a throw-away page, pattern
// cells and nested rasters included; the file is finished so that every stream is made.

#include <cstdint>
#include <string_view>

#include "morvane/svg/svg.hpp"
#include "morvane/svgpdf/svgpdf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto tree = svg::Tree::from_data(bytes, svg::Options{});
  if (!tree) return 0;
  pdfw::Document doc;
  if (!doc.start_page({100, 100})) return 0;
  svgpdf::Options options;
  options.document = &doc;
  options.image = [](const svg::Image&) -> std::optional<pdfw::Image> {
    pdfw::RasterSource src;
    src.width = 1;
    src.height = 1;
    src.color = std::make_shared<const std::vector<std::uint8_t>>(3, 128);
    auto image = pdfw::Image::raster(src);
    if (!image) return std::nullopt;
    return *image;
  };
  (void)svgpdf::draw(*tree, doc.surface(), {100, 100}, options);
  doc.end_page();
  (void)std::move(doc).finish();
  return 0;
}
