#pragma once
// Unicode white space (the White_Space property) in UTF-8 text, for the texts that are
// spoken: a no-break space from "&nbsp;" separates words as any space does.

#include <cstddef>
#include <string_view>

namespace quarnel::docbuild::ws {

// The byte length of the white-space character at `pos`, or 0 when there is none.
inline std::size_t white_at(std::string_view s, std::size_t pos) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(pos);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  std::size_t left = s.size() - pos;
  if (c == 0xC2 && left >= 2 && (b(pos + 1) == 0x85 || b(pos + 1) == 0xA0)) return 2;
  if (left < 3) return 0;
  unsigned char c1 = b(pos + 1), c2 = b(pos + 2);
  if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;  // U+1680
  if (c == 0xE2 && c1 == 0x80 && (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF))
    return 3;                                           // U+2000-U+200A, U+2028, U+2029, U+202F
  if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;  // U+3000
  return 0;
}

inline std::string_view trim(std::string_view s) {
  while (!s.empty()) {
    std::size_t n = white_at(s, 0);
    if (n == 0) break;
    s.remove_prefix(n);
  }
  // From the end: find the last non-white character by scanning forward once.
  std::size_t end = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = white_at(s, i);
    if (n == 0) {
      ++i;
      end = i;
    } else {
      i += n;
    }
  }
  return s.substr(0, end);
}

inline bool blank(std::string_view s) { return trim(s).empty(); }

}  // namespace quarnel::docbuild::ws
