#pragma once
// `morvane-dev raw`: the lines a raw element is highlighted into, piece by piece, or the
// scopes of each token.

#include <ostream>
#include <vector>

#include "morvane/library/foundations/content.hpp"

namespace morvane::dev {

// Each `raw.line`: its number, count and text, then each piece with its byte column,
// text, fill (when it has one) and bold, italic and underline.
void list_raw_lines(std::ostream& out, const std::vector<library::Content>& lines);

// Each token of the element's text with its line, byte column and scope stack; a language
// without a syntax gives each line as one token without scopes.
void list_raw_scopes(std::ostream& out, const library::Content& raw);

}  // namespace morvane::dev
