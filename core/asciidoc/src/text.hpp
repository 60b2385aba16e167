#pragma once
// Byte-level helpers of the parser: characters, white space, word characters.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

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
  return quarnel::text::trim(s, quarnel::text::Space::Blank);
}
inline std::string_view trim_end(std::string_view s) {
  return quarnel::text::trim_end(s, quarnel::text::Space::Blank);
}

// Eight bytes at a time: every block's and inline's location is measured, and most of the
// text is measured more than once (a paragraph, then its inlines).
namespace swar {
inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
inline std::uint64_t load(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// How many bytes have their high bit set, `high` holding nothing but high bits.
inline std::uint32_t count_high(std::uint64_t high) {
  return static_cast<std::uint32_t>(((high >> 7) * kOnes) >> 56);
}
}  // namespace swar

// Characters (UTF-8 sequences) in a valid UTF-8 text.
inline std::uint32_t chars(std::string_view s) {
  std::uint32_t n = 0;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    const std::uint64_t v = swar::load(s.data() + i);
    n += 8 - swar::count_high(v & ~(v << 1) & swar::kHigh);  // 10xxxxxx continues a sequence
  }
  for (; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++n;
  return n;
}

// Line feeds in a text.
inline std::size_t line_feeds(std::string_view s) {
  constexpr std::uint64_t kLow = ~swar::kHigh;
  std::size_t n = 0;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    const std::uint64_t x = swar::load(s.data() + i) ^ (swar::kOnes * '\n');
    n += swar::count_high(~(((x & kLow) + kLow) | x) & swar::kHigh);  // the bytes of x that are 0
  }
  for (; i < s.size(); ++i)
    if (s[i] == '\n') ++n;
  return n;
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

void escape_html(std::string& out, std::string_view s);

}  // namespace quarnel::asciidoc::text
