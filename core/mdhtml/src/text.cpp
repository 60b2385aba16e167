#include "text.hpp"

#include <cstdint>

namespace quarnel::mdhtml {

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool ascii_istarts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && ascii_iequal(s.substr(0, prefix.size()), prefix);
}

std::size_t ascii_ifind(std::string_view s, std::string_view lower, std::size_t from) {
  if (lower.empty()) return from <= s.size() ? from : std::string_view::npos;
  for (std::size_t i = from; i + lower.size() <= s.size(); ++i) {
    if (ascii_lower(s[i]) != lower[0]) continue;
    std::size_t k = 1;
    while (k < lower.size() && ascii_lower(s[i + k]) == lower[k]) ++k;
    if (k == lower.size()) return i;
  }
  return std::string_view::npos;
}

namespace {

using u8 = unsigned char;

// Bytes of a White_Space character starting at s[i], or 0.
std::size_t space_at(std::string_view s, std::size_t i) {
  u8 c = static_cast<u8>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  std::size_t left = s.size() - i;
  if (c == 0xC2 && left >= 2) {
    u8 d = static_cast<u8>(s[i + 1]);
    return d == 0x85 || d == 0xA0 ? 2 : 0;
  }
  if (left < 3) return 0;
  u8 d = static_cast<u8>(s[i + 1]), e = static_cast<u8>(s[i + 2]);
  if (c == 0xE1 && d == 0x9A && e == 0x80) return 3;  // U+1680
  if (c == 0xE2 && d == 0x80 && (e <= 0x8A || e == 0xA8 || e == 0xA9 || e == 0xAF))
    return 3;                                         // U+2000-200A, 2028, 2029, 202F
  if (c == 0xE2 && d == 0x81 && e == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && d == 0x80 && e == 0x80) return 3;  // U+3000
  return 0;
}

// Bytes of a White_Space character ending at s[end - 1], or 0.
std::size_t space_before(std::string_view s, std::size_t end) {
  for (std::size_t n = 1; n <= 3 && n <= end; ++n)
    if (space_at(s, end - n) == n) return n;
  return 0;
}

}  // namespace

std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t n = space_at(s, i);
    if (n == 0) break;
    i += n;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    std::size_t n = space_before(s, end);
    if (n == 0) break;
    end -= n;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    u8 c = static_cast<u8>(text[i]);
    std::size_t len = c < 0x80           ? 1
                      : (c >> 5) == 0x6  ? 2
                      : (c >> 4) == 0xE  ? 3
                      : (c >> 3) == 0x1E ? 4
                                         : 1;
    if (i + len > text.size()) len = 1;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<u8>(text[i + k]) & 0xC0) != 0x80) {
        len = 1;
        break;
      }
    i += len;
    ++n;
  }
  return n;
}

std::string quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    u8 c = static_cast<u8>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case 0:
        out += "\\0";
        continue;
      default:
        break;
    }
    std::uint32_t code = 0;
    if (c < 0x20 || c == 0x7F) {
      code = c;
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<u8>(text[i + 1]) >= 0x80 &&
               static_cast<u8>(text[i + 1]) <= 0x9F) {
      code = static_cast<u8>(text[++i]);  // a C1 control character
    } else {
      out += static_cast<char>(c);
      continue;
    }
    out += "\\u{";
    if (code >= 0x10) out += kHex[code >> 4];
    out += kHex[code & 0xF];
    out += '}';
  }
  out += '"';
  return out;
}

}  // namespace quarnel::mdhtml
