#pragma once
// The paged rules of lists, term lists, quotes and dividers (`rules/lists.cpp`).

#include "morvane/layout/rules.hpp"

namespace morvane::layout::rules {

// Tight lists are pulled to the leading distance from a paragraph just above them.
RuleResult LIST_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult ENUM_RULE(const Content& elem, Engine& engine, const StyleChain& styles);

}  // namespace morvane::layout::rules
