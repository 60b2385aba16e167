/*
 * Runs whole texts through rewrite_lines and checks both the rewritten text and the groups
 * recorded in the scan. A header line turns into a marker comment, content loses one level of
 * indentation, and the blank line that ends a group turns into an end marker. Lines are replaced
 * and never added or removed, which rewrite checks for every text, so line numbers in the result
 * still match the source. The later tests read line numbers, columns and depths from the scan, and
 * the last two pin the nesting limit.
 */
#include "quarnel/util/text.hpp"
#include "quarnel/tabs/tabs.hpp"

#include <gtest/gtest.h>

namespace quarnel::tabs {
namespace {

struct Rewritten {
  std::string text;
  Scan scan;
};

Rewritten rewrite(std::string_view text) {
  std::vector<std::string_view> lines = util::text::lines_with_endings(text);
  Rewritten r;
  std::vector<std::string> out = rewrite_lines(lines, 1, 1, 0, r.scan);
  // ASSERT macros return without a value and so cannot be used in a function that returns one.
  // EXPECT lets the run go on, which is why the loop below is bounded by both sizes.
  EXPECT_EQ(out.size(), lines.size()) << "never adds or removes a line";
  for (std::size_t i = 0; i < out.size() && i < lines.size(); ++i)
    EXPECT_EQ(quarnel::lines::split_ending(out[i]).second,
              quarnel::lines::split_ending(lines[i]).second)
        << "line " << i + 1 << " keeps its ending";
  for (const std::string& l : out) r.text += l;
  return r;
}

// An end marker needs a blank line to stand in for. With a blank line before ===! "B", that line
// becomes the end marker. Without one, B's own marker follows A's content directly, and a
// paragraph right after a tab likewise gets no end marker. A blank line between two tabs of the
// same group stays blank.
TEST(TabLines, Rewrites) {
  struct Case {
    std::string_view name;
    // Fences and comments hide headers for as long as they are open, so the scan has to track them
    // just as Markdown does. A fence inside a list item ends where the item ends, and a backtick
    // fence may not hold a backtick in its info string.
    std::string_view in;
    // Boxes and list items keep their indentation, because they are still to be parsed from it. A
    // header 4 spaces in keeps those 4 on its marker, and its content moves from 8 to 4.
    std::string_view out;
  } cases[] = {
      {"single tab", "=== \"A\"\n    one\n    two\n\nafter\n",
       "<!--qnv-tab-->\none\ntwo\n<!--qnv-tabs-->\nafter\n"},
      {"two tabs, the blank line between copied", "=== \"A\"\n    a\n\n=== \"B\"\n    b\n",
       "<!--qnv-tab-->\na\n\n<!--qnv-tab-->\nb\n"},
      {"paragraph right after", "=== \"A\"\n    a\nnext\n", "<!--qnv-tab-->\na\nnext\n"},
      {"! starts a second group", "=== \"A\"\n    a\n===! \"B\"\n    b\n\n",
       "<!--qnv-tab-->\na\n<!--qnv-tab-->\nb\n<!--qnv-tabs-->\n"},
      {"! after a blank line", "=== \"A\"\n    a\n\n===! \"B\"\n    b\n",
       "<!--qnv-tab-->\na\n<!--qnv-tabs-->\n<!--qnv-tab-->\nb\n"},
      {"end of text, no newline", "=== \"A\"\n    a", "<!--qnv-tab-->\na"},
      {"header after header", "=== \"A\"\n=== \"B\"\n    b\n",
       "<!--qnv-tab-->\n<!--qnv-tab-->\nb\n"},
      {"blank lines inside content", "=== \"A\"\n    a\n\n\n    b\n\nc\n",
       "<!--qnv-tab-->\na\n\n\nb\n<!--qnv-tabs-->\nc\n"},
      {"tab indentation", "=== \"A\"\n\ta\n", "<!--qnv-tab-->\na\n"},
      {"header in a fence", "```\n=== \"A\"\n    a\n```\n", "```\n=== \"A\"\n    a\n```\n"},
      {"header in a comment begun earlier", "<!-- note\n=== \"A\"\n    a\n-->\n=== \"B\"\n",
       "<!-- note\n=== \"A\"\n    a\n-->\n<!--qnv-tab-->\n"},
      {"a one-line comment opens nothing", "<!-- x -->\n=== \"A\"\n",
       "<!-- x -->\n<!--qnv-tab-->\n"},
      {"indented header", "  === \"A\"\n    a\n", "  === \"A\"\n    a\n"},
      {"backtick fence with a backtick in its info string is no fence", "```a`b\n=== \"A\"\n",
       "```a`b\n<!--qnv-tab-->\n"},
      {"tilde fence may hold backticks in its info", "~~~ a`b\n=== \"A\"\n~~~\n",
       "~~~ a`b\n=== \"A\"\n~~~\n"},
      {"a fence in a list item ends with the item", "- ```\n  x\n=== \"A\"\n    a\n",
       "- ```\n  x\n<!--qnv-tab-->\na\n"},
      {"tabs inside a box keep its indentation", "!!! note\n    === \"A\"\n        a\n",
       "!!! note\n    <!--qnv-tab-->\n    a\n"},
      {"a group end inside a box keeps the box's indentation",
       "!!! note\n    === \"A\"\n        a\n\n    after\n",
       "!!! note\n    <!--qnv-tab-->\n    a\n    <!--qnv-tabs-->\n    after\n"},
      {"a group inside a list item keeps the item's indentation",
       "1. a\n\n    === \"A\"\n        x\n\n    === \"B\"\n        y\n\n    after\n",
       "1. a\n\n    <!--qnv-tab-->\n    x\n\n    <!--qnv-tab-->\n    y\n    <!--qnv-tabs-->\n    after\n"},
      {"tabs in a box in a list item",
       "- a\n\n    !!! note\n        === \"A\"\n            x\n\n        after\n",
       "- a\n\n    !!! note\n        <!--qnv-tab-->\n        x\n        <!--qnv-tabs-->\n        after\n"},
      {"a header indented as code inside the item stays text",
       "- a\n\n      === \"A\"\n          x\n", "- a\n\n      === \"A\"\n          x\n"},
      {"a header under an item that has ended stays text", "- a\n\nb\n    === \"A\"\n        x\n",
       "- a\n\nb\n    === \"A\"\n        x\n"},
      {"two boxes deep",
       "!!! note\n    !!! tip\n        === \"A\"\n            a\n\n        after\n",
       "!!! note\n    !!! tip\n        <!--qnv-tab-->\n        a\n        <!--qnv-tabs-->\n        after\n"},
      {"crlf", "=== \"A\"\r\n    a\r\n\r\nb\r\n",
       "<!--qnv-tab-->\r\na\r\n<!--qnv-tabs-->\r\nb\r\n"},
      {"code in a tab holding === and !!!",
       "=== \"A\"\n    ```\n    === \"B\"\n    !!! note\n    ```\n",
       "<!--qnv-tab-->\n```\n=== \"B\"\n!!! note\n```\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(rewrite(c.in).text, c.out) << c.name;
}

TEST(TabLines, SingleTabFindings) {
  Rewritten r = rewrite("intro\n\n=== \"A\"\n    one\n    two\n\nafter\n");
  ASSERT_EQ(r.scan.groups.size(), 1u);
  const Group& g = r.scan.groups[0];
  EXPECT_EQ(g.closed, 6u);
  EXPECT_EQ(g.depth, 0);
  ASSERT_EQ(g.members.size(), 1u);
  const Member& m = g.members[0];
  EXPECT_EQ(m.title, "A");
  EXPECT_EQ(m.header_text, "=== \"A\"");
  EXPECT_EQ(m.header_line, 3u);
  // Columns count from 1 and title offsets from 0: column 1 plus offset 5 gives 6.
  EXPECT_EQ(m.title_column, 6u);
  EXPECT_EQ(m.end_line, 5u);
  EXPECT_FALSE(m.selected);
}

TEST(TabLines, GroupsAndMembers) {
  Rewritten r = rewrite("=== \"A\"\n=== \"B\"\n    b\n===+! \"C\"\n    c\n");
  ASSERT_EQ(r.scan.groups.size(), 2u);
  const Group& first = r.scan.groups[0];
  EXPECT_FALSE(first.closed.has_value()) << "the ! line is not blank";
  ASSERT_EQ(first.members.size(), 2u);
  // The next header follows at once, so the tab ends on its own header line.
  EXPECT_EQ(first.members[0].end_line, first.members[0].header_line) << "no content";
  EXPECT_EQ(first.members[1].end_line, 3u);
  const Group& second = r.scan.groups[1];
  ASSERT_EQ(second.members.size(), 1u);
  EXPECT_TRUE(second.members[0].selected);
  EXPECT_EQ(second.members[0].title_column, 8u);
  EXPECT_FALSE(second.closed.has_value()) << "a group at the end of the text";
}

TEST(TabLines, NestedGroupsComeFirst) {
  Rewritten r = rewrite("=== \"Outer\"\n    === \"Inner\"\n        deep\n\n    more\n\nend\n");
  EXPECT_EQ(r.text,
            "<!--qnv-tab-->\n<!--qnv-tab-->\ndeep\n<!--qnv-tabs-->\nmore\n<!--qnv-tabs-->\nend\n");
  // The inner group is recorded before the group around it, so index 0 is Inner.
  ASSERT_EQ(r.scan.groups.size(), 2u);
  EXPECT_EQ(r.scan.groups[0].depth, 1);
  EXPECT_EQ(r.scan.groups[0].members[0].title, "Inner");
  EXPECT_EQ(r.scan.groups[0].members[0].header_line, 2u);
  // The column is the one in the source, although the outer tab's four spaces are gone from the
  // rewritten text: 4 spaces, then column 1 plus offset 5.
  EXPECT_EQ(r.scan.groups[0].members[0].title_column, 10u);
  EXPECT_EQ(r.scan.groups[0].closed, 4u);
  EXPECT_EQ(r.scan.groups[1].depth, 0);
  EXPECT_EQ(r.scan.groups[1].members[0].end_line, 5u);
  EXPECT_EQ(r.scan.groups[1].closed, 6u);
}

TEST(TabLines, MalformedInsideTabsKeepTheirColumn) {
  Rewritten r = rewrite("=== \"A\"\n    === A\n");
  ASSERT_EQ(r.scan.malformed.size(), 1u);
  EXPECT_EQ(r.scan.malformed[0].line, 2u);
  // The finding's text starts behind the four spaces of tab indentation, and the column counts
  // them.
  EXPECT_EQ(r.scan.malformed[0].column, 5u);
  EXPECT_EQ(r.scan.malformed[0].text, "=== A");
}

TEST(TabLines, DepthSixteenStaysText) {
  // 16 nested boxes; a tab header in the innermost one stands at depth 16.
  std::string text;
  // Each box is indented four spaces more than the one before. The sixteenth stands at 60, so the
  // header inside it needs 64 and its content 68.
  for (int d = 0; d < 16; ++d) text += std::string(4 * d, ' ') + "!!! note\n";
  text += std::string(64, ' ') + "=== \"Deep\"\n";
  text += std::string(68, ' ') + "x\n";
  Rewritten r = rewrite(text);
  EXPECT_TRUE(r.scan.groups.empty());
  EXPECT_EQ(r.text, text);

  // One level up it is found, and keeps the boxes' indentation.
  std::string shallow;
  for (int d = 0; d < 15; ++d) shallow += std::string(4 * d, ' ') + "!!! note\n";
  shallow += std::string(60, ' ') + "=== \"Deep\"\n";
  Rewritten s = rewrite(shallow);
  ASSERT_EQ(s.scan.groups.size(), 1u);
  EXPECT_EQ(s.scan.groups[0].depth, 15);
  // 60 spaces put the header at column 61, and the title starts 5 characters further on.
  EXPECT_EQ(s.scan.groups[0].members[0].title_column, 61u + 5u);
  EXPECT_TRUE(s.text.ends_with(std::string(60, ' ') + "<!--qnv-tab-->\n"));
}

TEST(TabLines, DeepTabsAreBounded) {
  // 20 tabs each nested in the one before: the 17th and deeper stay text.
  std::string text;
  for (int d = 0; d < 20; ++d)
    text += std::string(4 * d, ' ') + "=== \"T" + std::to_string(d) + "\"\n";
  Rewritten r = rewrite(text);
  // Each header is the content of the one before, so every tab found is alone in its group. Depths
  // 0 to 15 give 16 groups, and since inner groups are recorded first, the front one is the
  // deepest.
  EXPECT_EQ(r.scan.groups.size(), 16u);
  EXPECT_EQ(r.scan.groups.front().depth, 15);
}

}  // namespace
}  // namespace quarnel::tabs
