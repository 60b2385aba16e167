#pragma once
// Pixels for filters: what a filtered element draws, rendered by cairo into an RGBA
// buffer, and the buffers the filter primitives pass between them.

#include <cstdint>
#include <vector>

#include "context.hpp"

namespace morvane::svgpdf {

// Premultiplied RGBA rows, 8 bits a sample.
struct Buffer {
  int width = 0, height = 0;
  std::vector<std::uint8_t> px;
  bool linear = false;  // samples in linearRGB rather than sRGB
  Buffer() = default;
  Buffer(int w, int h) : width(w), height(h), px(static_cast<std::size_t>(w) * h * 4, 0) {}
  std::uint8_t* at(int x, int y) {
    return px.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  }
  const std::uint8_t* at(int x, int y) const {
    return px.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  }
};

// The children of `g` (not its own effects) under `to_pixels`, the group's coordinates
// to the buffer's pixels, in sRGB. What cairo is not given here (pattern paints, masks
// and filters inside, rasters without pixels) counts as approximated or skipped.
Buffer rasterize(Context& cx, const svg::Group& g, const svg::Transform& to_pixels, int width,
                 int height);

// Straight RGBA `pixels` painted over `out` under `to_pixels` (their grid to the buffer's
// pixels), smoothed, their edges kept sharp.
void paint_pixels(Buffer& out, const Pixels& pixels, const svg::Transform& to_pixels);

}  // namespace morvane::svgpdf
