// The inset arithmetic of blocks, shapes and padding. A sum or quotient that is not a
// number becomes zero through the `Abs` arithmetic; a ratio sum that is not a number
// counts as zero.

#include <cmath>

#include "morvane/layout/inset.hpp"

namespace morvane::layout {

using library::Abs;
using library::RelAbs;
using library::Size;

namespace {

// The same sum as `RelAbs::relative_to`, kept in line: every block and shape resolves a
// few sides, and the call costs more than the product.
Abs part(RelAbs r, Abs whole) {
  const double product = r.rel.v * whole.to_raw();
  return (std::isfinite(product) ? Abs::raw(product) : Abs::zero()) + r.abs;
}

Abs finite(Abs a) { return a.is_finite() ? a : Abs::zero(); }

RelAbs sum(RelAbs a, RelAbs b) {
  double r = a.rel.v + b.rel.v;
  if (std::isnan(r)) r = 0;
  return RelAbs{library::Ratio{r}, a.abs + b.abs};
}

Abs grown(Abs extent, RelAbs sides) {
  const double divisor = 1 - sides.rel.v;
  const double v = (extent + sides.abs).to_raw() / (std::isnan(divisor) ? 1 : divisor);
  // Sides of 100 % or more leave nothing to grow into: no size rather than an endless one.
  return std::isfinite(v) ? Abs::raw(v) : Abs::zero();
}

}  // namespace

library::Sides<Abs> finite_sides(const library::Sides<RelAbs>& sides, Size size) {
  return {finite(part(sides.left, size.x)), finite(part(sides.top, size.y)),
          finite(part(sides.right, size.x)), finite(part(sides.bottom, size.y))};
}

Size shrink_by_inset(Size size, const library::Sides<RelAbs>& inset) {
  const RelAbs x = sum(inset.left, inset.right), y = sum(inset.top, inset.bottom);
  return Size{size.x - part(x, size.x), size.y - part(y, size.y)};
}

void grow_by_inset(library::Frame& frame, const library::Sides<RelAbs>& inset) {
  const RelAbs x = sum(inset.left, inset.right), y = sum(inset.top, inset.bottom);
  const Size size{grown(frame.width(), x), grown(frame.height(), y)};
  // An empty body without a baseline has nothing to move, as with `rect[]`: only its size
  // changes.
  if (frame.is_empty() && !frame.baseline()) {
    frame.resize(size, {library::ResolvedAlignment::Start, library::ResolvedAlignment::Start});
    return;
  }
  const library::Sides<Abs> at = finite_sides(inset, size);
  frame.resize(size, {library::ResolvedAlignment::Start, library::ResolvedAlignment::Start});
  frame.translate({at.left, at.top});
}

}  // namespace morvane::layout
