/*
 * Runs the TOML adapter through its public calls: parsing into plain values, error positions, the
 * limit on nesting, and the writing of basic strings. Documents are given as text in the source,
 * and results are read back through Value::find. Tests that go on to use a result first assert
 * that parsing succeeded, or failed, as expected. The last test joins both directions by parsing
 * what basic_string wrote.
 */
#include "quarnel/toml/toml.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace qt = quarnel::toml;

TEST(TomlParse, KeepsKindsAndByteOrder) {
  const auto doc = qt::parse(
      "z = 1\nB = 2.5\n\"é\" = true\na = \"s\"\nd = 1979-05-27T07:32:00Z\n"
      "n = nan\ni = -inf\narr = [1, \"x\"]\n[t]\nk = 'v'\n");
  ASSERT_TRUE(doc) << doc.error().message;
  // Byte order puts the capital B (42 in hex) before all small letters, and é, whose first byte is
  // C3, after z.
  EXPECT_EQ(doc->keys, (std::vector<std::string>{"B", "a", "arr", "d", "i", "n", "t", "z", "é"}));
  EXPECT_EQ(doc->find("z")->integer, 1);
  EXPECT_EQ(doc->find("B")->number, 2.5);
  EXPECT_TRUE(doc->find("é")->boolean);
  EXPECT_EQ(doc->find("a")->text, "s");
  EXPECT_TRUE(doc->find("d")->is(qt::Kind::DateTime));
  EXPECT_FALSE(doc->find("d")->text.empty());
  EXPECT_TRUE(std::isnan(doc->find("n")->number));
  EXPECT_TRUE(std::isinf(doc->find("i")->number));
  EXPECT_EQ(doc->find("arr")->items.size(), 2u);
  EXPECT_EQ(doc->find("t")->find("k")->text, "v");
  EXPECT_EQ(doc->find("missing"), nullptr);
  // The value of "a" is a string, and find on anything but a table gives nullptr.
  EXPECT_EQ(doc->find("a")->find("x"), nullptr);
}

TEST(TomlParse, ErrorsCarryTheirLine) {
  struct Case {
    const char* text;
    std::uint32_t line;
  };
  const Case cases[] = {
      {"a = 1\nb = \n", 2},
      {"a = 1\n\n\nb = \"open\n", 4},
      {"a = 1\na = 2\n", 2},  // duplicate key
      {"x = [[[[1]\n", 1},
  };
  for (const auto& c : cases) {
    const auto doc = qt::parse(c.text);
    // Has to stop the test, because reading error() from a result that holds a document is
    // undefined.
    ASSERT_FALSE(doc) << c.text;
    EXPECT_EQ(doc.error().line, c.line) << c.text << ": " << doc.error().message;
    EXPECT_FALSE(doc.error().message.empty());
  }
}

TEST(TomlParse, MalformedHeadersFailWithoutEndingTheProcess) {
  // An assertion inside the library would end the whole test program here, so a plain refusal
  // shows both that the input fails and that the process survives it.
  for (const char* text : {"[[[", "[[[a]]]", "[ [", "[a", "a.=1", "\x01"}) {
    EXPECT_FALSE(qt::parse(text)) << text;
  }
}

// Non-ASCII characters where the parser asks "is this white space?": outside strings, after a
// backslash in a multi-line string, and at the start of a line a line-ending backslash trims.
// These once reached undefined behaviour in the library; the sanitizer builds run them.
TEST(TomlParse, NonAsciiWhereWhiteSpaceIsLookedFor) {
  struct Case {
    const char* text;
    bool ok;
    const char* value;
  };
  // A backslash at the end of a line removes the white space after it: U+00A0 counts as such and
  // disappears, while U+3105 is a letter and stays. Outside strings such characters are refused,
  // even the wide space U+3000.
  const Case cases[] = {
      {"a = 1 é\n", false, nullptr},
      {"a = é\n", false, nullptr},
      {"aé = 1\n", false, nullptr},
      {"[aé]\n", false, nullptr},
      {"a = 1 \u3105\n", false, nullptr},
      {"a = 1 \uFB30\n", false, nullptr},
      {"a = \"\"\"x\\é\"\"\"\n", false, nullptr},
      {"a = \"\"\"x\\\n  é\"\"\"\n", true, "xé"},
      {"a = \"\"\"x\\\n\u3105y\"\"\"\n", true, "x\u3105y"},
      {"a = \"\"\"x\\\n\u00A0y\"\"\"\n", true, "xy"},
      {"a = 1\u3000# white space, but not a space or a tab\n", false, nullptr},
      {"a = 'é' # é\n", true, "é"},
  };
  for (const auto& c : cases) {
    const auto doc = qt::parse(c.text);
    EXPECT_EQ(doc.has_value(), c.ok) << c.text;
    // Accepted cases carry a value; the null check keeps a refused case's nullptr out of the
    // string comparison.
    if (doc && c.value) {
      EXPECT_EQ(doc->find("a")->text, c.value) << c.text;
    }
  }
}

TEST(TomlParse, RefusesNestingTooDeepButNotDotsInStrings) {
  std::string deep;
  for (std::size_t i = 0; i <= qt::kMaxDotsPerLine; ++i) deep += "a.";
  deep = "x = 1\n" + deep + "a = 1\n";
  const auto refused = qt::parse(deep);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().line, 2u);

  std::string dots(5000, '.');
  // The same 5000 dots stand in a basic string, a multi-line literal string and a comment, none of
  // which count towards the limit.
  const auto ok = qt::parse("s = \"" + dots + "\"\nm = '''\n" + dots + "\n'''\n# " + dots + "\n");
  ASSERT_TRUE(ok) << ok.error().message;

  std::string allowed;
  // With < there are exactly 1000 dots, the largest number that passes.
  for (std::size_t i = 0; i < qt::kMaxDotsPerLine; ++i) allowed += "a.";
  EXPECT_TRUE(qt::parse(allowed + "a = 1\n"));
  // The deepest accepted shape: a full header, a full key below it, and nested inline values.
  std::string inline_deep = "x = " + std::string(200, '[') + std::string(200, ']');
  // The count starts again on each line, so header and key may each use the full limit and their
  // depths add up to about 2000 nested tables. This also exercises the recursion of parser and
  // conversion.
  const auto deepest = qt::parse("[" + allowed + "h]\n" + allowed + "k = 1\n" + inline_deep + "\n");
  EXPECT_TRUE(deepest) << deepest.error().message;
}

TEST(TomlBasicString, EscapesAndRoundTrips) {
  EXPECT_EQ(qt::basic_string(""), "\"\"");
  EXPECT_EQ(qt::basic_string("a\"b\\c\td\ne\rf\x7f"
                             "\xc2\x85"
                             "é"),
            "\"a\\\"b\\\\c\\td\\ne\\u000Df\\u007F\\u0085é\"");
  // A backslash followed by the letter t stands right before a real tab; if the backslash were not
  // escaped, both would read back as tabs.
  const std::string tricky = "q\"b\\t\tn\nr\r\x01 ü \xc2\x9f end";
  const auto doc = qt::parse("v = " + qt::basic_string(tricky) + "\n");
  ASSERT_TRUE(doc) << doc.error().message;
  EXPECT_EQ(doc->find("v")->text, tricky);
}
