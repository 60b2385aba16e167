#pragma once
// The interface's own text service: trimming as the declared operations describe it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::ffi::tools {

// Unicode White_Space removed at both ends; invalid UTF-8 replaced by U+FFFD.
std::string trim(std::string_view text);

}  // namespace quarnel::ffi::tools
