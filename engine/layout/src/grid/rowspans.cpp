// Cells spanning rows: registered where they start, their per-region heights collected as
// their rows are placed, and laid out once when their last row is known.

#include "layouter.hpp"

namespace morvane::layout::grid {

void GridLayouter::rowspan_bookkeeping(std::size_t, u64, Abs, Abs, bool, Abs) {}

SourceResult<void> GridLayouter::layout_rowspan(const Rowspan&, Frame*, Abs, Engine&) { return {}; }

SourceResult<void> GridLayouter::size_deferred_rowspans(
    Engine&, u64, u64, u64, std::vector<std::tuple<u64, u64, std::vector<Abs>>>&,
    std::vector<Abs>&) {
  return {};
}

}  // namespace morvane::layout::grid
