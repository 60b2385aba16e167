// Padding: regions shrunk on the way in, frames grown on the way out.

#include "pad.hpp"

#include <cmath>
#include <vector>

#include "../flow/flow_internal.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout {

using library::Fragment;
using library::RelAbs;

namespace {

RelAbs sum(RelAbs a, RelAbs b) { return RelAbs{library::Ratio{a.rel.v + b.rel.v}, a.abs + b.abs}; }

Abs grown(Abs s, RelAbs p) {
  const double v = (s + p.abs).to_raw() / (1.0 - p.rel.v);
  return std::isfinite(v) ? Abs::raw(v) : Abs::zero();
}

}  // namespace

Size shrink_by(Size size, const Padding& padding) {
  return {size.x - relative_to(sum(padding.left, padding.right), size.x),
          size.y - relative_to(sum(padding.top, padding.bottom), size.y)};
}

Size grow_by(Size size, const Padding& padding) {
  return {grown(size.x, sum(padding.left, padding.right)),
          grown(size.y, sum(padding.top, padding.bottom))};
}

SourceResult<Fragment> layout_pad(const Content& elem, library::Engine& engine,
                                  const library::Locator& locator, const StyleChain& styles,
                                  const library::Regions& regions) {
  const timing::TimingScope scope("layout_pad", elem.span());
  const auto& pad = elem.elem_data<library::PadElem>();
  const Padding padding{resolve_rel(pad.get_left(styles), styles),
                        resolve_rel(pad.get_top(styles), styles),
                        resolve_rel(pad.get_right(styles), styles),
                        resolve_rel(pad.get_bottom(styles), styles)};
  const RelAbs vertical = sum(padding.top, padding.bottom);
  const auto shrink_height = [&](Abs h) { return h - relative_to(vertical, h); };

  library::Regions pod = regions;
  pod.size = shrink_by(regions.size, padding);
  pod.full_height = shrink_height(regions.full_height);
  std::vector<Abs> later;
  later.reserve(regions.later_heights.size());
  for (const Abs h : regions.later_heights) later.push_back(shrink_height(h));
  pod.later_heights = later;
  if (regions.final_height) pod.final_height = shrink_height(*regions.final_height);

  auto fragment = layout::layout_fragment(engine, pad.body, locator, styles, pod);
  if (!fragment) return std::unexpected(std::move(fragment.error()));
  for (Frame& frame : fragment->frames) {
    const Size size = grow_by(frame.size(), padding);
    frame.resize(size, {library::ResolvedAlignment::Start, library::ResolvedAlignment::Start});
    frame.translate({relative_to(padding.left, size.x), relative_to(padding.top, size.y)});
  }
  return fragment;
}

}  // namespace morvane::layout
