#include <gtest/gtest.h>

#include <vector>

#include "quarnel/util/text.hpp"
#include "quarnel/admonitions/admonitions.hpp"

namespace quarnel::admonitions {
namespace {

// Runs the line form on a whole text. The lines keep their endings, so CRLF texts and texts
// without a final ending can be compared exactly. The first line counts as 1, which is why the
// flag tables key a header there by 1.
std::string rewrite(std::string_view text, FlagsMap& flags, bool details = true,
                    bool attr_list = true) {
  auto lines = util::text::lines_with_endings(text);
  return rewrite_lines(lines, 0, 1, details, attr_list, flags);
}

// Counts line feeds, not lines: "a\nb" gives 1, and a lone carriage return adds nothing.
std::size_t count_lines(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

// One row: the input and the exact text expected, endings included. Where `out` equals `in`, the
// row also says that the whole-text form must return none.
struct Case {
  std::string_view name;
  std::string_view in;
  std::string_view out;
};

// In a fence or as indented code a header stays text. Under an open list item the alert is written
// at the header's own indentation: in "- a\n  !!! note\n      x\n" the quote marks stand two
// spaces in.
TEST(RewriteLines, WritesBoxesAsAlerts) {
  const Case cases[] = {
      {"plain note", "!!! note\n    one\n    two\n", "> [!NOTE]\n> one\n> two\n"},
      {"hint gets its name", "!!! hint\n    x\n", "> [!TIP] Hint\n> x\n"},
      {"quoted title", "!!! danger \"Stop\"\n    x\n", "> [!CAUTION] Stop\n> x\n"},
      {"empty title", "!!! note \"\"\n    x\n", "> [!NOTE]\n> x\n"},
      {"capital kind", "!!! Note\n    x\n", "> [!NOTE]\n> x\n"},
      {"warning default", "!!! warning\n", "> [!WARNING]\n"},
      {"caution is a warning", "!!! caution\n", "> [!WARNING] Caution\n"},
      {"unknown kind", "!!! example\n", "> [!NOTE] Example\n"},
      {"digits first", "!!! 2fa\n", "> [!NOTE] 2Fa\n"},
      {"blank inside, blank after", "!!! note\n    a\n\n    b\n\nafter\n",
       "> [!NOTE]\n> a\n>\n> b\n\nafter\n"},
      {"unindented line ends the body", "!!! tip\n    a\ntext\n", "> [!TIP]\n> a\ntext\n"},
      {"tab indentation", "!!! note\n\tx\n\t\ty\n", "> [!NOTE]\n> x\n> \ty\n"},
      {"deeper indentation kept", "!!! note\n      x\n", "> [!NOTE]\n>   x\n"},
      {"nested", "!!! note\n    !!! tip\n        x\n", "> [!NOTE]\n> > [!TIP]\n> > x\n"},
      {"crlf", "!!! note\r\n    x\r\n\r\n", "> [!NOTE]\r\n> x\r\n\r\n"},
      {"no final ending", "!!! note\n    x", "> [!NOTE]\n> x"},
      {"inside a fence", "```\n!!! note\n    x\n```\n", "```\n!!! note\n    x\n```\n"},
      {"fence inside a box", "!!! note\n    ```\n    !!! tip\n    ```\n",
       "> [!NOTE]\n> ```\n> !!! tip\n> ```\n"},
      {"fence ends with its list item", "- ```\n  x\n!!! tip\n", "- ```\n  x\n> [!TIP]\n"},
      {"fence closed", "~~~~\n!!! a\n~~~\n!!! b\n~~~~\n!!! c\n",
       "~~~~\n!!! a\n~~~\n!!! b\n~~~~\n> [!NOTE] C\n"},
      {"backtick in info string", "``` a`b\n!!! tip\n", "``` a`b\n> [!TIP]\n"},
      {"indented code is no fence", "    ```\n!!! note\n", "    ```\n> [!NOTE]\n"},
      {"no header", "!!!note\n    x\n", "!!!note\n    x\n"},
      {"collapsible without details is plain", "??? tip\n    x\n", "> [!TIP]\n> x\n"},
      {"a box in a list item, four spaces in", "- a\n\n    !!! note\n        x\n\n    y\n",
       "- a\n\n    > [!NOTE]\n    > x\n\n    y\n"},
      {"a box at the item's content column", "- a\n  !!! note\n      x\n",
       "- a\n  > [!NOTE]\n  > x\n"},
      {"a box in an ordered item keeps its blank lines",
       "1. a\n\n    ??? tip\n        x\n\n        y\n",
       "1. a\n\n    > [!TIP]\n    > x\n    >\n    > y\n"},
      {"a box in a nested item", "- a\n    - b\n\n        !!! note\n            x\n",
       "- a\n    - b\n\n        > [!NOTE]\n        > x\n"},
      {"a box under an item that has ended stays text", "- a\n\nb\n\n    !!! note\n        x\n",
       "- a\n\nb\n\n    !!! note\n        x\n"},
      {"indented as code inside the item stays text", "- a\n\n      !!! note\n          x\n",
       "- a\n\n      !!! note\n          x\n"},
      {"a marker with nothing after it opens no item", "-\n    !!! note\n", "-\n    !!! note\n"},
      {"inside a fence in an item stays text", "- ```\n  !!! note\n      x\n  ```\n",
       "- ```\n  !!! note\n      x\n  ```\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlagsMap flags;
    std::string out = rewrite(c.in, flags);
    EXPECT_EQ(out, c.out);
    // A box is rewritten line for line. A line more or less would shift what follows, and the
    // flags, keyed by line number, would no longer point at their headers.
    EXPECT_EQ(count_lines(out), count_lines(c.in));
    // Without a box the whole-text form gives none, and with one the same text and flags.
    FlagsMap whole_flags;
    const std::optional<std::string> whole = rewrite_boxes(c.in, 1, true, true, whole_flags);
    EXPECT_EQ(whole.value_or(std::string(c.in)), c.out);
    EXPECT_EQ(whole.has_value(), c.out != c.in);
    EXPECT_EQ(whole_flags, flags);
  }
}

// The whole-text form reads most lines by their first byte and where the next backtick or
// tilde is; it must agree with the line by line form on texts of every mix of fences, items,
// boxes and endings.
TEST(RewriteBoxes, AgreesWithTheLineByLineForm) {
  // The empty indent fills three of fifteen places, so about one row in five starts at the margin;
  // the markers open items of different content columns.
  constexpr std::string_view kIndents[] = {"",     "",       "",         " ",    "  ",
                                           "    ", "      ", "        ", "\t",   "- ",
                                           "1. ",  "10) ",   "-     ",   "* - ", "> "};
  constexpr std::string_view kBodies[] = {"!!! note",
                                          "??? tip",
                                          "???+ warning \"T\"",
                                          "!!! note annotate",
                                          "??? (in x)",
                                          "x ??? y",
                                          "```",
                                          "````",
                                          "~~~",
                                          "``` a`b",
                                          "~~~ x~",
                                          "text",
                                          "",
                                          " ",
                                          "!!!note",
                                          "x `y` z",
                                          "a ~ b",
                                          "+",
                                          "3",
                                          "\x01",
                                          "\xc3\xa9"};
  // Four of seven endings are plain line feeds. The empty one joins the next row to the same line,
  // which puts markers and marks in its middle.
  constexpr std::string_view kEndings[] = {"\n", "\n", "\n", "\n", "\r\n", "\r", ""};
  // A fixed seed gives the same documents on every run, so a failure can be repeated.
  std::uint32_t seed = 1;
  const auto pick = [&seed](std::size_t n) {
    // A linear congruential step; unsigned overflow wraps by definition. The upper 16 bits are
    // used because the low bits of such a generator repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::size_t>(seed >> 16) % n;
  };
  for (int doc = 0; doc < 3000; ++doc) {
    std::string text;
    for (std::size_t n = 1 + pick(30); n > 0; --n) {
      text += kIndents[pick(std::size(kIndents))];
      text += kBodies[pick(std::size(kBodies))];
      text += kEndings[pick(std::size(kEndings))];
    }
    SCOPED_TRACE(text);
    // Each document runs with collapsible boxes off and on, each time with two new maps.
    for (bool details : {false, true}) {
      FlagsMap line_flags, text_flags;
      const std::string by_lines = rewrite(text, line_flags, details, true);
      const std::optional<std::string> by_text = rewrite_boxes(text, 1, details, true, text_flags);
      EXPECT_EQ(by_text.value_or(text), by_lines);
      EXPECT_EQ(text_flags, line_flags);
    }
  }
}

struct FlagsCase {
  std::string_view in;
  bool details;
  bool attr_list;
  FlagsMap want;
};

TEST(RewriteLines, RecordsFlagsPerHeaderLine) {
  const FlagsCase cases[] = {
      {"??? tip\n", true, false, {{1, {false, State::Closed}}}},
      {"???+ tip\n", true, false, {{1, {false, State::Open}}}},
      {"??? tip\n???+ tip\n", false, true, {}},
      {"!!! note annotate\n", true, true, {{1, {true, State::NotCollapsible}}}},
      {"!!! note annotate\n", true, false, {}},
      {"!!! note Annotate\n", true, true, {}},
      {"??? note annotate\n", true, true, {{1, {true, State::Closed}}}},
      {"??? note annotate\n", true, false, {{1, {false, State::Closed}}}},
      {"??? note annotate\n", false, true, {{1, {true, State::NotCollapsible}}}},
      {"text\n\n!!! note\n    ???+ tip\n        x\n", true, true, {{4, {false, State::Open}}}},
  };
  for (const FlagsCase& c : cases) {
    SCOPED_TRACE(c.in);
    FlagsMap flags;
    rewrite(c.in, flags, c.details, c.attr_list);
    EXPECT_EQ(flags, c.want);
  }
}

TEST(RewriteLines, LeavesBoxesBeyondSixteenLevelsAsWritten) {
  std::string in;
  // Each header is indented four columns more than the one before and so opens a box inside its
  // body: level 3 stands 12 columns in.
  for (int level = 0; level < 20; ++level) in += std::string(4 * level, ' ') + "!!! note\n";
  FlagsMap flags;
  std::string out = rewrite(in, flags);
  // Level 16 (depth 16) is the first left alone, with the 16 quote prefixes of its parents.
  std::string quotes;
  for (int k = 0; k < 16; ++k) quotes += "> ";
  EXPECT_NE(out.find(quotes + "!!! note\n"), std::string::npos);
  EXPECT_EQ(out.find(quotes + "> [!NOTE]"), std::string::npos);
  EXPECT_EQ(count_lines(out), 20u);
}

TEST(RewriteLines, AMegabyteOfNestedHeadersStaysBounded) {
  std::string in;
  // The indentation climbs through 40 levels, 0 to 156 spaces, and starts again, so the depth
  // limit is passed over and over until the text reaches 1048576 bytes.
  for (int k = 0; in.size() < (1u << 20); ++k) in += std::string(4 * (k % 40), ' ') + "??? note\n";
  FlagsMap flags;
  std::string out = rewrite(in, flags);
  EXPECT_EQ(count_lines(out), count_lines(in));
  EXPECT_FALSE(flags.empty());
}

// Every header of a box's body stands at the body's margin: each box ends at the next line,
// which must be all its header reads.
TEST(RewriteLines, AMegabyteOfHeadersInOneBoxStaysBounded) {
  std::string in = "!!! note\n";
  while (in.size() < (1u << 20)) in += "    ??? tip\n";
  FlagsMap flags;
  const std::optional<std::string> out = rewrite_boxes(in, 1, true, true, flags);
  ASSERT_TRUE(out);
  EXPECT_EQ(count_lines(*out), count_lines(in));
  EXPECT_EQ(flags.size(), count_lines(in) - 1);
}

}  // namespace
}  // namespace quarnel::admonitions
