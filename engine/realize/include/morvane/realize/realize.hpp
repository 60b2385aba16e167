#pragma once
// Realization: a content tree and its style chain become the flat list of (content,
// style chain) pairs layout consumes. Show rules are applied on the way, elements are
// prepared (locations, synthesized fields, show-set styles, tags), spaces collapse and
// runs of inline content, list items and citations are grouped into their elements.

#include <cstddef>
#include <vector>

#include "morvane/library/arena.hpp"
#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/realization.hpp"

namespace morvane::realize {

// Every content and style list made on the way is owned by `arenas`, which must outlive
// the pairs. Errors of show rules and built-in rules wait in the engine's sink; the
// errors returned end realization.
library::SourceResult<std::vector<library::RealizedPair>> realize(
    library::RealizationKind kind, library::Engine& engine, library::SplitLocator& locator,
    library::Arenas& arenas, const library::Content& content, const library::StyleChain& styles);

// Removes the spaces that layout would not show: at the start, after a line break or
// destructive spacing, a second one in a row, and at the end; from `start` on, in place.
void collapse_spaces(std::vector<library::RealizedPair>& sink, std::size_t start);

}  // namespace morvane::realize
