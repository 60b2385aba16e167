#pragma once
// The paged rules of lists, term lists, headings, titles, quotes and dividers (`rules/lists.cpp`,
// `rules/quote.cpp`).

#include "morvane/layout/rules.hpp"

namespace morvane::layout::rules {

// Tight lists are pulled to the leading distance from a paragraph just above them.
RuleResult LIST_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
RuleResult ENUM_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// A stack of items, each a strong term, the separator and the description, padded on the
// text's start side and pulled back there by the hanging indent.
RuleResult TERMS_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// Inline quotes in quotation marks; block quotes padded, with an end-aligned attribution.
RuleResult QUOTE_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// The heading's body in a block, after its number and a weak 0.3em space when numbered;
// lines after the first hang by the indent (by default the number's width and the space).
RuleResult HEADING_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// The resolved title in a block, or the error that no title was set.
RuleResult TITLE_RULE(const Content& elem, Engine& engine, const StyleChain& styles);
// A line with every field unset, so line set rules shape dividers.
RuleResult DIVIDER_RULE(const Content& elem, Engine& engine, const StyleChain& styles);

}  // namespace morvane::layout::rules
