/*
 * Checks the text helpers for escaping, percent decoding, trimming, quoting and limiting JSON
 * depth, mainly through tables of input and expected output. White space is tested twice:
 * is_white_space against ICU for the whole code point range, then white_space_at and trim on
 * encoded text with each member and its look-alikes.
 */
#include "quarnel/util/text.hpp"

#include <unicode/uchar.h>

#include <gtest/gtest.h>

#include "quarnel/util/utf8.hpp"

namespace {

namespace text = quarnel::util::text;

// XML 1.0 allows no C0 controls but tab, line feed and carriage return, not even as references, so
// the others are dropped: form feed, bell and NUL vanish. DEL and U+0085 are allowed and stay.
TEST(Text, EscapeXml) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\"b&c'd<e>f", "a&quot;b&amp;c&apos;d&lt;e&gt;f"},
      {"form\ffeed bell\a tab\there", "formfeed bell tab\there"},
      {"lines\r\n", "lines\r\n"},
      {std::string("nul\0end", 7), "nulend"},
      {"del\x7F \xC2\x85 caf\xC3\xA9", "del\x7F \xC2\x85 caf\xC3\xA9"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(text::escape_xml(in), out) << in;
}

// Unlike escape_xml, this keeps apostrophes and control bytes. An ampersand is escaped even where
// it starts an entity, so "&lt;" is displayed as typed.
TEST(Text, EscapeHtml) {
  const std::pair<std::string, std::string> cases[] = {
      {"&lt;", "&amp;lt;"},
      {"<a href=\"x\">it's</a>", "&lt;a href=&quot;x&quot;&gt;it's&lt;/a&gt;"},
      {"bell\a", "bell\a"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(text::escape_html(in), out) << in;
}

// A "%" without two hex digits stays, and reading goes on at the next byte: in "%%41" the first
// sign is kept and "%41" gives "A". Invalid UTF-8 has to be replaced after decoding, not escape by
// escape, or the three bytes of "%e2%82%AC" would never join into one character.
TEST(Text, PercentDecode) {
  const std::pair<std::string, std::string> cases[] = {
      {"a%20b", "a b"},
      {"100%", "100%"},
      {"%2", "%2"},
      {"%zz%41", "%zzA"},
      {"%%41", "%A"},
      {"%e2%82%AC", "\xE2\x82\xAC"},
      {"%ff", "\xEF\xBF\xBD"},
      {"a+b", "a+b"},
      {"%00", std::string("\0", 1)},
      {"raw \xFF", "raw \xEF\xBF\xBD"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(text::percent_decode(in), out) << in;
}

// Every code point against ICU's White_Space property, which is the Unicode data itself.
TEST(Text, WhiteSpaceIsUnicodesProperty) {
  std::size_t members = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const bool white = u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
    ASSERT_EQ(text::is_white_space(c), white) << std::hex << static_cast<std::uint32_t>(c);
    members += white;
  }
  // The count comes from ICU's answers, so a change in its data shows here even if is_white_space
  // had followed it.
  EXPECT_EQ(members, 25u);
}

TEST(Text, WhiteSpaceAtEveryMemberAndItsNeighbours) {
  const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                            0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                            0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // Look-alikes that are not White_Space: separators' neighbours, the old Mongolian vowel
  // separator, zero-width characters, the other C0 controls around the members.
  const char32_t other[] = {0x08,   0x0E,   0x1C,   0x1F,   0x21,   0x84,   0x86,   0x9F,
                            0xA1,   0x167F, 0x1681, 0x180E, 0x200B, 0x200C, 0x2027, 0x202A,
                            0x202E, 0x205E, 0x2060, 0x2FFF, 0x3001, 0xFEFF, 0xFFFD, 0x10FFFF};
  for (char32_t c : white) {
    std::string s;
    quarnel::util::utf8::append(s, c);
    // The result is the length in bytes of the white space at that offset, 0 for none: U+3000
    // gives 3, and the "x" behind it is not counted.
    EXPECT_EQ(text::white_space_at(s + "x", 0), s.size()) << std::hex << std::uint32_t{c};
    // Only the ends are stripped, so the space between "x" and "y" stays.
    EXPECT_EQ(text::trim("x" + s + "y" + s, text::Space::White), "x" + s + "y");
    EXPECT_EQ(text::trim(s + s, text::Space::White), "");
  }
  for (char32_t c : other) {
    std::string s;
    quarnel::util::utf8::append(s, c);
    EXPECT_EQ(text::white_space_at(s, 0), 0u) << std::hex << std::uint32_t{c};
    EXPECT_EQ(text::trim(s, text::Space::White), s);
  }
}

TEST(Text, TrimsStripTheirOwnSets) {
  struct Case {
    std::string_view in;
    text::Space set;
    std::string_view both, start, end;
  };
  // The six ASCII spaces are mirrored around "x", so a trim stops at the first one outside its
  // set. Blank takes space and tab and stops at the line feed; Html takes the line feed too and
  // stops at the vertical tab, before form feed or carriage return is reached.
  const std::string_view all = " \t\n\v\f\rx\r\f\v\n\t ";
  // C0 A0 would decode to an ordinary space if overlong forms were accepted. UTF-8 forbids them,
  // so both bytes stay.
  const Case cases[] = {
      {all, text::Space::Blank, "\n\v\f\rx\r\f\v\n", "\n\v\f\rx\r\f\v\n\t ",
       " \t\n\v\f\rx\r\f\v\n"},
      {all, text::Space::Html, "\v\f\rx\r\f\v", "\v\f\rx\r\f\v\n\t ", " \t\n\v\f\rx\r\f\v"},
      {all, text::Space::Ascii, "x", "x\r\f\v\n\t ", " \t\n\v\f\rx"},
      {all, text::Space::White, "x", "x\r\f\v\n\t ", " \t\n\v\f\rx"},
      // Non-ASCII white space only for the Unicode set.
      {"\xC2\xA0x\xE3\x80\x80", text::Space::Ascii, "\xC2\xA0x\xE3\x80\x80",
       "\xC2\xA0x\xE3\x80\x80", "\xC2\xA0x\xE3\x80\x80"},
      {"\xC2\xA0x\xE3\x80\x80", text::Space::White, "x", "x\xE3\x80\x80", "\xC2\xA0x"},
      // Bytes that do not decode are kept, even where they look like the end of a space.
      {"\x80\x80 x \xE2\x80", text::Space::White, "\x80\x80 x \xE2\x80", "\x80\x80 x \xE2\x80",
       "\x80\x80 x \xE2\x80"},
      {"\xC0\xA0x", text::Space::White, "\xC0\xA0x", "\xC0\xA0x", "\xC0\xA0x"},
      {"\xE2\x80\x80\xE2\x80\xA8", text::Space::White, "", "", ""},
      {"", text::Space::White, "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::trim(c.in, c.set), c.both) << c.in;
    EXPECT_EQ(text::trim_start(c.in, c.set), c.start) << c.in;
    EXPECT_EQ(text::trim_end(c.in, c.set), c.end) << c.in;
  }
}

// Characters that are invisible or have no fixed look, such as U+200B or the private-use U+E000,
// appear as hex without leading zeros, while accents and emoji stay. The cut-off sequence E2 82
// becomes a single U+FFFD and the "A" after it survives. The NUL case passes its length, as a
// plain literal would end at the first byte.
TEST(Text, QuotedShowsWhatIsThere) {
  struct Case {
    std::string_view text;
    std::string_view quoted;
  } cases[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string_view("\0\t\r\n", 4), "\"\\0\\t\\r\\n\""},
      {"\x01\x7f\x1b", "\"\\u{1}\\u{7f}\\u{1b}\""},
      {"\xC2\x85\xC2\x9F", "\"\\u{85}\\u{9f}\""},
      {"no\u00a0break\u200bzero", "\"no\\u{a0}break\\u{200b}zero\""},
      {"\u2028\u2029\ufeff\ue000", "\"\\u{2028}\\u{2029}\\u{feff}\\u{e000}\""},
      {"\U0010FFFF", "\"\\u{10ffff}\""},
      {"it's \xC3\xA9 \xF0\x9F\x98\x80", "\"it's \xC3\xA9 \xF0\x9F\x98\x80\""},
      {"\xff", "\"\uFFFD\""},
      {"\xE2\x82"
       "A",
       "\"\uFFFDA\""},
  };
  for (const Case& c : cases) EXPECT_EQ(text::quoted(c.text), c.quoted) << c.text;
}

// Only nesting is judged, not whether the text is valid JSON. In "]]]][[" the four closers leave
// the depth at 0 and the two openers raise it to 2, over the limit of 1; a depth that went
// negative would end at -2 and pass.
TEST(Text, JsonDepthWithin) {
  // nested(3) is "[[[]]]", with depth 3. The limit is inclusive: a depth equal to it passes and
  // one more fails.
  const auto nested = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_TRUE(text::json_depth_within(nested(text::kJsonDepthLimit)));
  EXPECT_FALSE(text::json_depth_within(nested(text::kJsonDepthLimit + 1)));
  // Objects and arrays count together: object, array, object, array makes 4, so a limit of 3
  // fails.
  EXPECT_TRUE(text::json_depth_within("{\"a\": [1, {\"b\": []}]}", 4));
  EXPECT_FALSE(text::json_depth_within("{\"a\": [1, {\"b\": []}]}", 3));
  // Brackets inside strings, escaped quotes included, do not count.
  EXPECT_TRUE(text::json_depth_within("[\"[[[\\\"[[[\"]", 1));
  // Closing brackets without openers never take the depth below zero.
  EXPECT_FALSE(text::json_depth_within("]]]][[", 1));
  // A very deep text is refused in one pass, without recursion.
  EXPECT_FALSE(text::json_depth_within(std::string(10'000'000, '[')));
}

}  // namespace
