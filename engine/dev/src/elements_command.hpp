#pragma once

#include <optional>
#include <ostream>
#include <string_view>

namespace morvane::dev {

// Prints every element table of the library (or only the one named), with its fields in
// index order. Returns false when no element has that name.
bool print_elements(std::ostream& out, std::optional<std::string_view> name);

}  // namespace morvane::dev
