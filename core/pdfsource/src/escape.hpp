#pragma once
// Escaping a piece of a longer text: a full stop at the piece's end looks past it.

#include <cstddef>
#include <string>
#include <string_view>

namespace quarnel::pdfsource::markup {

// Appends the escaped bytes [begin, end) of `text` (on character boundaries).
void escape_range(std::string& out, std::string_view text, std::size_t begin, std::size_t end);

}  // namespace quarnel::pdfsource::markup
