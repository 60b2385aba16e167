#pragma once
// The engine's one UTF-8 code; the engine stays independent of the core's text code, and
// both keep one rule, tested against one table of cases: well-formed sequences as the
// Unicode standard lists them (no overlong forms, no surrogates, nothing past U+10FFFF),
// NUL a character like any other, each maximal ill-formed subpart one U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane::utils {

inline constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t scalar = kReplacement;  // U+FFFD where the bytes are ill-formed
  std::size_t length = 1;          // the sequence's bytes, or its maximal ill-formed subpart's
  bool valid = false;
};

// The scalar value whose bytes start at `pos` (`pos` < size).
inline Decoded decode_utf8(std::string_view text, std::size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
  const std::size_t left = text.size() - pos;
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  char32_t c = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2, c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3, c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4, c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {};
  }
  for (std::size_t k = 1; k < need; ++k) {
    if (k >= left || p[k] < lo || p[k] > hi) return {kReplacement, k, false};
    c = (c << 6) | (p[k] & 0x3F);
    lo = 0x80, hi = 0xBF;
  }
  return {c, need, true};
}

// The scalar value whose bytes end just before `end` (0 < `end` <= size). Where those
// bytes are no well-formed sequence, the last byte alone stands for U+FFFD.
inline Decoded decode_utf8_before(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
    --start;
  const Decoded d = decode_utf8(text, start);
  if (d.valid && start + d.length == end) return d;
  return {};
}

inline bool valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Decoded d = decode_utf8(text, pos);
    if (!d.valid) return false;
    pos += d.length;
  }
  return true;
}

// Appends the UTF-8 form of a scalar value.
inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The bytes with each maximal ill-formed subpart replaced by U+FFFD.
inline std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_utf8(text, pos);
    if (d.valid)
      out.append(text.substr(pos, d.length));
    else
      out += "\xEF\xBF\xBD";
    pos += d.length;
  }
  return out;
}

}  // namespace morvane::utils
