#pragma once
// Reading an edited text against the source it was edited from.

#include <string_view>

#include "morvane/syntax/source.hpp"

namespace morvane::syntax {

// Whether `text` is well-formed UTF-8, read only where it differs from the text of
// `base` (which always is).
bool valid_edit(const Source& base, std::string_view text);

}  // namespace morvane::syntax
