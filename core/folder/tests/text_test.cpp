#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarnel/folder/one_line.hpp"
#include "quarnel/folder/scan.hpp"

namespace quarnel::workspace {

// Readable failures: section | text @ line.
void PrintTo(const TextLine& l, std::ostream* os) { *os << l.section << " | " << l.text << " @ " << l.line; }

namespace {

using ::testing::ElementsAre;

DocEntry indexed(const std::string& text, const char* name = "doc.md") {
  return scan::index(name, name, "doc", {}, text, dialect::Dialect{});
}

TextLine line(std::string section, std::string text, std::uint64_t n) {
  return TextLine{std::move(section), std::move(text), n};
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
  EXPECT_THAT(e.lines, ElementsAre(line("", "before", 1), line("One", "One", 3), line("One › Three", "Three", 5),
                                   line("One › Two", "Two", 7), line("One › Two", "after", 9)));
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
  EXPECT_THAT(e.lines, ElementsAre(line("", "h1 · h2 · h3", 1), line("", "a · · c", 3), line("", "item one", 5),
                                   line("", "more", 6), line("", "quoted code", 8),
                                   line("", "para with alt text and", 12), line("", "a break", 13)));
}

TEST(TextLines, HeadingWithoutTextChangesTheStackOnly) {
  const DocEntry e = indexed("# A\n\n## ![](x.png)\n\nx\n");
  EXPECT_THAT(e.lines, ElementsAre(line("A", "A", 1), line("A › ", "x", 5)));
  EXPECT_EQ(e.headings.size(), 2u);
}

TEST(TextLines, DeeplyNestedDocumentsIndexWithoutExhaustingTheStack) {
  const std::string quotes = std::string(20000, '>') + " deep\n";
  std::string lists;
  for (int k = 0; k < 2000; ++k) lists += std::string(static_cast<std::size_t>(k) * 2, ' ') + "- x\n";
  const std::string emphasis = std::string(30000, '*') + "w" + std::string(30000, '*') + "\n";
  const std::string links = std::string(20000, '[') + "t" + std::string(20000, ']') + "\n";
  for (const std::string* text : std::initializer_list<const std::string*>{&quotes, &lists, &emphasis, &links}) {
    const DocEntry e = indexed(*text);
    EXPECT_FALSE(e.note);
    EXPECT_EQ(e.title, "doc");
  }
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
  };
  for (const Case& c : cases) EXPECT_EQ(share::one_line(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quarnel::workspace
