/*
 * Turns the source text of a string literal into its value by dropping the first and last byte and
 * resolving backslash escapes. A body without a backslash is copied directly; otherwise one
 * left-to-right scan decodes known escapes and keeps unknown or invalid ones as written. The hex
 * helper's -1 for a non-digit ends the digit run of a Unicode escape.
 */
#include <string>

#include "chars.hpp"
#include "parser.hpp"

namespace morvane::syntax::parser {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string string_value(std::string_view literal) {
  const std::string_view body =
      literal.size() >= 2 ? literal.substr(1, literal.size() - 2) : std::string_view{};
  if (body.find('\\') == std::string_view::npos) return std::string(body);
  std::string out;
  out.reserve(body.size());
  std::size_t i = 0;
  while (i < body.size()) {
    const char c = body[i];
    // A backslash in the body's last byte has nothing to escape and is kept.
    if (c != '\\' || i + 1 >= body.size()) {
      out += c;
      ++i;
      continue;
    }
    const char e = body[i + 1];
    switch (e) {
      case '\\':
        out += '\\';
        i += 2;
        continue;
      case '"':
        out += '"';
        i += 2;
        continue;
      case 'n':
        out += '\n';
        i += 2;
        continue;
      case 'r':
        out += '\r';
        i += 2;
        continue;
      case 't':
        out += '\t';
        i += 2;
        continue;
      default:
        break;
    }
    if (e == 'u' && i + 2 < body.size() && body[i + 2] == '{') {
      std::size_t j = i + 3;
      std::uint64_t value = 0;
      bool overflow = false;
      while (j < body.size() && hex_digit(body[j]) >= 0) {
        value = value * 16 + static_cast<unsigned>(hex_digit(body[j]));
        // The flag sticks, because further digits could wrap the 64-bit value back into range.
        if (value > 0xFFFFFFFF) overflow = true;
        ++j;
      }
      const bool digits = j > i + 3;
      if (j < body.size() && body[j] == '}') ++j;
      if (digits && !overflow && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
        chars::append_utf8(out, static_cast<char32_t>(value));
      } else {
        out.append(body.substr(i, j - i));
      }
      i = j;
      continue;
    }
    out += '\\';
    out += e;
    i += 2;
  }
  return out;
}

}  // namespace morvane::syntax::parser
