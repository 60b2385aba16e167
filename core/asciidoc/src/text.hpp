#pragma once
// Byte-level helpers of the parser: characters, white space, word characters.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "quarnel/asciidoc/measure.hpp"
#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::asciidoc::text {

inline bool is_space(char c) { return c == ' ' || c == '\t'; }
inline bool is_blank(std::string_view s) {
  for (char c : s)
    if (!is_space(c)) return false;
  return true;
}
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }
// Letters of other scripts count as word characters, as in the syntax's own patterns.
inline bool is_word(char c) {
  return is_alnum(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// The syntax's blanks are spaces and tabs only.
inline std::string_view trim(std::string_view s) {
  return quarnel::util::text::trim(s, quarnel::util::text::Space::Blank);
}
inline std::string_view trim_end(std::string_view s) {
  return quarnel::util::text::trim_end(s, quarnel::util::text::Space::Blank);
}

inline std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The text with invalid UTF-8 and NUL bytes replaced by U+FFFD and every CR before an LF
// dropped, so that every later step sees valid text and lines end in LF alone.
std::string repair(std::string_view source);
// Whether `repair` would change the text.
bool needs_repair(std::string_view source);

void escape_html(std::string& out, std::string_view s);

}  // namespace quarnel::asciidoc::text
