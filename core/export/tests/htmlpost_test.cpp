/*
 * Checks two helpers that work on HTML text: one locates a quoted attribute value by byte offsets,
 * the other turns character references back into UTF-8. Both are strict about what they accept,
 * and the tables pin down that input they do not recognise gives no range or passes through
 * unchanged.
 */
#include "quarnel/export/htmlpost.hpp"

#include <gtest/gtest.h>

namespace quarnel::exports::htmlpost {
namespace {

using Range = std::optional<std::pair<std::size_t, std::size_t>>;

// The range is half open and excludes the quotes: in the first row the value starts at 6 and its
// five bytes end at 11. An empty value gives 6 to 6, which differs from no match. The required
// space keeps "alt" from matching inside "data-alt".
TEST(AttrRange, FindsTheQuotedValueAfterASpace) {
  struct Case {
    std::string_view attrs, name;
    Range range;
  } const cases[] = {
      {R"( src="a.png" alt="A")", "src", std::pair<std::size_t, std::size_t>{6, 11}},
      {R"(src="a.png" alt="A")", "src", std::nullopt},
      {R"( src="a.png)", "src", std::nullopt},
      {R"( src="")", "src", std::pair<std::size_t, std::size_t>{6, 6}},
      {R"( data-alt="x" alt="y")", "alt", std::pair<std::size_t, std::size_t>{19, 20}},
      {R"( src='a.png')", "src", std::nullopt},
      {R"( SRC="a")", "src", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(attr_range(c.attrs, c.name), c.range) << c.attrs;
}

// One pass only, so "&amp;lt;" becomes "&lt;" and not "<". Surrogates and numbers above 0x10FFFF
// stay as written, as does 4294967296, which would wrap to 0 in 32 bits.
TEST(Unescape, DecodesOnlyTheKnownReferencesOnce) {
  struct Case {
    std::string_view in, out;
  } const cases[] = {
      {"a &amp;lt; b", "a &lt; b"},
      {"&#x41;&#65;&#X42;", "AAB"},
      {"&#xD800;", "&#xD800;"},
      {"&#x110000;", "&#x110000;"},
      {"&#;", "&#;"},
      {"&#x;", "&#x;"},
      {"&copy;", "&copy;"},
      {"&AMP;", "&AMP;"},
      {"& x", "& x"},
      {"&amp", "&amp"},
      {"&verylongname;", "&verylongname;"},
      {"&#+65;", "A"},
      {"&lt;&gt;&quot;&apos;", "<>\"'"},
      {"&nbsp;", "\xC2\xA0"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&#4294967296;", "&#4294967296;"},
      {"&&amp;", "&&"},
      {"x&#0;y", std::string_view("x\0y", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(unescape(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quarnel::exports::htmlpost
