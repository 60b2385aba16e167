#pragma once
// Unicode White_Space over UTF-8 text.

#include <cstddef>
#include <string_view>

namespace quarnel::folder::detail {

// The length of the white-space character at `pos`, or 0 when none starts there.
std::size_t white_space_at(std::string_view text, std::size_t pos);

// White space removed at both ends.
std::string_view trim_white_space(std::string_view text);

}  // namespace quarnel::folder::detail
