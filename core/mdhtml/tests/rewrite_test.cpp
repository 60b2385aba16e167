// The line pass: which lines become markers, what it reports, and that it never changes
// the number of lines.
#include <gtest/gtest.h>

#include "quarnel/util/text.hpp"
#include "quarnel/mdhtml/mdhtml.hpp"

namespace quarnel::mdhtml {
namespace {

// One run's result: the lines after the pass, endings included, and what the pass recorded about
// them.
struct Pass {
  std::vector<std::string> lines;
  Found found;
};

// Numbers the lines from 1 and starts at depth 0, and checks on each run that the pass returns as
// many lines as it was given. The check is an EXPECT because a fatal ASSERT cannot be used in a
// function that returns a value.
Pass run(std::string_view text) {
  Pass p;
  std::vector<std::string_view> lines = util::text::lines_with_endings(text);
  p.lines = rewrite_lines(lines, 1, 0, p.found);
  EXPECT_EQ(p.lines.size(), lines.size());
  return p;
}

// No separator is added because each line still carries its own ending, so a comparison also
// covers CRLF and a last line without an ending.
std::string joined(const Pass& p) {
  std::string s;
  for (const std::string& l : p.lines) s += l;
  return s;
}

TEST(RewriteLines, PairsAndMarkers) {
  struct Case {
    std::string_view name, text, want;
    // In this table, two zeros beside an unchanged text mean that no opener was recognised; an
    // opener without a partner counts as unclosed instead.
    std::size_t regions, unclosed;
  };
  // An unclosed opener still becomes a marker, so those rows expect a changed first line with the
  // counts 0 and 1. In the row with the inline opening tag, that tag raises the number of open
  // divs to two and the only closer brings it back to one, so the markdown div is left unclosed
  // and the closer stays as written.
  const Case cases[] = {
      {"a region", "<div markdown>\n- a\n</div>\n", "<!--qnv-md-->\n- a\n<!--qnv-md-end-->\n", 1,
       0},
      {"indent and CRLF kept", "  <div markdown>\r\nx\r\n </div>\r\n",
       "  <!--qnv-md-->\r\nx\r\n <!--qnv-md-end-->\r\n", 1, 0},
      {"no final line ending", "<div markdown>\nx\n</div>", "<!--qnv-md-->\nx\n<!--qnv-md-end-->",
       1, 0},
      {"tags inside lines balance", "<div markdown>\n<div>a</div> <div class=x>b</div>\n</div>\n",
       "<!--qnv-md-->\n<div>a</div> <div class=x>b</div>\n<!--qnv-md-end-->\n", 1, 0},
      {"an inline opening tag takes the closing line",
       "<div markdown>\ntext <div class=x>\n</div>\n",
       "<!--qnv-md-->\ntext <div class=x>\n</div>\n", 0, 1},
      {"a closer with a space is no closer", "<div markdown>\ntext\n</div >\n",
       "<!--qnv-md-->\ntext\n</div >\n", 0, 1},
      {"never closed", "<div markdown>\n\n# Title\n", "<!--qnv-md-->\n\n# Title\n", 0, 1},
      {"closed by the other tag's closer? no", "<div markdown>\n</section>\n",
       "<!--qnv-md-->\n</section>\n", 0, 1},
      {"div and section pair by name",
       "<section markdown>\n<div markdown>\nx\n</div>\n</section>\n",
       "<!--qnv-md-->\n<!--qnv-md-->\nx\n<!--qnv-md-end-->\n<!--qnv-md-end-->\n", 2, 0},
      {"an opener in a fence", "```\n<div markdown>\n```\nx\n</div>\n",
       "```\n<div markdown>\n```\nx\n</div>\n", 0, 0},
      {"an opener in a comment", "<!-- start\n<div markdown>\n-->\n</div>\n",
       "<!-- start\n<div markdown>\n-->\n</div>\n", 0, 0},
      {"an opener in a pre block", "<pre>\n<div markdown>\n</div>\n</pre>\n",
       "<pre>\n<div markdown>\n</div>\n</pre>\n", 0, 0},
      {"a closed comment does not hide the next lines", "<!-- c -->\n<div markdown>\nx\n</div>\n",
       "<!-- c -->\n<!--qnv-md-->\nx\n<!--qnv-md-end-->\n", 1, 0},
      {"a marker typed by the author stays", "<!--qnv-md-->\ntext\n<!--qnv-md-end-->\n",
       "<!--qnv-md-->\ntext\n<!--qnv-md-end-->\n", 0, 0},
      {"no opener at four spaces", "    <div markdown>\n</div>\n", "    <div markdown>\n</div>\n",
       0, 0},
      {"no opener when self-closing", "<div markdown/>\n</div>\n", "<div markdown/>\n</div>\n", 0,
       0},
  };
  for (const Case& c : cases) {
    Pass p = run(c.text);
    EXPECT_EQ(joined(p), c.want) << c.name;
    EXPECT_EQ(p.found.regions.size(), c.regions) << c.name;
    EXPECT_EQ(p.found.unclosed.size(), c.unclosed) << c.name;
  }
}

TEST(RewriteLines, RegionRecords) {
  Pass p = run(
      "text\n  <div class=\"grid cards\" markdown>  \n<section markdown=block>\nx\n</section>\n </div>\n");
  ASSERT_EQ(p.found.regions.size(), 2u);
  EXPECT_EQ(p.found.regions[0],
            (Region{"<div class=\"grid cards\" markdown>", "</div>", 0, 2, 6, Layout::Cards}));
  EXPECT_EQ(p.found.regions[1],
            (Region{"<section markdown=block>", "</section>", 1, 3, 5, Layout::Plain}));
  Pass u = run("a\n <div markdown> \n");
  ASSERT_EQ(u.found.unclosed.size(), 1u);
  EXPECT_EQ(u.found.unclosed[0], (Unclosed{2, "<div markdown>"}));
}

std::string nested(std::size_t n, std::string_view inner = "x\n") {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += "<div markdown>\n";
  s += inner;
  for (std::size_t i = 0; i < n; ++i) s += "</div>\n";
  return s;
}

TEST(RewriteLines, SixteenLevelsAtMost) {
  Pass p = run(nested(17));
  ASSERT_EQ(p.found.regions.size(), 16u);
  // Depths count from 0, so the sixteenth level is 15.
  EXPECT_EQ(p.found.regions.back().depth, 15u);
  EXPECT_TRUE(p.found.unclosed.empty());
  EXPECT_EQ(p.lines[15], "<!--qnv-md-->\n");
  EXPECT_EQ(p.lines[16], "<div markdown>\n");  // paired, but too deep: raw HTML, no problem
  EXPECT_EQ(p.lines[18], "</div>\n");
  EXPECT_EQ(p.lines[19], "<!--qnv-md-end-->\n");
}

// Boxes and regions count together: a region inside sixteen boxes is too deep.
TEST(RewriteLines, BoxesCountTowardsTheDepth) {
  auto boxed = [](int boxes) {
    std::string s;
    for (int i = 0; i < boxes; ++i) s += std::string(4 * i, ' ') + "!!! note\n";
    std::string indent(4 * boxes, ' ');
    return s + indent + "<div markdown>\n" + indent + "x\n" + indent + "</div>\n";
  };
  Pass fifteen = run(boxed(15));
  ASSERT_EQ(fifteen.found.regions.size(), 1u);
  EXPECT_EQ(fifteen.found.regions[0].depth, 15u);
  EXPECT_EQ(fifteen.found.regions[0].open_line, 16u);
  EXPECT_TRUE(run(boxed(16)).found.empty());
}

TEST(RewriteLines, AdmonitionBodies) {
  Pass p = run("!!! note\n    <div markdown>\n    *x*\n    </div>\n\nafter\n");
  EXPECT_EQ(joined(p), "!!! note\n    <!--qnv-md-->\n    *x*\n    <!--qnv-md-end-->\n\nafter\n");
  ASSERT_EQ(p.found.regions.size(), 1u);
  EXPECT_EQ(p.found.regions[0], (Region{"<div markdown>", "</div>", 1, 2, 4, Layout::Plain}));

  // A box inside a region inside a box: each level counts once.
  Pass q =
      run("!!! note\n"
          "\t<div markdown>\n"
          "\t!!! tip\n"
          "\t    <div markdown>\n"
          "\t    y\n"
          "\t    </div>\n"
          "\t</div>\n"
          "<div markdown>\n"
          "z\n"
          "</div>\n");
  ASSERT_EQ(q.found.regions.size(), 3u);
  EXPECT_EQ(q.found.regions[0].open_line, 8u);
  EXPECT_EQ(q.found.regions[0].depth, 0u);
  EXPECT_EQ(q.found.regions[1].open_line, 2u);
  EXPECT_EQ(q.found.regions[1].depth, 1u);
  EXPECT_EQ(q.found.regions[2].open_line, 4u);
  // The first box, the region in it and the second box lie around this opener, which makes 3.
  EXPECT_EQ(q.found.regions[2].depth, 3u);
  // The indent is kept as written: the tab counts as a box body's indent but is not turned into
  // spaces.
  EXPECT_EQ(q.lines[1], "\t<!--qnv-md-->\n");
  EXPECT_EQ(q.lines[3], "\t    <!--qnv-md-->\n");
  EXPECT_EQ(q.lines[5], "\t    <!--qnv-md-end-->\n");

  // A box's body is not searched by the enclosing level: its tags pair inside it only.
  Pass r = run("<div markdown>\n!!! note\n    </div>\n</div>\n");
  ASSERT_EQ(r.found.regions.size(), 1u);
  EXPECT_EQ(r.found.regions[0].close_line, 4u);
  EXPECT_EQ(r.lines[2], "    </div>\n");
}

TEST(RewriteLines, BodyOfABoxAtTheDepthLimit) {
  std::vector<std::string_view> lines =
      util::text::lines_with_endings("!!! note\n    <div markdown>\n    x\n    </div>\n");
  Found found;
  // rewrite_body writes its markers into out, so out starts as a copy of the lines.
  std::vector<std::string> out(lines.begin(), lines.end());
  // The calls share found and out, so the two that must record nothing come first; after the last
  // one the checks for an empty result would fail. Here the depth passed in is already the limit,
  // and the pair in the body is left alone.
  rewrite_body(lines, 0, 3, 1, kMaxDepth, found, out);
  EXPECT_TRUE(found.empty());
  rewrite_body(lines, 0, 0, 1, 0, found, out);  // no body
  EXPECT_TRUE(found.empty());
  rewrite_body(lines, 0, 3, 1, 0, found, out);
  EXPECT_EQ(found.regions.size(), 1u);
  EXPECT_EQ(out[1], "    <!--qnv-md-->\n");
}

TEST(RewriteLines, HostileInputsFinish) {
  Pass deep = run(nested(10'000));
  EXPECT_EQ(deep.found.regions.size(), 16u);
  std::string openers;
  while (openers.size() < 1'000'000) openers += "<div markdown>\n";
  Pass open = run(openers);
  // At 15 bytes each, 66,667 openers pass the million. None has a closer, so each line is reported
  // and the depth limit drops none. No time is measured: a pass that searched the rest of the text
  // again for each opener would show only as a very slow test.
  EXPECT_EQ(open.found.unclosed.size(), open.lines.size());
}

}  // namespace
}  // namespace quarnel::mdhtml
