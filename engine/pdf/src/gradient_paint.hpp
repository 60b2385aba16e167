#pragma once
// A gradient as a writer shading placed against its shape's box or its container.

#include <optional>

#include "context.hpp"

namespace morvane::pdf {

// None when a parent-relative gradient sits under a transform without an inverse.
std::optional<ConvertedPaint> convert_gradient(const library::Gradient& g, bool on_text,
                                               const State& state, const library::Shape* shape,
                                               bool with_stroke);

}  // namespace morvane::pdf
