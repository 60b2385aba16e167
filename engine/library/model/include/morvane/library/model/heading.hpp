#pragma once
// Headings: the level from depth and offset, the synthesis of their level, number and
// supplement, their built-in styles and the counter that numbers them.

#include <cstdint>

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/introspection/counter.hpp"
#include "morvane/library/model/numbering.hpp"
#include "morvane/library/model/supplement.hpp"

namespace morvane::library {

class Engine;
struct HeadingElem;

// Field hashing and debug forms of the heading's field types; non-templates, so they
// win over the templates other modules declare for the same types.
void hash_value(utils::StableHasher& h, NonZero<std::uint64_t> n);
void debug_value(std::string& out, NonZero<std::uint64_t> n);

// The explicit level when one is set, else the offset plus the depth; the element's own
// fields first, then the chain's, then the defaults.
std::uint64_t heading_resolve_level(const HeadingElem& heading, const StyleChain& styles);

// The counter of headings: keyed by the heading selector.
const Counter& heading_counter();

// Stores the resolved level and supplement and, when numbered and located, the plain
// text of the displayed number. An error of a supplement function ends it; a number
// that cannot be displayed is left out.
SourceResult<void> heading_synthesize(Content& elem, Engine& engine, const StyleChain& styles);

// Bold, sized by level (1.4em, 1.2em, then 1em), spaced by level and sticky.
Styles heading_show_set(const Content& elem, const StyleChain& styles);

}  // namespace morvane::library
