/*
 * Shows an equation as a block around the block routine, or as an inline element whose callback
 * holds the equation with the inline routine; nothing is laid out here.
 */
#include "morvane/layout/math.hpp"
#include "morvane/layout/structure_rules.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/math.hpp"

namespace morvane::layout::rules {

RuleResult EQUATION_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  if (elem.elem_data<library::EquationElem>().get_block(styles))
    return block_multi(elem, math::layout_equation_block);
  library::InlineElem inline_;
  inline_.body = library::InlineCallback{elem, math::layout_equation_inline};
  return Content::make(std::move(inline_));
}

}  // namespace morvane::layout::rules
