// Blocks around the grid layouter, and cells shown as their bodies with the inset and
// alignment the resolver wrote back.

#include "morvane/layout/grid.hpp"
#include "morvane/layout/grid_rules.hpp"
#include "morvane/library/generated/grid.hpp"
#include "morvane/library/generated/table.hpp"

namespace morvane::layout::rules {

namespace {

template <class Cell>
Content cell_body(const Content& elem, const StyleChain& styles) {
  const auto& cell = elem.elem_data<Cell>();
  const library::Smart<library::Alignment> align = cell.get_align(styles);
  return show_cell(cell.body, cell.get_inset(styles),
                   align.is_custom() ? std::optional(align.custom_value()) : std::nullopt);
}

}  // namespace

RuleResult GRID_RULE(const Content& elem, Engine&, const StyleChain&) {
  return block_multi(elem, grid::layout_grid);
}

RuleResult GRID_CELL_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  return cell_body<library::GridCell>(elem, styles);
}

RuleResult TABLE_RULE(const Content& elem, Engine&, const StyleChain&) {
  return block_multi(elem, grid::layout_table);
}

RuleResult TABLE_CELL_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  return cell_body<library::TableCell>(elem, styles);
}

}  // namespace morvane::layout::rules
