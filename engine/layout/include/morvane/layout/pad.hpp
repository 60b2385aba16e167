#pragma once
// Padding: the body laid out in regions shrunk by the padding, its frames grown back.

#include "morvane/layout/layout.hpp"
#include "morvane/library/layout/containers.hpp"

namespace morvane::layout {

SourceResult<library::Fragment> layout_pad(const Content& elem, library::Engine& engine,
                                           const library::Locator& locator,
                                           const StyleChain& styles,
                                           const library::Regions& regions);

}  // namespace morvane::layout
