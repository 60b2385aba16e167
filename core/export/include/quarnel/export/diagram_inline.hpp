#pragma once
// Drawn diagrams put into exported HTML in place of their code blocks, sanitised, with ids
// that cannot collide with the page and style sheets that cannot reach outside the drawing.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/export/options.hpp"

namespace quarnel::exports::html {

// 64-bit FNV-1a of the prepared source, 16 lower-case hexadecimal digits: the key under
// which the front end hands a drawing back.
std::string diagram_key(std::string_view prepared_source);

// Every diagram code block with a drawing in `drawings` becomes a figure holding the
// sanitised SVG; other blocks stay. Never fails.
std::string inline_diagrams(std::string_view html, const DiagramMap& drawings,
                            const std::optional<std::filesystem::path>& folder);

namespace detail {
// The drawing's SVG sanitised, its root id renamed to `id` and its style sheets filtered.
std::string place_svg(std::string_view svg, std::string_view id);
// Drops every style element of the SVG text that is not scoped to `root_id` (none: all).
std::string filter_styles(std::string_view svg, const std::optional<std::string>& root_id);
}  // namespace detail

}  // namespace quarnel::exports::html
