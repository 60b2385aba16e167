#pragma once
// Where a gradient or a tiling is laid: over the shape it fills (self) or over that
// shape's container (parent); auto lets the element choose. The records live in
// gradient.hpp and tiling.hpp.

#include <cstdint>

#include "morvane/library/foundations/auto.hpp"

namespace morvane::library {

enum class RelativeTo : std::uint8_t { Self, Parent };

// An empty handle has the default placement, auto.
Smart<RelativeTo> gradient_relative(const Gradient& g);
Smart<RelativeTo> tiling_relative(const Tiling& t);
// Copy on write: the given handle is left as it is.
Gradient gradient_with_relative(const Gradient& g, Smart<RelativeTo> relative);
Tiling tiling_with_relative(const Tiling& t, Smart<RelativeTo> relative);

}  // namespace morvane::library
