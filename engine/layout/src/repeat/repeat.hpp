#pragma once
// Repetition: copies of one laid-out body across the available width.

#include "morvane/layout/layout.hpp"
#include "morvane/library/layout/containers.hpp"

namespace morvane::layout {

// However many would fit, no more copies are placed.
inline constexpr std::size_t kMaxRepeatCopies = 1000;

SourceResult<Frame> layout_repeat(const Content& elem, library::Engine& engine,
                                  const library::Locator& locator, const StyleChain& styles,
                                  library::Region region);

}  // namespace morvane::layout
