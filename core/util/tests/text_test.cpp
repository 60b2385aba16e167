#include "quarnel/util/text.hpp"

#include <gtest/gtest.h>

namespace {

namespace text = quarnel::text;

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

TEST(Text, EscapeHtml) {
  const std::pair<std::string, std::string> cases[] = {
      {"&lt;", "&amp;lt;"},
      {"<a href=\"x\">it's</a>", "&lt;a href=&quot;x&quot;&gt;it's&lt;/a&gt;"},
      {"bell\a", "bell\a"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(text::escape_html(in), out) << in;
}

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

}  // namespace
