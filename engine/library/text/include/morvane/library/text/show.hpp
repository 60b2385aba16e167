#pragma once
// The built-in show rules of paged output for text-styling elements: each returns the
// element's body with one internal text field set to the record it computes from the
// element and the chain in force at it.

#include "morvane/library/foundations/native_rule.hpp"
#include "morvane/library/text/records.hpp"

namespace morvane::library::text {

// The records, for the rules below and for whoever shows these elements otherwise.
Decoration underline_decoration(const Content& elem, const StyleChain& styles);
Decoration overline_decoration(const Content& elem, const StyleChain& styles);
Decoration strike_decoration(const Content& elem, const StyleChain& styles);
Decoration highlight_decoration(const Content& elem, const StyleChain& styles);
ShiftSettings shift_settings(const Content& elem, const StyleChain& styles);
Smallcaps smallcaps_mode(const Content& elem, const StyleChain& styles);

// Registers the rules of underline, overline, strike, highlight, sub, super,
// small capitals, strong and emphasis for paged output.
void register_text_rules(NativeRuleMap& map, Target paged);

}  // namespace morvane::library::text
