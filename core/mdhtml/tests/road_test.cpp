// Markdown inside HTML through the whole render road: with call-out boxes, tabs, lists,
// code and CRLF documents, down to the finished preview HTML.
#include <gtest/gtest.h>

#if __has_include("quarnel/render/render.hpp")

#include "dump.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/render/render.hpp"

namespace quarnel::mdhtml {
namespace {

using testing::dump;

// Content tabs are not switched on here; the test that needs them sets tabbed on its own copy.
structure::dialect::Dialect site() {
  structure::dialect::Dialect d;
  d.md_in_html = d.details = d.attr_list = d.superfences = true;
  return d;
}

// The arena is a member because the tree is built in it: root may be used only while its Road
// lives. The tree and the problems come from the same parse, so a test can check one against the
// other.
struct Road {
  markdown::Arena arena;
  std::vector<structure::dialect::Problem> problems;
  markdown::Node* root = nullptr;
  Road(std::string_view text, const structure::dialect::Dialect& d = site()) {
    root = render::parse::parse_reporting(arena, text, d, problems);
  }
};

std::string html(std::string_view text, const structure::dialect::Dialect& d = site()) {
  return render::render_with(text, util::format::Format::Markdown, d).html;
}

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

TEST(Road, TreesWithBoxesListsAndCode) {
  struct Case {
    std::string_view name, text, want;
  };
  // In the dumps a region is a box named qnv-md and a call-out is an alert, whose title is not
  // printed. The two code rows expect the author's tags and no markers; the indented one loses
  // only the four columns that made it code. The CRLF row expects text without carriage returns.
  const Case cases[] = {
      {"a region inside a box", "!!! note\n    <div markdown>\n    *x*\n    </div>\n",
       "doc(alert(box \"qnv-md\"(p(em(t \"x\")))))"},
      {"a box inside a region", "<div markdown>\n!!! tip \"Hi\"\n    text\n</div>\n",
       "doc(box \"qnv-md\"(alert(p(t \"text\"))))"},
      {"a region inside a list item",
       "- item\n\n  <div class=\"grid\" markdown>\n  *x*\n  </div>\n",
       "doc(ul(li(p(t \"item\") box \"qnv-md grid\"(p(em(t \"x\"))))))"},
      {"a fence keeps its tags", "```html\n<div markdown>\n*x*\n</div>\n```\n",
       "doc(code \"<div markdown>\n*x*\n</div>\")"},
      {"an indented block keeps its tags", "para\n\n    <div markdown>\n    x\n    </div>\n",
       "doc(p(t \"para\") code \"<div markdown>\nx\n</div>\")"},
      {"CRLF", "<div markdown>\r\n- a\r\n</div>\r\n\r\ntail\r\n",
       "doc(box \"qnv-md\"(ul(li(p(t \"a\")))) p(t \"tail\"))"},
  };
  for (const Case& c : cases) {
    Road r(c.text);
    EXPECT_EQ(dump(r.root), c.want) << c.name;
    EXPECT_TRUE(r.problems.empty()) << c.name;
  }
}

TEST(Road, InsideAndAroundContentTabs) {
  structure::dialect::Dialect d = site();
  d.tabbed = true;
  // The div is indented by four columns, so it belongs to the body of tab A. Each tab's title is
  // the first paragraph of its box.
  Road inside("=== \"A\"\n\n    <div markdown>\n    *x*\n    </div>\n\n=== \"B\"\n\n    b\n", d);
  EXPECT_EQ(dump(inside.root),
            "doc(box \"qnv-tabs\"(box \"qnv-tab\"(p(t \"A\") box \"qnv-md\"(p(em(t \"x\")))) "
            "box \"qnv-tab\"(p(t \"B\") p(t \"b\"))))");
  EXPECT_TRUE(inside.problems.empty());
  // The closer at column 1 ends the tab's indented body and closes the region around the whole tab
  // set.
  Road around("<div markdown>\n=== \"A\"\n    a\n</div>\n", d);
  EXPECT_EQ(dump(around.root),
            "doc(box \"qnv-md\"(box \"qnv-tabs\"(box \"qnv-tab\"(p(t \"A\") p(t \"a\")))))");
  EXPECT_TRUE(around.problems.empty());
}

TEST(Road, PositionsStayTheAuthors) {
  // The box must end at 7:6, the length of the author's closing tag, and not at column 17, where
  // the longer end marker stops. Lines need no such correction, since a marker replaces a tag on
  // the same line.
  Road r("# T\n\n<div markdown>\n\n## Inner\n\n</div>\n\nafter\n");
  EXPECT_EQ(
      dump(r.root, true),
      "doc@1:1-9:5(h@1:1-1:3(t@1:3-1:3 \"T\") box@3:1-7:6 \"qnv-md\"(h@5:1-5:8(t@5:4-5:8 \"Inner\")) "
      "p@9:1-9:5(t@9:1-9:5 \"after\"))");
}

TEST(Road, FinishedHtml) {
  std::string page = html("<div class=\"grid cards\" markdown>\n- **one**\n</div>\n");
  // The tree's class names grid and cards come out with a prefix, and the position runs from the
  // opening tag to the end of the closing one.
  EXPECT_TRUE(contains(page, "<div class=\"qnv-grid qnv-cards\" data-sourcepos=\"1:1-3:6\">"))
      << page;
  EXPECT_TRUE(contains(page, "<strong>one</strong>")) << page;
  EXPECT_FALSE(contains(page, "qnv-md")) << page;
  // This searches the whole output, so the word may not appear in any class or attribute the
  // render writes for this input.
  EXPECT_FALSE(contains(page, "markdown")) << page;

  std::string grid = html("<div markdown class=grid>\nx\n</div>\n");
  EXPECT_TRUE(contains(grid, "<div class=\"qnv-grid\" data-sourcepos=\"1:1-3:6\">")) << grid;
  std::string plain = html("<section markdown>\nx\n</section>\n");
  // A section is written as a div too, without a class when it has no layout; column 10 is the end
  // of its own closing tag.
  EXPECT_TRUE(contains(plain, "<div data-sourcepos=\"1:1-3:10\">")) << plain;

  // The tags the author wrote show as text where they could not be paired.
  std::string open = html("<div markdown>\n\n*x*\n");
  // The marker has been turned back into the tag, escaped and in a paragraph of its own, so the
  // text after the blank line is still parsed as Markdown.
  EXPECT_TRUE(contains(open, "&lt;div markdown&gt;</p>")) << open;
  EXPECT_TRUE(contains(open, "<em>x</em>")) << open;
  // Raw HTML written by the author never becomes a container.
  std::string raw = html("<qnv-md>\nx\n</qnv-md>\n");
  EXPECT_FALSE(contains(raw, "<qnv-md")) << raw;
}

TEST(Road, OffWithoutTheDialectOrTheWord) {
  const std::string_view text = "<div markdown>\n*x*\n</div>\n";
  // A default dialect leaves the feature off, so the div starts an ordinary raw HTML block and the
  // emphasis in it stays unparsed.
  Road off(text, structure::dialect::Dialect{});
  EXPECT_EQ(dump(off.root), "doc(html \"<div markdown>\n*x*\n</div>\")");
  Road word("<div>\n<!--qnv-md-->\n*x*\n</div>\n");  // no "markdown" anywhere
  EXPECT_EQ(dump(word.root), "doc(html \"<div>\n<!--qnv-md-->\n*x*\n</div>\")");
  EXPECT_TRUE(word.problems.empty());
}

TEST(Road, ProblemsInDocumentOrder) {
  Road r("<div markdown>\n\ntext\n\n<div markdown>\n- a\n  </div>\n");
  ASSERT_EQ(r.problems.size(), 2u);
  EXPECT_EQ(r.problems[0].line, 1u);
  EXPECT_TRUE(r.problems[0].message.ends_with(
      "has no closing </div> alone on a later line; the tag shows as text and what follows renders as "
      "ordinary Markdown"));
  EXPECT_EQ(r.problems[1].line, 5u);
  EXPECT_TRUE(r.problems[1].message.starts_with(
      "\"<div markdown>\" (line 5) and its closing tag (line 7)"));
}

}  // namespace
}  // namespace quarnel::mdhtml

#else

// Stands in when the render's header cannot be found, so that the test run reports a skip instead
// of having no Road tests at all.
TEST(Road, NeedsTheRender) { GTEST_SKIP() << "the render is not part of this build"; }

#endif
