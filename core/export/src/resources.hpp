#pragma once
// The fixed resources every page carries.

#include <string_view>

namespace quarnel::exports::resources {

// The reading stylesheet shared by the standalone page and the book exports.
std::string_view reading_stylesheet();
// Inter Regular, embedded only in pages that show a drawn diagram.
std::string_view inter_regular();

inline constexpr std::string_view kMissingImageRule =
    "\n.qnv-image-missing { font-style: italic; color: var(--qnv-muted); }\n";

}  // namespace quarnel::exports::resources
