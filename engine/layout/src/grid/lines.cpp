// The grid's lines and fills, drawn into every region frame once its rows are known.

#include "layouter.hpp"

namespace morvane::layout::grid {

void GridLayouter::render_fills_strokes() {}

}  // namespace morvane::layout::grid
