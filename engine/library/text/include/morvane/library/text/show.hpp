#pragma once
// The records the paged rules of text-styling elements set on their bodies (the rules
// themselves are paged layout's), computed from the element and the chain in force at it.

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

}  // namespace morvane::library::text
