#pragma once
// The breadcrumb of the section being read, the document's display title, and the fitting
// of a breadcrumb into a given number of visible characters. Pure text functions.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/core_api.hpp"

namespace quarnel::app::model::section_path {

// " › "
inline constexpr std::string_view separator = " \u203A ";

// Enclosing headings outermost first, ending with the heading whose id is `current`.
std::vector<std::string> make(const std::vector<core_api::OutlineEntry>& outline,
                              const std::optional<std::string>& current, const std::string& title);

std::string title(const std::vector<core_api::OutlineEntry>& outline,
                  const std::optional<std::string>& file_name);

// At most `max_characters` user-perceived characters (two below 2); outer headings give way
// first and a lone heading loses its beginning. Each heading sits in bidirectional isolates
// so right-to-left text cannot reorder the path.
std::string display(const std::vector<std::string>& components, long max_characters);

// The pill's label: the first of the 40-, 24- and 12-character forms that `fits` the room
// at its natural width; none when even the shortest does not, and the pill shows its icon.
inline constexpr long pill_widths[] = {40, 24, 12};
std::optional<std::string> pill_label(const std::vector<std::string>& components,
                                      const std::function<bool(const std::string&)>& fits);
// The whole path, never shortened: the pill's tooltip.
std::string joined(const std::vector<std::string>& components);
// "Section: " and the whole path.
std::string accessible_label(const std::vector<std::string>& components);

// User-perceived characters (extended grapheme clusters) of UTF-8 text.
std::size_t character_count(std::string_view text);
// Byte offsets where those characters begin, and the end of the text.
std::vector<std::size_t> character_boundaries(std::string_view text);

}  // namespace quarnel::app::model::section_path
