#pragma once
// UTF-8 checks and lossy decoding shared by every reader of outside text.

#include <cstddef>
#include <string>
#include <string_view>

namespace quarnel::utf8 {

bool is_valid(std::string_view bytes);

// The bytes with each maximal ill-formed subsequence replaced by U+FFFD (as the Unicode
// standard recommends); valid input comes back unchanged.
std::string lossy(std::string_view bytes);

// Number of Unicode scalar values in valid UTF-8 text.
std::size_t count_chars(std::string_view text);

// Appends the UTF-8 form of a scalar value (surrogates and values past U+10FFFF become U+FFFD).
void append(std::string& out, char32_t c);

// Decodes the scalar value at `pos` of valid UTF-8 and advances `pos` past it.
char32_t next(std::string_view text, std::size_t& pos);

}  // namespace quarnel::utf8
