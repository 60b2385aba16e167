#pragma once
// The capabilities realization asks an element for while preparing it for show rules.

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/styles.hpp"

namespace morvane::library {

class Engine;

// Fills fields computed from the styles before show rules see the element.
struct Synthesize {
  SourceResult<void> (*synthesize)(Content& elem, Engine& engine, const StyleChain& styles);
};

// Styles the element applies to its own output; user show-set rules come after them.
struct ShowSet {
  Styles (*show_set)(const Content& elem, const StyleChain& styles);
};

// Elements whose start and end are marked in the realized output for tagged exports.
struct Tagged {};

// Math constructs: they only make sense inside an equation, and realization puts those
// it meets outside one into an inline equation.
struct MathMarker {};

// Elements that decide the kind of a figure holding them: a figure of automatic kind
// takes the first such element of its body as its kind (images, tables, code blocks).
struct FigureKindMarker {};

}  // namespace morvane::library
