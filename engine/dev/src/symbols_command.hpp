#pragma once

#include <optional>
#include <ostream>
#include <string_view>

namespace morvane::dev {

// Prints every entry and variant of the symbol vocabulary (or of one module, or of one entry
// of it, given by its dotted path inside the module) with its code points and their Unicode
// names. Returns false when the module or the entry does not exist.
bool print_symbols(std::ostream& out, std::optional<std::string_view> module,
                   std::optional<std::string_view> name);

}  // namespace morvane::dev
