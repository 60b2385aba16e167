// Hostile documents: includes that must not be read, unterminated and deeply nested blocks,
// attribute loops and exponential values, huge tables, NUL bytes and invalid UTF-8.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "quarnel/adocdoc/convert.hpp"
#include "quarnel/asciidoc/parser.hpp"

namespace quarnel::asciidoc {
namespace {

using adocdoc::document_blocks;

// An empty list is 0 deep and a leaf block counts 1. It follows `children` only, one call per
// level, so its own stack use relies on the bound the parser keeps.
std::size_t depth(const Blocks& blocks) {
  std::size_t d = 0;
  for (const Block& b : blocks) d = std::max(d, 1 + depth(b.children));
  return d;
}

// Adds a node's own text to that of its children at every level, so text held in both places
// counts twice and the sum is an upper measure of what is shown.
std::size_t inline_bytes(const Inlines& in) {
  std::size_t n = 0;
  for (const Inline& i : in) n += i.text.size() + inline_bytes(i.children);
  return n;
}

// Steps by the length the lead byte gives. NUL, a byte from 0x80 to 0xC1 where a lead is due, and
// a sequence running past the end all fail.
bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (n == 0 || i + n > s.size() || c == 0) return false;
    i += n;
  }
  return true;
}

TEST(BadInput, IncludesAreNeverRead) {
  for (const char* target : {"/etc/passwd", "../x", "{docdir}/secret.adoc"}) {
    const Document d = parse(std::string("include::") + target + "[]\n");
    ASSERT_EQ(d.blocks.size(), 1u) << target;
    const Block& b = d.blocks[0];
    ASSERT_EQ(b.inlines.size(), 1u);
    EXPECT_EQ(b.inlines[0].kind, InlineKind::Link);
    const doc::Blocks out = document_blocks(d);
    const auto& link = *std::get<doc::Box<doc::inl::Link>>(
        std::get<doc::block::Paragraph>(out.at(0).kind).inlines.at(0).kind);
    // The link shows its own address as its text, so the check for file content in the address
    // below covers the visible text too.
    EXPECT_EQ(std::get<doc::inl::Text>(link.children.at(0).kind).text, link.url);
    EXPECT_EQ(link.url.find("root:"), std::string::npos);
  }
}

TEST(BadInput, SystemAttributesAreNotThere) {
  for (const char* name : {"docdir", "docfile", "user-home", "localdate", "env", "docname"}) {
    const Document d = parse(std::string("{") + name + "}\n");
    // A reference to a name that is not set stays in the text as written, braces included, so
    // equality here shows that the parser defines none of these.
    EXPECT_EQ(d.blocks.at(0).inlines.at(0).text, std::string("{") + name + "}");
  }
}

TEST(BadInput, UnterminatedBlocksRunToTheEnd) {
  const Document listing = parse("----\ncode\n\n== not a section\n");
  ASSERT_EQ(listing.blocks.size(), 1u);
  // The heading line stays code, and the line feed that ends the last line is not part of the
  // source.
  EXPECT_EQ(listing.blocks[0].source, "code\n\n== not a section");
  const Document example = parse("====\n* a\n\ntext\n");
  ASSERT_EQ(example.blocks.size(), 1u);
  EXPECT_EQ(example.blocks[0].children.size(), 2u);
  // An unterminated block inside another ends with the outer one.
  const Document inner = parse("****\n----\ncode\n****\nafter\n");
  // The second `****` closes the sidebar although the listing is still open, which leaves "after"
  // as a paragraph of its own.
  ASSERT_EQ(inner.blocks.size(), 2u);
  EXPECT_EQ(inner.blocks[0].children.at(0).source, "code");
}

TEST(BadInput, DeepNestingIsBounded) {
  // Each compound kind in turn, each round one character longer: 10,000 blocks deep.
  std::string delimited;
  // The lines run `====`, `****`, `____`, then `=====` and so on. No two are alike, so none can
  // close a block opened before it.
  for (int k = 0; k < 10'000; ++k)
    delimited += std::string(static_cast<std::size_t>(4 + k / 3), "=*_"[k % 3]) + "\n";
  std::string continued;
  for (int k = 0; k < 10'000; ++k) continued += "* a\n+\n--\n";
  std::string quotes;
  for (int k = 0; k < 10'000; ++k)
    quotes += "[verse]\n" + std::string(static_cast<std::size_t>(4 + k % 100), '_') + "\n";
  std::string markers;
  const char* kinds[] = {"*",    "**",    "***", "****", "*****", "-",  ".",  "..", "...",
                         "....", ".....", "1.",  "a.",   "A.",    "i)", "I)", "<1>"};
  // The 17 is the number of entries in `kinds` and must change with it.
  for (int k = 0; k < 10'000; ++k) markers += std::string(kinds[k % 17]) + " x\n";
  for (const std::string* text : {&delimited, &continued, &quotes, &markers}) {
    const Document d = parse(*text);
    // A list and its item are separate blocks, so one level of list nesting can add two to the
    // depth.
    EXPECT_LE(depth(d.blocks), 2 * kMaxBlockDepth + 4);
    const doc::Blocks out = document_blocks(d);
    EXPECT_FALSE(out.empty());
  }
  std::string inline_marks;
  for (int k = 0; k < 10'000; ++k) inline_marks += "*_";
  inline_marks += "x";
  // The marks close in the reverse order of their opening, so the pairs are properly nested,
  // 20,000 deep around a single letter.
  for (int k = 0; k < 10'000; ++k) inline_marks += "_*";
  const Document d = parse(inline_marks);
  EXPECT_FALSE(document_blocks(d).empty());
}

TEST(BadInput, AttributeExpansionIsBounded) {
  const Document loop = parse(":a: {b}\n:b: {a}\n\n{a} {b}\n");
  EXPECT_LE(inline_bytes(loop.blocks.back().inlines), 16u);
  // Each attribute is twice the one before: a0 has 10 bytes, a1 20, a2 40, and a40 would have 10 *
  // 2^40, about 11 terabytes, if it were expanded in full.
  std::string doubling = ":a0: 0123456789\n";
  for (int k = 1; k <= 40; ++k)
    doubling += ":a" + std::to_string(k) + ": {a" + std::to_string(k - 1) + "}{a" +
                std::to_string(k - 1) + "}\n";
  doubling += "\n";
  for (int k = 0; k < 1000; ++k) doubling += "{a40}";
  doubling += "\n";
  const Document d = parse(doubling);
  // References left unexpanded can add no more than the source's own size, and expanded ones no
  // more than the limit, hence the sum of the two.
  EXPECT_LE(inline_bytes(d.blocks.back().inlines), doubling.size() + kMaxExpansion);
  for (const auto& [name, value] : d.attributes)
    EXPECT_LE(value.size(), kMaxAttributeValue) << name;
}

TEST(BadInput, HundredThousandTableCells) {
  std::string t = "[cols=\"10*\"]\n|===\n";
  for (int r = 0; r < 10'000; ++r) {
    for (int c = 0; c < 10; ++c) t += "|x ";
    t += '\n';
  }
  t += "|===\n";
  const Document d = parse(t);
  ASSERT_EQ(d.blocks.size(), 1u);
  EXPECT_EQ(d.blocks[0].table->body.size(), 10'000u);
  const doc::Blocks out = document_blocks(d);
  EXPECT_EQ(std::get<doc::block::Table>(out.at(0).kind).rows.size(), 10'000u);
  // Spans that ask for far more cells than the table has are cut, not honoured.
  const Document spans = parse("|===\n|a\n999999999+|b .999999999+|c\n|===\n");
  EXPECT_EQ(spans.blocks.at(0).table->columns.size(), 1u);
}

TEST(BadInput, HundredThousandTableCellsOnOneLine) {
  // Each cell's column is counted on from the one before, not from the line's start.
  std::string t = "[cols=\"10*\"]\n|===\n";
  // A cell is three characters but four bytes, so a column counted in bytes would be wrong from
  // the second cell on.
  for (int c = 0; c < 100'000; ++c) t += "|\xC3\xA9 ";
  t += "\n|===\n";
  const Document d = parse(t);
  ASSERT_EQ(d.blocks.size(), 1u);
  const auto& body = d.blocks[0].table->body;
  ASSERT_EQ(body.size(), 10'000u);
  // Cell k starts at character 3k + 1 of its line; its text one character further.
  const Cell& last = body.back().cells.back();
  EXPECT_EQ(last.location.column, 3u * 99'999u + 1u);
  ASSERT_FALSE(last.inlines.empty());
  EXPECT_EQ(last.inlines.front().location.column, 3u * 99'999u + 2u);
  // Row 5, cell 3 is cell 5 * 10 + 3 = 53 of the line, at column 160.
  EXPECT_EQ(body[5].cells[3].location.column, 3u * 53u + 1u);
}

TEST(BadInput, NulAndInvalidUtf8BecomeReplacementCharacters) {
  // The length 12 is given because the literal holds a NUL, at which a plain C string would end.
  // The heading ends in a sequence cut short right before its CR.
  const std::string text = std::string("a\0b\xFF\xFE *x* \xC3(", 12) + "\r\n\r\n== T\xE2\x82\r\n";
  const Document d = parse(text);
  for (const auto& owned : d.texts) EXPECT_TRUE(valid_utf8(*owned));
  const doc::Blocks out = document_blocks(d);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].pos.start_line, 3u);
}

TEST(BadInput, PathologicalLinesFinish) {
  for (const std::string& unit :
       {std::string("footnote:["), std::string("{"), std::string("<<"), std::string("*a "),
        std::string("[["), std::string("+"), std::string("\\"), std::string("kbd:[a")}) {
    // A million bytes without a line feed, mostly openers that are never closed. Searching to the
    // line's end from each one would take time quadratic in its length, so finishing at all is the
    // main thing tested.
    std::string line;
    while (line.size() < 1'000'000) line += unit;
    const Document d = parse(line);
    EXPECT_EQ(d.blocks.size(), 1u) << unit;
  }
}

}  // namespace
}  // namespace quarnel::asciidoc
