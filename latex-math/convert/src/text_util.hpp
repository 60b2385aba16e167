#pragma once
// Small text helpers of the converter.

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvex::convert {

// The byte length of the UTF-8 character that starts `s` (one for a stray byte).
inline std::size_t char_len(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = static_cast<unsigned char>(s[0]);
  const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  return n > s.size() ? s.size() : n;
}

inline std::string_view trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// An argument's text without its braces, trimmed; a one-character argument is empty.
inline std::string_view unbraced(std::string_view s) {
  if (s.size() < 2) return {};
  return trim(s.substr(1, s.size() - 2));
}

// A label the engine reads as one label literal: letters, digits, "-", ".", ":", "_".
// Anything else would end the label early and leave the rest to be read as markup.
inline bool is_label_text(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// A plain decimal: -?digits[.digits] or -?.digits; written back with a leading zero.
inline bool read_number(std::string_view& s, std::string& out) {
  std::size_t i = 0;
  std::string n;
  if (i < s.size() && s[i] == '-') n += s[i++];
  const std::size_t int_start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') n += s[i++];
  bool digits = i > int_start;
  if (i < s.size() && s[i] == '.') {
    const std::size_t frac_start = ++i;
    std::string frac;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') frac += s[i++];
    if (frac.empty()) return false;
    if (!digits) n += '0';
    n += '.';
    n += frac;
    digits = i > frac_start;
  }
  if (!digits) return false;
  out += n;
  s.remove_prefix(i);
  return true;
}

}  // namespace kelvex::convert
