// Telling a one-character pattern apart from every other pattern.

#include "morvane/library/foundations/regex_syntax.hpp"

#include <gtest/gtest.h>

namespace morvane::library {
namespace {

// A pattern counts as Literal, Dot or Class when the whole of it stands for one character. Empty
// patterns, sequences, repetitions, alternatives, groups, anchors and malformed input all fall
// under Other.
TEST(RegexShape, OneCharacterPatternsAndTheRest) {
  struct Case {
    const char* pattern;
    RegexShape shape;
  };
  // The bracket rows check where a class ends. A ] directly after the opening bracket or after a
  // backslash is a member, and so is the inner [:alpha:], so these remain single classes, while
  // "[a]b" has a character left over. Incomplete escapes such as "\x4" and "\p{" are Other, not
  // errors.
  const Case cases[] = {
      {"a", RegexShape::Literal},
      {"\u4E2D", RegexShape::Literal},
      {"\\.", RegexShape::Literal},
      {"\\x41", RegexShape::Literal},
      {"\\x{1F600}", RegexShape::Literal},
      {"\\n", RegexShape::Literal},
      {".", RegexShape::Dot},
      {"[a-z]", RegexShape::Class},
      {"[^\u00B7\u2013]", RegexShape::Class},
      {"[]a]", RegexShape::Class},
      {"[\\]x]", RegexShape::Class},
      {"[[:alpha:]\\d]", RegexShape::Class},
      {"\\p{Han}", RegexShape::Class},
      {"\\p{Greek}", RegexShape::Class},
      {"\\pL", RegexShape::Class},
      {"\\PN", RegexShape::Class},
      {"\\d", RegexShape::Class},
      {"\\W", RegexShape::Class},
      {"", RegexShape::Other},
      {"ab", RegexShape::Other},
      {"a+", RegexShape::Other},
      {"a*", RegexShape::Other},
      {"a{2}", RegexShape::Other},
      {"[a]b", RegexShape::Other},
      {"[ab]?", RegexShape::Other},
      {"a|b", RegexShape::Other},
      {"|", RegexShape::Other},
      {"(a)", RegexShape::Other},
      {"(?:a)", RegexShape::Other},
      {"(?i)a", RegexShape::Other},
      {"^", RegexShape::Other},
      {"$", RegexShape::Other},
      {"\\b", RegexShape::Other},
      {"\\A", RegexShape::Other},
      {"\\C", RegexShape::Other},
      {"\\Qa\\E", RegexShape::Other},
      {"\\", RegexShape::Other},
      {"[a", RegexShape::Other},
      {"\\p{", RegexShape::Other},
      {"\\p{}", RegexShape::Other},
      {"\\x4", RegexShape::Other},
      {"\xC3", RegexShape::Other},  // a cut UTF-8 sequence
  };
  // EXPECT lets the remaining rows run after a mismatch, and the pattern is printed to tell which
  // row failed.
  for (const auto& c : cases) EXPECT_EQ(regex_shape(c.pattern), c.shape) << c.pattern;
}

}  // namespace
}  // namespace morvane::library
