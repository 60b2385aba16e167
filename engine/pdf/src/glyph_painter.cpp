// The writer's painter of colour glyphs: PNG strikes as images (decoded with the image
// library's limits), COLR paint graphs, and SVG documents through the SVG tree and its
// PDF drawing. A glyph whose picture cannot be read is drawn blank.

#include <algorithm>
#include <mutex>

#include "colr.hpp"
#include "context.hpp"
#include "lru.hpp"
#include "morvane/parallel/pool.hpp"
#include "morvane/pdf/nested_raster.hpp"
#include "morvane/svgpdf/svgpdf.hpp"

namespace morvane::pdf {

namespace img = library::image;

namespace {

constexpr std::array<char, 4> kColr{'C', 'O', 'L', 'R'};

// The box a glyph's picture fills: its ink box, else its advance standing on the
// baseline as a square.
pdfw::Rect picture_box(const pdfw::Font& font, std::uint16_t glyph) {
  if (auto e = font.extents(glyph)) return *e;
  const float em = font.units_per_em();
  const float advance = font.advance(glyph) > 0 ? font.advance(glyph) : em;
  return {0, -0.2f * em, advance, 0.8f * advance};
}

colr::Source colr_source(const pdfw::Font& font, std::uint16_t glyph, pdfw::Color foreground) {
  colr::Source s;
  s.table = font.table(kColr);
  s.palette = font.palette();
  s.foreground = foreground;
  s.outline = [&font](std::uint16_t g) { return font.outline(g); };
  const float em = font.units_per_em();
  // Without a clip box a fill covers the glyph's box and a margin of an em around it.
  const pdfw::Rect ink = picture_box(font, glyph);
  s.box = {std::min(ink.x0, 0.0f) - em, std::min(ink.y0, 0.0f) - em, std::max(ink.x1, em) + em,
           std::max(ink.y1, em) + em};
  return s;
}

// Glyph pictures by the digest of their PNG: a page of emoji holds hundreds, decoded
// together ahead of their painting.
using GlyphImage = std::optional<pdfw::Image>;

LruCache<GlyphImage>& png_cache() {
  static auto* cache = new LruCache<GlyphImage>(1024);
  return *cache;
}

GlyphImage png_image(const pdfw::Font& font, std::uint16_t glyph) {
  const auto png = font.png(glyph);
  if (png.empty()) return std::nullopt;
  const std::string_view data(reinterpret_cast<const char*>(png.data()), png.size());
  utils::StableHasher h;
  h.write(data);
  return png_cache().get_or(h.finish128(), [&]() -> GlyphImage {
    // Most strikes (palettes with transparency) need no decoding: their compressed samples
    // are written as they stand. The writer refuses the rest, decoded here.
    if (auto passed = pdfw::Image::png(png, img::kMaxDecodeBytes)) return *passed;
    auto raster = img::RasterImage::new_impl(library::Bytes::from(std::string(data)),
                                             img::RasterFormat{img::ExchangeFormat::Png}, {});
    if (!raster) return std::nullopt;
    // Compressed fast: at zlib's usual level they would cost several times their decoding.
    auto image = convert_raster(*raster, false, true);
    if (!image) return std::nullopt;
    return *image;
  });
}

void paint_png(const pdfw::Font& font, std::uint16_t glyph, pdfw::Surface& surface) {
  const GlyphImage image = png_image(font, glyph);
  if (!image) return;
  const pdfw::Rect box = picture_box(font, glyph);
  const auto size = pdfw::Size::make(box.x1 - box.x0, box.y1 - box.y0);
  if (!size) return;
  // Images are drawn downwards from their top edge.
  surface.push_transform({1, 0, 0, -1, box.x0, box.y1});
  surface.draw_image(*image, *size);
  surface.pop_transform();
}

// A parsed SVG document of a face, kept by its bytes: one document often holds many
// glyphs.
using ParsedSvg = std::shared_ptr<const svg::Tree>;

LruCache<ParsedSvg>& svg_cache() {
  static auto* cache = new LruCache<ParsedSvg>(64);
  return *cache;
}

// The element `id` names, with the transform of the groups around it (the root's own,
// which fits the document to a viewport, left out: glyph documents are in font units).
std::optional<std::pair<svg::Node, svg::Transform>> find_element(const svg::Group& root,
                                                                 std::string_view id) {
  struct Item {
    const svg::Group* group;
    svg::Transform transform;
  };
  std::vector<Item> stack{{&root, {}}};
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    for (const auto& node : item.group->children) {
      const std::string* node_id = std::visit([](const auto& n) { return &n.id; }, node.v);
      if (*node_id == id) return std::pair{node, item.transform};
      if (const auto* g = std::get_if<svg::Group>(&node.v))
        stack.push_back({g, item.transform.then_after(g->transform)});
    }
  }
  return std::nullopt;
}

void paint_svg(pdfw::Document& document, const pdfw::Font& font, std::uint16_t glyph,
               pdfw::Surface& surface) {
  const auto doc = font.svg(glyph);
  if (doc.empty()) return;
  const std::string_view text(reinterpret_cast<const char*>(doc.data()), doc.size());
  utils::StableHasher h;
  h.write(text);
  const ParsedSvg tree = svg_cache().get_or(h.finish128(), [&]() -> ParsedSvg {
    svg::Options options;
    auto parsed = svg::Tree::from_data(text, options);
    if (!parsed) return nullptr;
    return std::make_shared<const svg::Tree>(std::move(*parsed));
  });
  if (!tree) return;
  const std::string id = "glyph" + std::to_string(glyph);
  svg::Tree one;
  one.width = one.height = 1;
  one.fontdb = tree->fontdb;
  if (tree->root.id == id) {
    one.root.children = tree->root.children;
  } else {
    auto found = find_element(tree->root, id);
    if (!found) return;
    svg::Group holder;
    holder.transform = found->second;
    holder.children.push_back(std::move(found->first));
    one.root.children.push_back(svg::Node{std::move(holder)});
  }
  // The document's y runs down from the baseline.
  surface.push_transform({1, 0, 0, -1, 0, 0});
  svgpdf::Options options;
  options.image = nested_raster;
  options.pixels = nested_pixels;
  options.document = &document;
  (void)svgpdf::draw(one, surface, {1, 1}, options);
  surface.pop_transform();
}

class Painter final : public pdfw::GlyphPainter {
 public:
  bool paints(const pdfw::Font& font, std::uint16_t glyph) const override {
    switch (font.color_glyphs()) {
      case pdfw::ColorGlyphs::Colr:
        return colr::has_paint(font.table(kColr), glyph);
      case pdfw::ColorGlyphs::Svg:
        return !font.svg(glyph).empty();
      case pdfw::ColorGlyphs::Png:
        return !font.png(glyph).empty();
      case pdfw::ColorGlyphs::None:
        return false;
    }
    return false;
  }

  void prepare(const pdfw::Font& font, std::span<const std::uint16_t> glyphs) const override {
    if (font.color_glyphs() != pdfw::ColorGlyphs::Png || glyphs.size() < 2) return;
    (void)parallel::Pool::global().map(glyphs.size(),
                                       [&](std::size_t i) { return png_image(font, glyphs[i]); });
  }

  bool uses_foreground(const pdfw::Font& font, std::uint16_t glyph) const override {
    if (font.color_glyphs() != pdfw::ColorGlyphs::Colr) return false;
    return colr::check(colr_source(font, glyph, {}), glyph).foreground;
  }

  void paint(pdfw::Document& document, const pdfw::Font& font, std::uint16_t glyph,
             pdfw::Color foreground, pdfw::Surface& surface) const override {
    switch (font.color_glyphs()) {
      case pdfw::ColorGlyphs::Png:
        return paint_png(font, glyph, surface);
      case pdfw::ColorGlyphs::Colr:
        (void)colr::draw(colr_source(font, glyph, foreground), glyph, document, surface);
        return;
      case pdfw::ColorGlyphs::Svg:
        return paint_svg(document, font, glyph, surface);
      case pdfw::ColorGlyphs::None:
        return;
    }
  }
};

}  // namespace

std::shared_ptr<const pdfw::GlyphPainter> glyph_painter() {
  static const auto painter = std::make_shared<const Painter>();
  return painter;
}

}  // namespace morvane::pdf
