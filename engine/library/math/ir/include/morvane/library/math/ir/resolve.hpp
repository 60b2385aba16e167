#pragma once
// Resolving one equation's body into its item tree, and the steps rows go through.

#include "morvane/library/arena.hpp"
#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/math/ir/item.hpp"

namespace morvane::library::math::ir {

// The body of `equation` as one item. The tree refers to the arenas and to the
// equation's content, so it must not outlive either.
SourceResult<MathItem> resolve_equation(const Content& equation, Engine& engine,
                                        const Locator& locator, Arenas& arenas,
                                        const StyleChain& styles);

}  // namespace morvane::library::math::ir
