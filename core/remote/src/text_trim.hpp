#pragma once
// Trimming Unicode white space (the White_Space property) from UTF-8 text.

#include <cstddef>
#include <string_view>

namespace quarnel::text_trim {

inline bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The scalar value at `pos` and its length in bytes. Every white-space character takes
// at most three bytes; anything else, ill-formed bytes included, reads as U+FFFD.
inline char32_t scalar_at(std::string_view s, std::size_t pos, std::size_t& length) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  const auto cont = [&](std::size_t i) { return pos + i < s.size() && (b(i) & 0xC0) == 0x80; };
  if (b(0) < 0x80) return length = 1, b(0);
  if ((b(0) & 0xE0) == 0xC0 && cont(1))
    return length = 2, (char32_t{b(0) & 0x1Fu} << 6) | (b(1) & 0x3Fu);
  if ((b(0) & 0xF0) == 0xE0 && cont(1) && cont(2))
    return length = 3,
           (char32_t{b(0) & 0x0Fu} << 12) | (char32_t{b(1) & 0x3Fu} << 6) | (b(2) & 0x3Fu);
  length = 1;
  return 0xFFFD;
}

inline std::string_view trim_white_space(std::string_view s) {
  std::size_t pos = 0, first = std::string_view::npos, last_end = 0, length = 0;
  while (pos < s.size()) {
    const char32_t c = scalar_at(s, pos, length);
    if (!is_white_space(c)) {
      if (first == std::string_view::npos) first = pos;
      last_end = pos + length;
    }
    pos += length;
  }
  if (first == std::string_view::npos) return {};
  return s.substr(first, last_end - first);
}

}  // namespace quarnel::text_trim
