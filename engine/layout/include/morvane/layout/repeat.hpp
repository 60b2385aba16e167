#pragma once
// Repetition: copies of one laid-out body across the available width.

#include "morvane/layout/layout.hpp"
#include "morvane/library/layout/containers.hpp"

namespace morvane::layout {

// However many would fit, no more copies are placed.
inline constexpr std::size_t kMaxRepeatCopies = 1000;

// Where the copies of a piece go across `available`: `copies` of them from `first` on,
// `step` apart.
struct RepeatPlan {
  std::size_t copies = 0;
  Abs first;
  Abs step;
};
RepeatPlan plan_repeat(Abs available, Abs piece_width, Abs gap, bool justify,
                       library::ResolvedAlignment align);

SourceResult<Frame> layout_repeat(const Content& elem, library::Engine& engine,
                                  const library::Locator& locator, const StyleChain& styles,
                                  library::Region region);

}  // namespace morvane::layout
