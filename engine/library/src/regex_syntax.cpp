#include "morvane/library/foundations/regex_syntax.hpp"

#include <optional>

#include "morvane/utils/utf8.hpp"

namespace morvane::library {
namespace {

// The length of the UTF-8 sequence that starts at s[i], or 0 when it is malformed or absent.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  const utils::Decoded d = utils::decode_utf8(s, i);
  return d.valid ? d.length : 0;
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

struct Atom {
  RegexShape shape;
  std::size_t end;  // one past the atom's last byte
};

// The escape that starts at s[i] == '\\'; nothing when it is no single atom.
std::optional<Atom> escape(std::string_view s, std::size_t i) {
  if (i + 1 >= s.size()) return std::nullopt;
  const char c = s[i + 1];
  switch (c) {
    case 'd':
    case 'D':
    case 'w':
    case 'W':
    case 's':
    case 'S':
      return Atom{RegexShape::Class, i + 2};
    case 'p':
    case 'P': {
      if (i + 2 >= s.size()) return std::nullopt;
      if (s[i + 2] != '{')
        return is_alnum(s[i + 2]) ? std::optional(Atom{RegexShape::Class, i + 3}) : std::nullopt;
      const std::size_t close = s.find('}', i + 3);
      if (close == std::string_view::npos || close == i + 3) return std::nullopt;
      return Atom{RegexShape::Class, close + 1};
    }
    case 'x': {
      if (i + 2 < s.size() && s[i + 2] == '{') {
        const std::size_t close = s.find('}', i + 3);
        if (close == std::string_view::npos || close == i + 3) return std::nullopt;
        for (std::size_t k = i + 3; k < close; ++k) {
          if (!is_hex(s[k])) return std::nullopt;
        }
        return Atom{RegexShape::Literal, close + 1};
      }
      if (i + 3 < s.size() && is_hex(s[i + 2]) && is_hex(s[i + 3]))
        return Atom{RegexShape::Literal, i + 4};
      return std::nullopt;
    }
    case 'a':
    case 'f':
    case 'n':
    case 'r':
    case 't':
    case 'v':
      return Atom{RegexShape::Literal, i + 2};
    default:
      break;
  }
  // Anchors (\A \z \b \B), any byte (\C), quoting (\Q...\E) and the other letters and
  // digits are not one character.
  if (is_alnum(c)) return std::nullopt;
  const std::size_t n = utf8_length(s, i + 1);
  if (n == 0) return std::nullopt;
  return Atom{RegexShape::Literal, i + 1 + n};
}

// The end of the bracketed class that starts at s[i] == '['.
std::optional<std::size_t> bracket_end(std::string_view s, std::size_t i) {
  std::size_t k = i + 1;
  if (k < s.size() && s[k] == '^') ++k;
  if (k < s.size() && s[k] == ']') ++k;  // a leading ']' is itself a member
  while (k < s.size()) {
    const char c = s[k];
    if (c == ']') return k + 1;
    if (c == '\\') {
      auto e = escape(s, k);
      if (!e) return std::nullopt;
      k = e->end;
    } else if (c == '[' && k + 1 < s.size() && s[k + 1] == ':') {
      const std::size_t close = s.find(":]", k + 2);
      if (close == std::string_view::npos) return std::nullopt;
      k = close + 2;
    } else {
      const std::size_t n = utf8_length(s, k);
      if (n == 0) return std::nullopt;
      k += n;
    }
  }
  return std::nullopt;
}

std::optional<Atom> atom(std::string_view s) {
  switch (s[0]) {
    case '.':
      return Atom{RegexShape::Dot, 1};
    case '\\':
      return escape(s, 0);
    case '[': {
      auto end = bracket_end(s, 0);
      if (!end) return std::nullopt;
      return Atom{RegexShape::Class, *end};
    }
    // Groups, flags, alternation, anchors and repetition operators.
    case '(':
    case ')':
    case '|':
    case '^':
    case '$':
    case '*':
    case '+':
    case '?':
      return std::nullopt;
    default: {
      const std::size_t n = utf8_length(s, 0);
      if (n == 0) return std::nullopt;
      return Atom{RegexShape::Literal, n};
    }
  }
}

}  // namespace

RegexShape regex_shape(std::string_view pattern) {
  if (pattern.empty()) return RegexShape::Other;
  auto a = atom(pattern);
  // Whatever follows the first atom (a repetition, a second character, an alternative)
  // makes the pattern more than one character.
  if (!a || a->end != pattern.size()) return RegexShape::Other;
  return a->shape;
}

}  // namespace morvane::library
