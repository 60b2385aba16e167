#pragma once
// Padding: the body laid out in regions shrunk by the padding, its frames grown back.

#include "morvane/layout/layout.hpp"
#include "morvane/library/layout/containers.hpp"
#include "morvane/library/layout/sides.hpp"

namespace morvane::layout {

// Sides with their ratios kept and their lengths resolved.
using Padding = library::Sides<library::RelAbs>;

// The size the padding leaves of `size`, each side resolved against it.
Size shrink_by(Size size, const Padding& padding);
// The size that `shrink_by` turns into `size`; where the ratios of an axis add up to
// exactly 100 % no size does, and that axis becomes zero.
Size grow_by(Size size, const Padding& padding);

SourceResult<library::Fragment> layout_pad(const Content& elem, library::Engine& engine,
                                           const library::Locator& locator,
                                           const StyleChain& styles,
                                           const library::Regions& regions);

}  // namespace morvane::layout
