#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quarnel/folder/one_line.hpp"
#include "quarnel/folder/scan.hpp"

namespace quarnel::folder {

// Readable failures: section | text @ line.
void PrintTo(const TextLine& l, std::ostream* os) {
  *os << l.section << " | " << l.text << " @ " << l.line;
}
void PrintTo(const IndexedHeading& h, std::ostream* os) {
  *os << h.text << " #" << h.id << " @ " << h.line << " level " << int{h.level};
}

namespace {

using ::testing::ElementsAre;

DocEntry indexed(const std::string& text, const char* name = "doc.md") {
  return scan::index(name, name, "doc", {}, text, structure::dialect::Dialect{});
}

TextLine line(std::string_view section, std::string_view text, std::uint64_t n) {
  return TextLine{section, text, n};
}

TEST(TextLines, SectionsFollowTheHeadingStack) {
  const DocEntry e = indexed("# A\n\n## B\n\nx\n\n# C\n\ny\n");
  EXPECT_THAT(e.lines, ElementsAre(line("A", "A", 1), line("A › B", "B", 3), line("A › B", "x", 5),
                                   line("C", "C", 7), line("C", "y", 9)));
  ASSERT_EQ(e.headings.size(), 3u);
  EXPECT_EQ(e.headings[1].text, "B");
  EXPECT_EQ(e.headings[1].id, "b");
  EXPECT_EQ(e.headings[1].level, 2);
  EXPECT_EQ(e.headings[1].line, 3u);
}

TEST(TextLines, DeeperHeadingIsPoppedByAShallowerOne) {
  const DocEntry e = indexed("before\n\n# One\n\n### Three\n\n## Two\n\nafter\n");
  EXPECT_THAT(e.lines, ElementsAre(line("", "before", 1), line("One", "One", 3),
                                   line("One › Three", "Three", 5), line("One › Two", "Two", 7),
                                   line("One › Two", "after", 9)));
}

TEST(TextLines, CodeBlocksNumberTheirLines) {
  // Fenced on line 10: the code starts on 11. Indented on line 10: it starts there.
  const std::string pad(9, '\n');
  EXPECT_THAT(indexed(pad + "```\nfirst\n\nthird\r\n```\n").lines,
              ElementsAre(line("", "first", 11), line("", "third", 13)));
  EXPECT_THAT(indexed(pad + "    first\n    second\n").lines,
              ElementsAre(line("", "first", 10), line("", "second", 11)));
}

TEST(TextLines, TablesListsQuotesAndParagraphLines) {
  const DocEntry e = indexed(
      "| h1 | h2 | h3 |\n|---|---|---|\n| a |  | c |\n\n"
      "- item *one*\n  more\n\n"
      "> quoted `code`\n\n"
      "<div>only html</div>\n\n"
      "para with ![alt text](x.png) and  \n  a break\n");
  EXPECT_THAT(e.lines,
              ElementsAre(line("", "h1 · h2 · h3", 1), line("", "a · · c", 3),
                          line("", "item one", 5), line("", "more", 6), line("", "quoted code", 8),
                          line("", "para with alt text and", 12), line("", "a break", 13)));
}

// A code span or emphasis wrapped in the source stays on the line it starts on; the text
// after it is found on the line it ends on, not on the span's first line.
TEST(TextLines, TextAfterAWrappedInlineKeepsItsOwnLine) {
  EXPECT_THAT(
      indexed("run `make\nall` then install\nnext\n").lines,
      ElementsAre(line("", "run make all", 1), line("", "then install", 2), line("", "next", 3)));
  // The words of a wrapped link or emphasis stay on their own source lines, as a line search
  // of the file finds them.
  EXPECT_THAT(indexed("a *b\nc* d\n").lines, ElementsAre(line("", "a b", 1), line("", "c d", 2)));
  EXPECT_THAT(indexed("under the [Public\nLicense](https://x.org/l), v1\n").lines,
              ElementsAre(line("", "under the Public", 1), line("", "License, v1", 2)));
  EXPECT_THAT(indexed("see [the\n**bold\nword**](u) end\n").lines,
              ElementsAre(line("", "see the", 1), line("", "bold", 2), line("", "word end", 3)));
  EXPECT_THAT(indexed("a [link](\nhttps://x.org) after\n").lines,
              ElementsAre(line("", "a link", 1), line("", "after", 2)));
}

TEST(TextLines, HeadingWithoutTextChangesTheStackOnly) {
  const DocEntry e = indexed("# A\n\n## ![](x.png)\n\nx\n");
  EXPECT_THAT(e.lines, ElementsAre(line("A", "A", 1), line("A › ", "x", 5)));
  EXPECT_EQ(e.headings.size(), 2u);
}

TEST(TextLines, DeeplyNestedDocumentsIndexWithoutExhaustingTheStack) {
  const std::string quotes = std::string(20000, '>') + " deep\n";
  std::string lists;
  for (int k = 0; k < 2000; ++k)
    lists += std::string(static_cast<std::size_t>(k) * 2, ' ') + "- x\n";
  const std::string emphasis = std::string(30000, '*') + "w" + std::string(30000, '*') + "\n";
  const std::string links = std::string(20000, '[') + "t" + std::string(20000, ']') + "\n";
  for (const std::string* text :
       std::initializer_list<const std::string*>{&quotes, &lists, &emphasis, &links}) {
    const DocEntry e = indexed(*text);
    EXPECT_FALSE(e.note);
    EXPECT_EQ(e.title, "doc");
  }
}

TEST(TextLines, CopiesOwnTheirTexts) {
  std::optional<DocEntry> original =
      indexed("# Head\n\nfirst line\nsecond line\n\n## Sub *part*\n");
  TextLines copy = original->lines;
  TextLines moved = std::move(original->lines);
  const Headings headings = original->headings;
  original.reset();
  EXPECT_THAT(headings, ElementsAre(IndexedHeading{"Head", "head", 1, 1},
                                    IndexedHeading{"Sub part", "sub-part", 6, 2}));
  EXPECT_EQ(copy, moved);
  EXPECT_THAT(copy,
              ElementsAre(line("Head", "Head", 1), line("Head", "first line", 3),
                          line("Head", "second line", 4), line("Head › Sub part", "Sub part", 6)));
  copy.clear();
  EXPECT_TRUE(copy.empty());
  EXPECT_NE(copy, moved);
}

TEST(TextOneLine, CollapsesUnicodeWhiteSpace) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {" \t\n ", ""},
      {"  a \t b  ", "a b"},
      {"a\u00A0b\u3000c\u2028d", "a b c d"},
      {"caf\u00E9  \u00E9t\u00E9", "caf\u00E9 \u00E9t\u00E9"},
      {"\xff  x", "\xff x"},
      // Texts that are one line already are copied whole; anything else takes the slow road.
      {"a b c", "a b c"},
      {"x", "x"},
      {" ", ""},
      {"a  b", "a b"},
      {"a b ", "a b"},
      {" a b", "a b"},
      {"a\vb\fc\rd", "a b c d"},
      {"a\x85"
       "b",
       "a\x85"
       "b"},             // a lone continuation byte is part of a word
      {"\u0085a", "a"},  // NEL is white space
      // Runs of plain bytes around the characters that send a text down the slow road.
      {"index \u00B7 991 \u00B7  \u00B7 note", "index \u00B7 991 \u00B7 \u00B7 note"},
      {"    return x + 1", "return x + 1"},
      {"\u00E9t\u00E9\u2003\u2003words\tand\u00A0more ", "\u00E9t\u00E9 words and more"},
  };
  for (const Case& c : cases) EXPECT_EQ(folder::one_line(c.in), c.out) << c.in;
  // Appending keeps what was there and reports only what it added.
  std::string out = "keep";
  EXPECT_EQ(folder::append_one_line(out, "  two  words "), 9u);
  EXPECT_EQ(out, "keeptwo words");
}

}  // namespace
}  // namespace quarnel::folder
