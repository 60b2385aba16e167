#include "quarnel/util/utf8.hpp"

#include <gtest/gtest.h>

#include "utf8_cases.hpp"

namespace {

// Every byte class against the table the engine's decoder is held to as well.
TEST(Utf8, SharedTableOfByteClasses) {
  for (const utf8_cases::Case& c : utf8_cases::kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quarnel::util::utf8::is_valid(c.bytes), c.valid);
    EXPECT_EQ(quarnel::util::utf8::lossy(c.bytes), c.lossy);
    std::u32string read;
    std::string encoded;
    for (std::size_t pos = 0; pos < c.bytes.size();) {
      const quarnel::util::utf8::Decoded d = quarnel::util::utf8::decode(c.bytes, pos);
      ASSERT_GE(d.length, 1u);
      ASSERT_LE(pos + d.length, c.bytes.size());
      EXPECT_EQ(d.valid, quarnel::util::utf8::is_valid(c.bytes.substr(pos, d.length)));
      read += d.scalar;
      quarnel::util::utf8::append(encoded, d.scalar);
      pos += d.length;
    }
    EXPECT_EQ(read, c.scalars);
    EXPECT_EQ(encoded, c.lossy);
    std::size_t bad = 0;
    bool truncated = false;
    const std::size_t at = quarnel::util::utf8::first_invalid(c.bytes, bad, truncated);
    EXPECT_EQ(at == std::string_view::npos, c.valid);
  }
}

TEST(Utf8, FirstInvalidTellsATruncatedEndFromABadByte) {
  struct Case {
    std::string_view bytes;
    std::size_t at, length;
    bool truncated;
  };
  const Case cases[] = {
      {"ab\xE2\x82", 2, 2, true},
      {"\xF0\x9F\x98", 0, 3, true},
      {"\xC3", 0, 1, true},
      {"\xE2\x82"
       "A",
       0, 2, false},
      {"x\xED\xA0\x80", 1, 1, false},
      {"\x80", 0, 1, false},
      {"ok\xFF", 2, 1, false},
  };
  for (const Case& c : cases) {
    std::size_t length = 0;
    bool truncated = false;
    EXPECT_EQ(quarnel::util::utf8::first_invalid(c.bytes, length, truncated), c.at) << c.bytes;
    EXPECT_EQ(length, c.length) << c.bytes;
    EXPECT_EQ(truncated, c.truncated) << c.bytes;
  }
}

TEST(Utf8, DecodeBeforeReadsBackwards) {
  struct Case {
    std::string_view bytes;
    char32_t scalar;
    std::size_t length;
  };
  const Case cases[] = {
      {"a", U'a', 1},
      {"x\xC3\xA9", U'\u00e9', 2},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      // Bytes that end no well-formed sequence: the last one alone stands for U+FFFD.
      {"\xE2\x82", 0xFFFD, 1},
      {"a\x80", 0xFFFD, 1},
      {"\x80\x80\x80\x80\x80", 0xFFFD, 1},
      {"\xED\xA0\x80", 0xFFFD, 1},
  };
  for (const Case& c : cases) {
    const quarnel::util::utf8::Decoded d =
        quarnel::util::utf8::decode_before(c.bytes, c.bytes.size());
    EXPECT_EQ(d.scalar, c.scalar) << c.bytes;
    EXPECT_EQ(d.length, c.length) << c.bytes;
  }
}

using quarnel::util::utf8::lossy;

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
    EXPECT_TRUE(quarnel::util::utf8::is_valid(lossy(c.in)));
  }
}

TEST(Utf8, BadBytesAreFoundAtEveryOffsetOfALongAsciiRun) {
  // ASCII is skipped a word at a time: a bad byte must be seen wherever it falls.
  for (std::size_t at = 0; at < 40; ++at) {
    std::string text(40, 'a');
    EXPECT_TRUE(quarnel::util::utf8::is_valid(text));
    text[at] = '\xFF';
    EXPECT_FALSE(quarnel::util::utf8::is_valid(text)) << at;
    std::string expected = text.substr(0, at) + "\xEF\xBF\xBD" + text.substr(at + 1);
    EXPECT_EQ(lossy(text), expected) << at;
    text[at] = '\xC3';
    text.insert(at + 1, "\xA9");
    EXPECT_TRUE(quarnel::util::utf8::is_valid(text)) << at;
  }
}

// What the checks must find, read one sequence at a time with decode(), which skips no run.
struct ByteAtATime {
  bool valid = true;
  std::size_t at = std::string_view::npos, bad = 0;
  std::string lossy;
};

ByteAtATime read_byte_at_a_time(std::string_view bytes) {
  ByteAtATime r;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const quarnel::util::utf8::Decoded d = quarnel::util::utf8::decode(bytes, pos);
    if (!d.valid && r.valid) {
      r.valid = false;
      r.at = pos;
      r.bad = d.length;
    }
    quarnel::util::utf8::append(r.lossy, d.scalar);
    pos += d.length;
  }
  return r;
}

TEST(Utf8, EveryCaseAtEveryOffsetOfAsciiRunsReadsAsByteAtATime) {
  // ASCII runs are skipped many bytes at a time: each case of the shared table, put at every
  // offset across two such steps and followed by runs of every length, must read the same.
  for (const utf8_cases::Case& c : utf8_cases::kCases) {
    for (std::size_t before = 0; before <= 34; ++before) {
      for (std::size_t after : {0, 1, 7, 15, 16, 17, 33}) {
        const std::string text =
            std::string(before, 'a') + std::string(c.bytes) + std::string(after, 'z');
        SCOPED_TRACE(testing::Message() << c.name << " after " << before << " then " << after);
        const ByteAtATime want = read_byte_at_a_time(text);
        EXPECT_EQ(quarnel::util::utf8::is_valid(text), want.valid);
        EXPECT_EQ(quarnel::util::utf8::lossy(text), want.lossy);
        std::size_t bad = 0;
        bool truncated = false;
        EXPECT_EQ(quarnel::util::utf8::first_invalid(text, bad, truncated), want.at);
        if (!want.valid) {
          EXPECT_EQ(bad, want.bad);
        }
      }
    }
  }
}

TEST(Utf8, DecodeAndAppendRoundTrip) {
  std::string s;
  for (char32_t c : {U'a', U'\u00e9', U'\u20ac', U'\U0001F600'}) quarnel::util::utf8::append(s, c);
  std::size_t pos = 0;
  EXPECT_EQ(quarnel::util::utf8::next(s, pos), U'a');
  EXPECT_EQ(quarnel::util::utf8::next(s, pos), U'\u00e9');
  EXPECT_EQ(quarnel::util::utf8::next(s, pos), U'\u20ac');
  EXPECT_EQ(quarnel::util::utf8::next(s, pos), U'\U0001F600');
  EXPECT_EQ(pos, s.size());
  EXPECT_EQ(quarnel::util::utf8::count_chars(s), 4u);
}

}  // namespace
