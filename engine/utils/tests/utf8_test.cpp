/*
 * Checks forward decoding, lossy repair and re-encoding of UTF-8 against the shared case table,
 * then decoding backwards from the end of a string. The forward test walks each case one decoded
 * unit at a time and compares the collected scalars, and their re-encoding, with the table.
 */
#include "morvane/utils/utf8.hpp"

#include <gtest/gtest.h>

#include "utf8_cases.hpp"

namespace {

// The same table the core's decoder is held to: one rule on both sides.
TEST(Utf8, SharedTableOfByteClasses) {
  for (const utf8_cases::Case& c : utf8_cases::kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(morvane::utils::valid_utf8(c.bytes), c.valid);
    EXPECT_EQ(morvane::utils::lossy_utf8(c.bytes), c.lossy);
    std::u32string read;
    std::string encoded;
    for (std::size_t pos = 0; pos < c.bytes.size();) {
      const morvane::utils::Decoded d = morvane::utils::decode_utf8(c.bytes, pos);
      // A zero length would loop forever, so this is an ASSERT that leaves the test.
      ASSERT_GE(d.length, 1u);
      ASSERT_LE(pos + d.length, c.bytes.size());
      EXPECT_EQ(d.valid, morvane::utils::valid_utf8(c.bytes.substr(pos, d.length)));
      read += d.scalar;
      morvane::utils::append_utf8(encoded, d.scalar);
      pos += d.length;
    }
    EXPECT_EQ(read, c.scalars);
    EXPECT_EQ(encoded, c.lossy);
  }
}

TEST(Utf8, DecodeBeforeReadsBackwards) {
  struct Case {
    std::string_view bytes;
    char32_t scalar;
    std::size_t length;
  };
  // Malformed tails give U+FFFD with length 1: "\xE2\x82" steps back over one byte, not two.
  const Case cases[] = {
      {"a", U'a', 1},
      {"x\xC3\xA9", U'\u00e9', 2},
      {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
      {"\xE2\x82", 0xFFFD, 1},
      {"a\x80", 0xFFFD, 1},
      {"\x80\x80\x80\x80\x80", 0xFFFD, 1},
      {"\xED\xA0\x80", 0xFFFD, 1},
  };
  for (const Case& c : cases) {
    const morvane::utils::Decoded d = morvane::utils::decode_utf8_before(c.bytes, c.bytes.size());
    EXPECT_EQ(d.scalar, c.scalar) << c.bytes;
    EXPECT_EQ(d.length, c.length) << c.bytes;
  }
}

}  // namespace
