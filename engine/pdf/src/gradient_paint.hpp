#pragma once
// Gradients as writer shadings and tilings as writer patterns, placed against their
// shape's box or their container.

#include <optional>

#include "context.hpp"
#include "morvane/library/visualize/placement.hpp"

namespace morvane::pdf {

// The box a gradient or tiling is placed against, and what maps the box's space onto
// the space the paint is used in.
struct PaintBox {
  Abs x, y, w, h;
};
struct PaintPlacement {
  PaintBox box;
  library::Transform base;
};
// None for a parent-relative paint under a transform without an inverse.
std::optional<PaintPlacement> place_paint(library::Smart<library::RelativeTo> relative,
                                          bool on_text, const State& state,
                                          const library::Shape* shape, bool with_stroke);

// None when a parent-relative gradient sits under a transform without an inverse.
std::optional<ConvertedPaint> convert_gradient(const library::Gradient& g, bool on_text,
                                               const State& state, const library::Shape* shape,
                                               bool with_stroke);

// The tiling's cell is drawn once per export and tiling; nested tilings past a fixed
// depth are left out.
std::optional<ConvertedPaint> convert_tiling(GlobalContext& gc, const library::Tiling& t,
                                             bool on_text, const State& state,
                                             const library::Shape* shape, bool with_stroke);

}  // namespace morvane::pdf
