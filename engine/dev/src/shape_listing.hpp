#pragma once
// `morvane-dev shape`: each paragraph of a realized document in its prepared form, as
// text, as JSON, or each run as the shaper's own command line prints it.

#include <functional>
#include <string>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/realization.hpp"

namespace morvane::dev {

enum class ShapeFormat { Text, Json, Hb };

library::SourceResult<std::string> shape_listing(
    library::Engine& engine, const std::vector<library::RealizedPair>& pairs, ShapeFormat format,
    const std::function<std::string(library::Span)>& locate);

}  // namespace morvane::dev
