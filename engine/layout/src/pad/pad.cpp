// Padding: regions shrunk on the way in, frames grown on the way out.

#include "morvane/layout/pad.hpp"

#include <vector>

#include "../flow/flow_internal.hpp"
#include "morvane/layout/inset.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout {

using library::Fragment;
using library::RelAbs;

// With 10pt of padding on each side, a region 100pt wide offers the body 80pt, and the resulting
// frame is grown back to 100pt.
SourceResult<Fragment> layout_pad(const Content& elem, library::Engine& engine,
                                  const library::Locator& locator, const StyleChain& styles,
                                  const library::Regions& regions) {
  const timing::TimingScope scope("layout_pad", elem.span());
  const auto& pad = elem.elem_data<library::PadElem>();
  const library::Sides<RelAbs> padding{
      resolve_rel(pad.get_left(styles), styles), resolve_rel(pad.get_top(styles), styles),
      resolve_rel(pad.get_right(styles), styles), resolve_rel(pad.get_bottom(styles), styles)};
  // Only the height is of interest, so the width is a dummy. Relative padding is thus taken from
  // each height separately, not from the first region's.
  const auto shrink_height = [&](Abs h) { return shrink_by_inset(Size{{}, h}, padding).y; };

  // Starts as a copy, so whatever is not overwritten below reaches the body unchanged.
  library::Regions pod = regions;
  pod.size = shrink_by_inset(regions.size, padding);
  pod.full_height = shrink_height(regions.full_height);
  // Declared at function level so that the heights stay alive until layout_fragment has returned.
  std::vector<Abs> later;
  later.reserve(regions.later_heights.size());
  for (const Abs h : regions.later_heights) later.push_back(shrink_height(h));
  pod.later_heights = later;
  if (regions.final_height) pod.final_height = shrink_height(*regions.final_height);

  auto fragment = layout::layout_fragment(engine, pad.body, locator, styles, pod);
  if (!fragment) return std::unexpected(std::move(fragment.error()));
  // Every frame is grown, not just the first and last, because each region was shrunk by the full
  // padding.
  for (Frame& frame : fragment->frames) grow_by_inset(frame, padding);
  return fragment;
}

}  // namespace morvane::layout
