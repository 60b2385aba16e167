#pragma once
// Applying a show rule to the content it matched, and the transformation a show rule's
// value makes.

#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/context.hpp"
#include "morvane/library/foundations/styles.hpp"

namespace morvane::library {

// The recipe's result for `content`: the stored content, the content styled with the
// stored list, or what the function makes of it. A failing function's errors get a show
// trace point (for recipes with a selector) unless they arose inside the content.
SourceResult<Content> apply_recipe(const Recipe& recipe, Engine& engine, Content content);
// The same with the function called in `context` (realization's: the element's location
// and the styles it is shown with).
SourceResult<Content> apply_recipe(const Recipe& recipe, Engine& engine,
                                   const memo::Tracked<Context>& context, Content content);

// None, symbols, strings and content replace; functions and types are called.
template <>
struct Cast<Transformation> {
  static bool castable(const Value& v);
  static HintedStrResult<Transformation> from(const Value& v);
  static CastInfo info();
};

}  // namespace morvane::library
