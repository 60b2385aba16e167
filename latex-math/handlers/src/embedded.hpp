#pragma once

#include <string_view>

namespace kelvex::handlers {

extern const std::string_view kModText;
extern const std::string_view kPreludeText;
// Holds the line "// kelvex: entries" where the command entries go.
extern const std::string_view kStandardText;

}  // namespace kelvex::handlers
