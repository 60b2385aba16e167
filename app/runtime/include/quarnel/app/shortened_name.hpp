#pragma once
// Names shown in alerts, window titles and notices are cut in the middle to a bounded
// length: a file name can be thousands of characters long, and laying out such a line
// (an unbreakable word, wrapped character by character) can stall the main loop and push
// an alert's buttons off the screen. The beginning and the end of a name usually tell
// it apart, so both are kept.

#include <cstddef>
#include <string>
#include <string_view>

namespace quarnel::app::runtime {

inline constexpr std::size_t kShownNameChars = 80;

// `name` when it has at most `limit` characters, else its first and last characters
// around one "…", `limit` characters in all. Characters are UTF-8 sequences; a byte that
// is not UTF-8 counts as one. Linear in the bytes read, which are at most the ends kept.
std::string shortened_name(std::string_view name, std::size_t limit = kShownNameChars);

// Whether shortened_name() would cut `name`.
bool name_is_shortened(std::string_view name, std::size_t limit = kShownNameChars);

}  // namespace quarnel::app::runtime
