#pragma once
// The Markdown of the section a heading anchor names, found through a render's outline.

#include <optional>
#include <string_view>

#include "quarnel/structure/dialect.hpp"
#include "quarnel/structure/outline.hpp"

namespace quarnel::render {

// Renders the text once to learn its outline, then cuts the named section out of it.
std::optional<structure::section::HeadingSection> section_with(
    std::string_view text, std::string_view anchor, const structure::dialect::Dialect& dialect);

}  // namespace quarnel::render
