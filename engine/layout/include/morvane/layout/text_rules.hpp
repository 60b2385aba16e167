#pragma once
// The paged rules of text-styling elements: each returns the body with one internal text
// field set (`rules/text.cpp`). Nothing is laid out; paragraphs read the fields.

#include "morvane/layout/rules.hpp"

namespace morvane::layout::rules {

RuleResult STRONG_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult EMPH_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult SUB_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult SUPER_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult UNDERLINE_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult OVERLINE_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult STRIKE_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult HIGHLIGHT_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult SMALLCAPS_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// Raw text and its lines (`rules/raw.cpp`).
RuleResult RAW_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult RAW_LINE_RULE(const Content& elem, Engine& engine, const StyleChain& styles);

}  // namespace morvane::layout::rules
