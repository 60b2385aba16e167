#include "text.hpp"

#include <cstring>

namespace quarnel::asciidoc::text {

namespace {

// Length of the valid UTF-8 sequence at s[i], 0 when there is none (RFC 3629: no
// overlong forms, no surrogates, nothing past U+10FFFF).
std::size_t sequence(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (n == 0 || c > 0xF4 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  if (c == 0xE0 && b(i + 1) < 0xA0) return 0;
  if (c == 0xED && b(i + 1) > 0x9F) return 0;
  if (c == 0xF0 && b(i + 1) < 0x90) return 0;
  if (c == 0xF4 && b(i + 1) > 0x8F) return 0;
  return n;
}

}  // namespace

std::string repair(std::string_view source) {
  // Valid runs are copied whole: byte by byte appends cost more than the checks.
  std::string out;
  out.reserve(source.size() + source.size() / 16);
  std::size_t run = 0;
  const auto flush = [&](std::size_t to) { out.append(source.substr(run, to - run)); };
  for (std::size_t i = 0; i < source.size();) {
    // Eight bytes at a time while they are ASCII with no CR and no NUL, as most text is.
    while (i + 8 <= source.size()) {
      std::uint64_t w;
      std::memcpy(&w, source.data() + i, 8);
      constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
      const std::uint64_t cr = w ^ (ones * '\r');
      const std::uint64_t zero_or_cr = ((w - ones) & ~w) | ((cr - ones) & ~cr);
      if (((w | zero_or_cr) & highs) != 0) break;
      i += 8;
    }
    if (i >= source.size()) break;
    const unsigned char c = static_cast<unsigned char>(source[i]);
    if (c >= 0x80) {
      const std::size_t n = sequence(source, i);
      if (n != 0) {
        i += n;
        continue;
      }
      flush(i);
      out += "\xEF\xBF\xBD";
      run = ++i;
    } else if (c == '\r' && i + 1 < source.size() && source[i + 1] == '\n') {
      flush(i);
      run = ++i;
    } else if (c == '\0') {
      flush(i);
      out += "\xEF\xBF\xBD";
      run = ++i;
    } else {
      ++i;
    }
  }
  flush(source.size());
  return out;
}

void escape_html(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

void append_utf8(std::string& out, char32_t c) {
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

}  // namespace quarnel::asciidoc::text
