#pragma once
// Equations on the page: the routines the equation rule hands to blocks and to the
// paragraph's inline collection, and the choice of the math font.

#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/introspection/locator.hpp"
#include "morvane/library/layout/containers.hpp"
#include "morvane/library/layout/frame.hpp"
#include "morvane/library/text/font.hpp"
#include "morvane/utils/hash.hpp"

namespace morvane::layout::math {

// A block equation over the regions: its rows distributed, each piece with the number.
library::SourceResult<library::Fragment> layout_equation_block(const library::Content& elem,
                                                               library::Engine& engine,
                                                               const library::Locator& locator,
                                                               const library::StyleChain& styles,
                                                               const library::Regions& regions);
// An inline equation as paragraph items, cut after relations and binary operators.
library::SourceResult<std::vector<library::InlineItem>> layout_equation_inline(
    const library::Content& elem, library::Engine& engine, const library::Locator& locator,
    const library::StyleChain& styles, library::Size region);

// The first usable face of the math families ("no font could be found" otherwise).
library::SourceResult<library::text::FontInstance> get_font(library::Engine& engine,
                                                            const library::StyleChain& styles,
                                                            library::Span span);
// The same, with the hash of `styles` already known.
library::SourceResult<library::text::FontInstance> get_font(library::Engine& engine,
                                                            const library::StyleChain& styles,
                                                            const utils::Hash128& styles_hash,
                                                            library::Span span);
void warn_non_math_font(const library::text::FontInfo& info, library::Engine& engine,
                        library::Span span);

}  // namespace morvane::layout::math
