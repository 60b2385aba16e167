#pragma once
// The paged rules of stacks, padding, repetition, transforms and images: each element
// becomes a block whose body is its layout routine (`rules/children.cpp`).

#include "morvane/layout/rules.hpp"

namespace morvane::layout::rules {

RuleResult PAD_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult STACK_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult MOVE_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult SCALE_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult ROTATE_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult SKEW_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult REPEAT_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// Sized like the image: its width and height are the block's.
RuleResult IMAGE_RULE(const Content& elem, Engine& engine, const StyleChain& styles);

}  // namespace morvane::layout::rules
