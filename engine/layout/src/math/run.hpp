#pragma once
// Rows of fragments on a common baseline, aligned lines, and the cutting of inline
// equations into paragraph items.

#include <utility>
#include <vector>

#include "context.hpp"

namespace morvane::layout::math {

using Cell = Fragments;
using Row = std::vector<Cell>;

struct MathRunFrameBuilder {
  std::vector<std::pair<Frame, Point>> frames;
  Size size;
  Frame build(bool take_baseline) &&;
};

enum class Alternation : std::uint8_t { None, Left, Right };

std::pair<Abs, Abs> measure_row(const Row& row);
std::pair<std::vector<Abs>, Abs> cumulative_alignment_points(const std::vector<Abs>& widths);
Frame row_into_line_frame(Row row, const std::vector<Abs>& points, Alternation alternation,
                          std::optional<std::pair<Abs, Abs>> metrics);
SourceResult<Row> layout_aligned_row(const ir::AlignedRow& row, MathContext& ctx,
                                     const StyleChain& styles);
SourceResult<MathRunFrameBuilder> layout_multiline(const ir::MultilineItem& item, MathContext& ctx,
                                                   const StyleChain& styles);
Frame into_frame(Fragments fragments);
// The fragments are moved out of `fragments`, which keeps them moved-from.
std::vector<library::InlineItem> into_par_items(Fragments& fragments);

}  // namespace morvane::layout::math
