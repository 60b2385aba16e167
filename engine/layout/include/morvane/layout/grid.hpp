#pragma once
// Grids and tables: the resolved cell grid laid out over regions, one frame per region,
// with auto, relative and fractional tracks, rows broken across regions, repeated headers
// and footers, cells spanning rows, and the grid's lines and fills.

#include "morvane/layout/layout.hpp"
#include "morvane/library/layout/containers.hpp"

namespace morvane::layout::grid {

SourceResult<library::Fragment> layout_grid(const Content& elem, library::Engine& engine,
                                            const library::Locator& locator,
                                            const StyleChain& styles,
                                            const library::Regions& regions);
SourceResult<library::Fragment> layout_table(const Content& elem, library::Engine& engine,
                                             const library::Locator& locator,
                                             const StyleChain& styles,
                                             const library::Regions& regions);

// How many cell layouts the grids of this thread have made, for the benchmarks' counts.
std::size_t cell_layouts_on_this_thread();
// How many of those sized the auto columns.
std::size_t column_measurements_on_this_thread();
// How many times lines and fills were inserted into a region frame (once per region).
std::size_t grid_line_insertions_on_this_thread();

}  // namespace morvane::layout::grid
