// Blocks around the layout routines of stacks, padding, repetition, transforms and
// images. Nothing is laid out here; the routine runs when the flow meets the block.

#include "morvane/layout/child_rules.hpp"
#include "morvane/layout/image.hpp"
#include "morvane/layout/pad.hpp"
#include "morvane/layout/repeat.hpp"
#include "morvane/layout/stack.hpp"
#include "morvane/layout/transforms.hpp"
#include "morvane/library/generated/image.hpp"

namespace morvane::layout::rules {

RuleResult PAD_RULE(const Content& elem, Engine&, const StyleChain&) {
  return block_multi(elem, layout_pad);
}

RuleResult STACK_RULE(const Content& elem, Engine&, const StyleChain&) {
  return block_multi(elem, layout_stack);
}

RuleResult MOVE_RULE(const Content& elem, Engine&, const StyleChain&) {
  return block_single(elem, layout_move);
}

RuleResult SCALE_RULE(const Content& elem, Engine&, const StyleChain&) {
  return block_single(elem, layout_scale);
}

RuleResult ROTATE_RULE(const Content& elem, Engine&, const StyleChain&) {
  return block_single(elem, layout_rotate);
}

RuleResult SKEW_RULE(const Content& elem, Engine&, const StyleChain&) {
  return block_single(elem, layout_skew);
}

RuleResult REPEAT_RULE(const Content& elem, Engine&, const StyleChain&) {
  return block_single(elem, layout_repeat);
}

RuleResult IMAGE_RULE(const Content& elem, Engine&, const StyleChain& styles) {
  const auto& image = elem.elem_data<library::ImageElem>();
  return block_single_sized(elem, layout_image, image.get_width(styles), image.get_height(styles));
}

}  // namespace morvane::layout::rules
