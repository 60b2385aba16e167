// libFuzzer target: trees built from random bytes drawn into a throw-away page, pattern
// cells and nested rasters included; the file is finished so that every stream is made.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string_view>

#include "morvane/svg/svg.hpp"
#include "morvane/svgpdf/svgpdf.hpp"

namespace {

// Options whose text finds a face for every family when DejaVu Sans is installed.
const morvane::svg::Options& options_with_a_face() {
  using namespace morvane;
  static const svg::Options options = [] {
    svg::Options o;
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    if (!in) return o;
    auto data = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                                    std::istreambuf_iterator<char>());
    svg::Face face;
    face.source = {data, *data};
    face.families = {{"DejaVu Sans", "en"}};
    face.covers = [](char32_t) { return true; };
    svg::make_mut(o.fontdb).push(std::move(face));
    o.font_family = "DejaVu Sans";
    o.select_font = [](const svg::FontRequest&, svg::SharedFontDatabase&) {
      return std::optional<svg::FaceId>(0);
    };
    return o;
  }();
  return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto tree = svg::Tree::from_data(bytes, options_with_a_face());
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
  options.pixels = [](const svg::Image&) -> std::optional<svgpdf::Pixels> {
    return svgpdf::Pixels{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}};
  };
  (void)svgpdf::draw(*tree, doc.surface(), {100, 100}, options);
  doc.end_page();
  (void)std::move(doc).finish();
  return 0;
}
