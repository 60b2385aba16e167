#pragma once

#include <string_view>

namespace morvane::library::text {

// Drops Unicode White_Space from both ends; bytes that aren't UTF-8 stop the trim.
std::string_view trim_white_space(std::string_view s);

}  // namespace morvane::library::text
