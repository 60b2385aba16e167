#include "quarnel/util/utf8.hpp"

#include <gtest/gtest.h>

namespace {

using quarnel::utf8::lossy;

TEST(Utf8, LossyReplacesEachMaximalIllFormedSubpart) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      // A truncated three-byte sequence is one subpart, so one replacement.
      {"\xE2\x82", "\xEF\xBF\xBD"},
      {"\xE2\x82"
       "A",
       "\xEF\xBF\xBD"
       "A"},
      // Surrogates and overlong forms are ill-formed byte by byte.
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lossy(c.in), c.out) << c.in;
    EXPECT_TRUE(quarnel::utf8::is_valid(lossy(c.in)));
  }
}

TEST(Utf8, BadBytesAreFoundAtEveryOffsetOfALongAsciiRun) {
  // ASCII is skipped a word at a time: a bad byte must be seen wherever it falls.
  for (std::size_t at = 0; at < 40; ++at) {
    std::string text(40, 'a');
    EXPECT_TRUE(quarnel::utf8::is_valid(text));
    text[at] = '\xFF';
    EXPECT_FALSE(quarnel::utf8::is_valid(text)) << at;
    std::string expected = text.substr(0, at) + "\xEF\xBF\xBD" + text.substr(at + 1);
    EXPECT_EQ(lossy(text), expected) << at;
    text[at] = '\xC3';
    text.insert(at + 1, "\xA9");
    EXPECT_TRUE(quarnel::utf8::is_valid(text)) << at;
  }
}

TEST(Utf8, DecodeAndAppendRoundTrip) {
  std::string s;
  for (char32_t c : {U'a', U'\u00e9', U'\u20ac', U'\U0001F600'}) quarnel::utf8::append(s, c);
  std::size_t pos = 0;
  EXPECT_EQ(quarnel::utf8::next(s, pos), U'a');
  EXPECT_EQ(quarnel::utf8::next(s, pos), U'\u00e9');
  EXPECT_EQ(quarnel::utf8::next(s, pos), U'\u20ac');
  EXPECT_EQ(quarnel::utf8::next(s, pos), U'\U0001F600');
  EXPECT_EQ(pos, s.size());
  EXPECT_EQ(quarnel::utf8::count_chars(s), 4u);
}

}  // namespace
