#pragma once
// The writer's image of a raster nested in an SVG drawing, decoded and converted as the
// document's own rasters are (once per distinct image).

#include <optional>

#include "morvane/pdfwriter/pdfwriter.hpp"
#include "morvane/svg/tree.hpp"
#include "morvane/svgpdf/svgpdf.hpp"

namespace morvane::pdf {

// Nothing when the pixels cannot be read: the raster is then left out of the drawing.
std::optional<pdfw::Image> nested_raster(const svg::Image& image);

// The same raster's pixels, for a filter that reads them; nothing when they cannot be read.
std::optional<svgpdf::Pixels> nested_pixels(const svg::Image& image);

}  // namespace morvane::pdf
