#pragma once
// The fixed text of every main source.

#include <string_view>

namespace quarnel::pdfsource {

// The helper definitions and rules, each line ending with a line feed.
extern const std::string_view kHelpers;

}  // namespace quarnel::pdfsource
