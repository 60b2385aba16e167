/*
 * Checks how one line is read as a tab header, and what is reported when it only resembles one.
 * The grammar table calls header directly, while the table of malformed lines goes through
 * rewrite_lines, which is what fills the scan's list of findings. The last test turns such
 * findings into problems and pins their wording, position and length.
 */
#include "quarnel/tabs/tabs.hpp"

#include <gtest/gtest.h>

namespace quarnel::tabs {
namespace {

TEST(TabHeader, Grammar) {
  // Each of + and ! may appear once, in either order, and at least one space must come before the
  // quote. The title runs to the last quote on the line, so inner quotes belong to it, and nothing
  // but spaces may follow.
  struct Case {
    std::string_view line;
    bool header;
    std::string_view title = {};
    bool selected = false;
    bool new_group = false;
    // Index of the title's first character in the line. In ===+! "A" the modifiers stand at 3 and
    // 4, the space at 5 and the quote at 6, so the title starts at 7.
    std::size_t offset = 0;
  } cases[] = {
      {"=== \"Title\"", true, "Title", false, false, 5},
      {"===+ \"A\"", true, "A", true, false, 6},
      {"===! \"A\"", true, "A", false, true, 6},
      {"===+! \"A\"", true, "A", true, true, 7},
      {"===!+ \"A\"", true, "A", true, true, 7},
      {"===   \"spaced\"   ", true, "spaced", false, false, 7},
      {"=== \"\"", true, "", false, false, 5},
      {"=== \"say \"hi\" now\"", true, "say \"hi\" now", false, false, 5},
      {"===++ \"A\"", false},
      {"===!! \"A\"", false},
      {"===+!+ \"A\"", false},
      {"==== \"A\"", false},
      {"===\"A\"", false},
      {"===\t\"A\"", false},
      {"=== \"A", false},
      {"=== \"", false},
      {"=== 'A'", false},
      {"=== A", false},
      {"=== \"A\" x", false},
      {" === \"A\"", false},
      {"===", false},
      {"== \"A\"", false},
  };
  for (const Case& c : cases) {
    std::optional<Header> h = header(c.line);
    ASSERT_EQ(h.has_value(), c.header) << c.line;
    if (!h) continue;
    EXPECT_EQ(h->title, c.title) << c.line;
    EXPECT_EQ(h->selected, c.selected) << c.line;
    EXPECT_EQ(h->new_group, c.new_group) << c.line;
    EXPECT_EQ(h->title_offset, c.offset) << c.line;
  }
}

TEST(TabHeader, MalformedLinesAreRecorded) {
  struct Case {
    std::string_view line;
    bool recorded;
  } cases[] = {
      {"=== Title", true},                                           // no quotes
      {"=== 'Title'", true},                                         // single quotes
      {"===\"Title\"", true},                                        // no space before the quote
      {"===='x'", false},                                            // four equals signs
      {"=== \"Title", true},                                         // unclosed quote
      {"===++ \"A\"", true},                                         // invalid modifier run
      {"===+", true},                                                // a modifier and nothing else
      {"===+\tx", true},      {"==='A'", true},     {"===", false},  // a setext underline
      {"===   ", false},                                             // only spaces after
      {"===\t ", false},      {"===a", false},                       // a letter right after
      {"===+a", false},       {"=== \"A\"", false},                  // a header
      {"==", false},
  };
  for (const Case& c : cases) {
    // The view in lines points into this string, so it has to live until rewrite_lines is done.
    std::string line(c.line);
    line += "\n";
    std::string_view lines[] = {line};
    Scan scan;
    std::vector<std::string> out = rewrite_lines(lines, 7, 5, 0, scan);
    ASSERT_EQ(out.size(), 1u);
    if (!c.recorded) {
      EXPECT_TRUE(scan.malformed.empty()) << c.line;
      continue;
    }
    ASSERT_EQ(scan.malformed.size(), 1u) << c.line;
    EXPECT_EQ(out[0], line) << "a recorded line stays as written";
    EXPECT_EQ(scan.malformed[0].line, 7u);
    EXPECT_EQ(scan.malformed[0].column, 5u);
    // The recorded text leaves out the line ending, although the line was passed in with one.
    EXPECT_EQ(scan.malformed[0].text, c.line);
  }
}

TEST(TabHeader, Problems) {
  structure::dialect::Problem p = malformed_problem({3, 1, "=== 'Tab'"});
  EXPECT_EQ(p.code, "malformed-tabs");
  EXPECT_EQ(
      p.message,
      "\"=== 'Tab'\" is not a content tab header (=== \"Title\", the title in double quotes after a "
      "space); shown as text");
  EXPECT_EQ(p.line, 3u);
  EXPECT_EQ(p.column, 1u);
  EXPECT_EQ(p.length, 9u);

  // The umlaut takes two bytes in UTF-8, so the header is 8 bytes long but 7 characters. The
  // quotes inside the quoted header are escaped in the message.
  structure::dialect::Problem li = list_item_problem("=== \"Ä\"", 4, 3);
  EXPECT_EQ(li.message,
            "\"=== \\\"Ä\\\"\": content tabs inside a list item are not supported; shown as text");
  EXPECT_EQ(li.code, "malformed-tabs");
  EXPECT_EQ(li.line, 4u);
  EXPECT_EQ(li.column, 3u);
  EXPECT_EQ(li.length, 7u) << "characters, not bytes";
}

}  // namespace
}  // namespace quarnel::tabs
