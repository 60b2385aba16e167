#pragma once
// The paged rules of grids and tables (`rules/grids.cpp`): the element becomes a block
// over regions whose body is the grid layouter; a cell shows as its padded, aligned body.

#include "morvane/layout/rules.hpp"

namespace morvane::layout::rules {

RuleResult GRID_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult GRID_CELL_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult TABLE_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult TABLE_CELL_RULE(const Content& elem, Engine& engine, const StyleChain& styles);

}  // namespace morvane::layout::rules
