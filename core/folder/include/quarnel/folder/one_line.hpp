#pragma once
// Text collapsed to one line, as the index and the shared texts show it.

#include <string>
#include <string_view>

namespace quarnel::folder {

// The words of `text` (split at every run of Unicode White_Space) joined by single spaces,
// with no space at either end. Bytes that are not UTF-8 count as part of a word.
std::string one_line(std::string_view text);
// The same appended to `out`; returns the number of bytes appended.
std::size_t append_one_line(std::string& out, std::string_view text);

}  // namespace quarnel::folder
