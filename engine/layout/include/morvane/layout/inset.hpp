#pragma once
// Insets of containers and padding: shrinking a size by sides relative to it, and the
// inverse, growing a frame until, shrunk by the same sides relative to its new size, it
// is the frame's size again.

#include "morvane/library/layout/frame.hpp"
#include "morvane/library/layout/length.hpp"
#include "morvane/library/layout/sides.hpp"

namespace morvane::layout {

// The size less left + right against its width and top + bottom against its height.
library::Size shrink_by_inset(library::Size size, const library::Sides<library::RelAbs>& inset);

// Grows the frame so that its old size is the grown size less the inset, and moves its
// content by the resolved left and top sides.
void grow_by_inset(library::Frame& frame, const library::Sides<library::RelAbs>& inset);

}  // namespace morvane::layout
