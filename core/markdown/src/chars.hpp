#pragma once
// Character classes, entity lookup and label normalisation shared by the parsers.

#include <cstddef>
#include <string>
#include <string_view>

namespace quarnel::markdown::detail {

inline bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }
inline bool is_line_end(char c) { return c == '\n' || c == '\r'; }
// CommonMark's whitespace characters: space, tab, line feed, form feed, carriage return.
inline bool is_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\v';
}
inline bool is_ascii_punct(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 33 && u <= 47) || (u >= 58 && u <= 64) || (u >= 91 && u <= 96) ||
         (u >= 123 && u <= 126);
}
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_alpha(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool is_alnum(char c) { return is_digit(c) || is_alpha(c); }
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// CommonMark's Unicode whitespace character.
bool is_unicode_whitespace(char32_t c);
// Unicode punctuation: general categories P and S.
bool is_unicode_punct(char32_t c);

// Looks up "&name;" where `name` excludes & and ;. Empty when unknown.
std::string_view entity_lookup(std::string_view name);

// At s[pos] == '&': the length of a valid entity or numeric reference, appending its
// text to `out`; 0 when it is none.
std::size_t decode_entity(std::string_view s, std::size_t pos, std::string& out);

// Backslash escapes and entities resolved (link destinations, titles, info strings).
std::string unescape(std::string_view s);

// Link label normalisation: Unicode case fold, inner whitespace collapsed, trimmed.
std::string normalize_label(std::string_view label);

}  // namespace quarnel::markdown::detail
