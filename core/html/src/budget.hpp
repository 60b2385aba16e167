#pragma once

#include <cstddef>
#include <string_view>

namespace quarnel::sanitize {

// Deeper than this the sanitiser does not parse: the render lets at most 512 raw elements
// stay open, and its own nesting caps add far fewer than the rest.
inline constexpr std::size_t kMaxCleanDepth = 1024;

bool is_void_element(std::string_view lower_name);

// Whether more than `limit` elements would be open at once by the tag scanner's count.
bool open_depth_exceeds(std::string_view html, std::size_t limit);

std::size_t tag_starts(std::string_view html);

}  // namespace quarnel::sanitize
