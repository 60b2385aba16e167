/*
 * Checks the way from raw document text to table settings: finding the block between the dashes,
 * splitting it into entries, folding those into a map, and reading the `tables:` keys as options
 * with positioned problems. Tables of input and expected output drive many of the checks, with the
 * input put in the failure trace. A block that never closes is expected to become bare line breaks
 * as long as its lines still look like front matter. Cell words and symbols, and the attribute
 * lookup, are checked last and need no front matter.
 */
#include <gtest/gtest.h>

#include "quarnel/structure/frontmatter.hpp"

namespace quarnel {
namespace {

using structure::frontmatter::Entry;

// Front-matter lines written with ";" between lines in the table below.
std::string lines(std::string_view shape) {
  std::string out;
  // Each `;` becomes a line break, so no case may hold a literal semicolon. The return adds the
  // final break, which makes `tags:;- a` two complete lines.
  for (char c : shape) out += c == ';' ? '\n' : c;
  return out + "\n";
}

TEST(FrontMatterTest, Entries) {
  struct Case {
    const char* block;
    std::vector<Entry> entries;
  };
  // A comment is cut before quotes are removed: `"a #b"` loses ` #b"`, and the quote left without
  // a partner stays in the value. An indented line with no parent key yields nothing. An empty
  // `b:` under `a:` is dropped, and `c` on the next line still becomes `a.c`.
  const Case cases[] = {
      {"title: Hello #draft", {{"title", "Hello", false}}},
      {"tags: [a, 'b', c]", {{"tags", "a, b, c", true}}},
      {"tags:;- a;- b", {{"tags", "a, b", true}}},
      {"tables:;  wide: true;  tint: no",
       {{"tables.wide", "true", false}, {"tables.tint", "no", false}}},
      {"title: 'It''s'", {{"title", "It's", false}}},
      {"  x: 1", {}},
      {"key:value", {{"key", "value", false}}},
      {"title: \"a #b\"", {{"title", "\"a", false}}},
      {"- orphan;# comment;no colon;t: \"say \\\"hi\\\"\"", {{"t", "say \"hi\"", false}}},
      {"a:;  b:;  c: 1;d: []", {{"a.c", "1", false}, {"d", "", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    EXPECT_EQ(structure::frontmatter::entries(lines(c.block)), c.entries);
  }
}

TEST(FrontMatterTest, MapAndBlock) {
  // The list `tags` is left out of the map, and the second `title` replaces the first.
  auto map = structure::frontmatter::parse("title: a\ntags: [x]\ntables:\n  wide: on\ntitle: b\n");
  EXPECT_EQ(map, (std::map<std::string, std::string>{{"tables.wide", "on"}, {"title", "b"}}));

  EXPECT_EQ(structure::frontmatter::block("\xEF\xBB\xBF---\nt: 1\n---\nx"), "t: 1\n");
  // Four dashes close the block too, and the content keeps its own CRLF endings.
  EXPECT_EQ(structure::frontmatter::block("---\r\nt: 1\r\n----\r\n"), "t: 1\r\n");
  EXPECT_EQ(structure::frontmatter::block("---\nt: 1\n"), std::nullopt);
  EXPECT_EQ(structure::frontmatter::block("---\n---\n"), std::nullopt);
  // A space after the opening dashes rules out a block here, although `hold_unclosed` still holds
  // text that opens this way.
  EXPECT_EQ(structure::frontmatter::block("--- \nt: 1\n---\n"), std::nullopt);
  EXPECT_EQ(structure::frontmatter::block("---"), std::nullopt);
  // One quote character is no pair, so it must not be stripped as both the opening and the closing
  // quote.
  EXPECT_EQ(structure::frontmatter::unquote("'"), "'");
  EXPECT_EQ(structure::frontmatter::unquote("\"a'\""), "a'");
}

TEST(FrontMatterTest, HoldUnclosed) {
  struct Case {
    std::string text;
    std::string held;  // empty: unchanged
  };
  // Keys, list items, comments and blank lines keep the text held; one line of prose releases it.
  // `url:http` is released as well, though the entry reader accepts `key:value`. The CRLF case
  // gives two breaks for three lines because its last line has no ending.
  const Case cases[] = {
      {"---\ntitle: x\n---\nbody\n", ""},
      {"---\ntitle: x\n...\n", ""},
      {"---\ntitle: x\ntags:\n  - a\n- b\n# c\n\n", "\n\n\n\n\n\n\n"},
      {"---\r\ntitle: x\r\nlast: y", "\n\n"},
      {"---\ntitle: x\nSome prose here.\n", ""},
      {"---\nurl:http\n", ""},
      {"---\n:x\n", ""},
      {"---\nmy key: x\n", ""},
      {"---\n\"my key\": x\n", "\n\n"},
      {"---\n-\n", ""},
      {"---", ""},
      {"---\n", ""},
      {"--- \ntitle: x\n", "\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(structure::frontmatter::hold_unclosed(c.text), c.held.empty() ? c.text : c.held);
    EXPECT_EQ(structure::frontmatter::is_unclosed(c.text), !c.held.empty());
  }
  // A front matter that never closes: the whole held text is line breaks only.
  std::string big = "---\n";
  for (int i = 0; i < 20000; ++i) big += "key" + std::to_string(i) + ": value\n";
  std::string held = structure::frontmatter::hold_unclosed(big);
  // One break for the dashes plus one for each of the 20000 keys.
  EXPECT_EQ(held, std::string(20001, '\n'));
  EXPECT_EQ(structure::frontmatter::block(big), std::nullopt);
}

TEST(TableOptionsTest, FrontMatter) {
  auto [o, p] = structure::tables::front_matter(
      "---\ntitle: x\ntables:\n  wide: 'true'\n  Wide: on\n  zebra: maybe\n  hover: Off # c\n"
      "  sticky\n  wide: no\nother: 1\n  tint: yes\n---\n");
  structure::tables::TableOptions want;
  want.wide = false;
  want.hover = false;
  EXPECT_EQ(o, want);
  const std::string keys = "wide, zebra, hover, sticky, tint";
  std::vector<structure::tables::Problem> expected = {
      {"unknown front matter key `tables.Wide`; known keys: " + keys, 5, 3, 8},
      {"front matter `tables.zebra` is \"maybe\"; use true or false", 6, 3, 12},
      {"front matter `tables:` expects `key: true` or `key: false` lines (" + keys + ")", 8, 3, 6},
  };
  EXPECT_EQ(p, expected);

  // A value on `tables:` itself makes the indented keys below it count for nothing, so the options
  // stay at their defaults.
  auto [o2, p2] = structure::tables::front_matter("---\ntables: yes\n  wide: true\n---\n");
  EXPECT_EQ(o2, structure::tables::TableOptions{});
  ASSERT_EQ(p2.size(), 1u);
  EXPECT_EQ(p2[0], (structure::tables::Problem{"front matter `tables:` takes indented keys (" +
                                                   keys + ") set to true or false, not a value",
                                               2, 1, 11}));
  EXPECT_EQ(structure::tables::front_matter("no front matter").second.size(), 0u);
  // Columns and lengths count characters.
  auto [o3, p3] = structure::tables::front_matter("---\ntables:\n\t  tint: \"ja\u00e4\"\n---\n");
  ASSERT_EQ(p3.size(), 1u);
  // The tab counts as one column, so `tint` starts at 4. The `ä` takes two bytes but is one
  // character, which makes the length 11 and not 12.
  EXPECT_EQ(p3[0].column, 4u);
  EXPECT_EQ(p3[0].length, 11u);
}

TEST(TableOptionsTest, CellValues) {
  using CV = structure::tables::CellValue;
  struct Case {
    const char* cell;
    std::optional<CV> value;
  };
  // The flag is true for a symbol and false for a word. Surrounding spaces, letter case and one
  // final full stop are ignored, so `TRUE .` is yes while `yes..` has no value. The Kelvin sign
  // folds to `k`.
  const Case cases[] = {
      {" Yes. ", CV{"yes", false}},
      {"\u2714", CV{"yes", true}},
      {"N/A", CV{"unknown", false}},
      {"maybe", std::nullopt},
      {"", std::nullopt},
      {"n", CV{"no", false}},
      {"\u2718", CV{"no", true}},
      {"?", CV{"unknown", true}},
      {"\u2014", CV{"unknown", true}},
      {"TRUE .", CV{"yes", false}},
      {"UN\u212ANOWN", CV{"unknown", false}},
      {"yes..", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    EXPECT_EQ(structure::tables::cell_value(c.cell), c.value);
  }
  EXPECT_EQ(structure::tables::attr(" align=\"left\" data-qnv-value=\"no\""), "no");
  EXPECT_EQ(structure::tables::attr(" align=\"left\""), std::nullopt);
  EXPECT_EQ(structure::tables::attr(" data-qnv-value=\"no"), std::nullopt);
}

}  // namespace
}  // namespace quarnel
