#pragma once
// Filtered elements drawn as one image with its soft mask: the element rendered at four
// times its filter region (lowered to fit the bounds), then the primitives run on it.

#include "raster.hpp"

namespace morvane::svgpdf {

// A filter buffer's sides at most, and the pixels all primitives of one filter may
// visit together (the scale is lowered to fit both). The work bound also bounds the
// results kept for later primitives: at most four bytes for each pixel of work.
inline constexpr int kMaxFilterSide = 4096;
inline constexpr double kMaxFilterWork = 1 << 26;
inline constexpr double kFilterScale = 4.0;

enum class Filtered : std::uint8_t {
  Drawn,        // the image is drawn
  Nothing,      // the element is to show nothing (unknown primitive, empty region)
  Unsupported,  // a primitive this drawing lacks: the caller draws the element plainly
};

// Draws `g`'s children through its filters, each one's result the next one's source,
// faded by `opacity`, in the group's
// coordinates (its transform already pushed).
Filtered draw_filtered(Context& cx, const svg::Group& g, double opacity);

// The primitives of `f` run on `source`, which covers `region` (user units) at `sx` by
// `sy` pixels a unit; `bbox` is the element's box. The result is in sRGB; nothing when
// a primitive is unknown or unsupported (`unsupported` tells which).
std::optional<Buffer> run_filter(Context& cx, const svg::Filter& f, Buffer source,
                                 const svg::Rect& region, const svg::Rect& bbox, double sx,
                                 double sy, bool& unsupported);

}  // namespace morvane::svgpdf
