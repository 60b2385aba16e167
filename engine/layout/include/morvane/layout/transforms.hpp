#pragma once
// Moving, scaling, rotating and skewing a laid-out body. Moving is visual only; the
// others either transform the frame in place or, with reflow, give the transformed
// content the room of its bounding box.

#include "morvane/layout/layout.hpp"
#include "morvane/library/layout/containers.hpp"

namespace morvane::layout {

struct BoundingBox {
  library::Point offset;  // what moves the transformed box to the origin
  Size size;
};

// The box around the rectangle (0, 0)–(width, height) under `t`.
BoundingBox compute_bounding_box(const library::Transform& t, Abs width, Abs height);

// Lays out `body` and applies `t` about the origin point of the alignment. With reflow
// the body is measured in `base`, laid out again at exactly that size, and the frame
// takes its bounding box; the baseline follows the transform only when kept.
SourceResult<Frame> measure_and_layout(library::Engine& engine, const library::Locator& locator,
                                       library::Region region, Size base, const StyleChain& styles,
                                       const Content& body, const library::Transform& t,
                                       library::Axes<library::ResolvedAlignment> origin,
                                       bool reflow, bool keep_baseline);

SourceResult<Frame> layout_move(const Content& elem, library::Engine& engine,
                                const library::Locator& locator, const StyleChain& styles,
                                library::Region region);
SourceResult<Frame> layout_scale(const Content& elem, library::Engine& engine,
                                 const library::Locator& locator, const StyleChain& styles,
                                 library::Region region);
SourceResult<Frame> layout_rotate(const Content& elem, library::Engine& engine,
                                  const library::Locator& locator, const StyleChain& styles,
                                  library::Region region);
SourceResult<Frame> layout_skew(const Content& elem, library::Engine& engine,
                                const library::Locator& locator, const StyleChain& styles,
                                library::Region region);

}  // namespace morvane::layout
