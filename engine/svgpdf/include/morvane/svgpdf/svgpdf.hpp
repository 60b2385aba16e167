#pragma once
// Drawing an SVG tree into a PDF surface as vector content: groups become transforms
// and clips, paths are filled and stroked in their paint order, gradients become
// shadings and patterns tiling patterns, nested rasters become images, and text stays
// text, shaped in the faces the tree chose. What the tree
// takes from outside (the pixels of a nested raster, the document that owns pattern
// cells) comes through the options.

#include <functional>
#include <cstdint>
#include <optional>
#include <vector>

#include "morvane/pdfwriter/pdfwriter.hpp"
#include "morvane/svg/svg.hpp"

namespace morvane::svgpdf {

// A raster's pixels as straight RGBA rows, 8 bits a sample.
struct Pixels {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

struct Options {
  // The writer's image of a nested raster; unset, or nothing: the raster is not drawn.
  std::function<std::optional<pdfw::Image>(const svg::Image&)> image;
  // The pixels of a raster a filter reads; unset, or nothing: it reads transparent black.
  std::function<std::optional<Pixels>(const svg::Image&)> pixels;
  // Where pattern cells are drawn; none: pattern paints show nothing.
  pdfw::Document* document = nullptr;
};

// What one drawing met that it could not show as the tree asks.
struct Report {
  std::size_t paths = 0;         // filled or stroked
  std::size_t images = 0;        // nested rasters drawn
  std::size_t texts = 0;         // shaped runs drawn as text
  std::size_t filtered = 0;      // filtered elements drawn as images
  std::size_t skipped = 0;       // images without pixels, clips or paints past the depth bound
  std::size_t approximated = 0;  // masks, blends and filters drawn without their effect
};

// Draws the tree's root fitted into `size` (points) with its top-left corner at the
// surface's origin. A size that is not positive and finite draws nothing.
Report draw(const svg::Tree& tree, pdfw::Surface& surface, pdfw::Size size, const Options& options);

}  // namespace morvane::svgpdf
