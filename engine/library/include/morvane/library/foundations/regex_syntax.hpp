#pragma once
// What a whole pattern is, read from its syntax: one literal character, the dot, one
// character class, or anything else. Font coverage accepts only the first three, since it
// applies a pattern to one character at a time.

#include <cstdint>
#include <string_view>

namespace morvane::library {

enum class RegexShape : std::uint8_t {
  Literal,  // one character, escaped or not
  Dot,
  Class,  // a bracketed class, a Perl class (\d, \w, \s) or a Unicode class (\pL, \p{Greek})
  Other,  // a sequence, alternation, repetition, group, anchor, flag, empty or malformed pattern
};

RegexShape regex_shape(std::string_view pattern);

}  // namespace morvane::library
