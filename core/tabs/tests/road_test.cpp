// Tabs through the whole road: line passes, parse, tree passes, writer, sanitiser, finish.

#include <gtest/gtest.h>

#include <random>

#include "quarnel/markdown/node.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/render/render.hpp"
#include "quarnel/tabs/tabs.hpp"

namespace quarnel::structure::dialect {
// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Problem. A failed comparison then prints, for example, malformed-tabs 1:1+12 and the message.
void PrintTo(const Problem& p, std::ostream* os) {
  *os << p.code << " " << p.line << ":" << p.column << "+" << p.length << " " << p.message;
}
}  // namespace quarnel::structure::dialect

namespace quarnel::tabs {
namespace {

using markdown::Node;
using markdown::NodeKind;

// The default dialect with tabs switched on, so differences from a plain render come from this one
// switch.
structure::dialect::Dialect tabbed() {
  structure::dialect::Dialect d;
  d.tabbed = true;
  return d;
}

std::string html(std::string_view text, render::Style style = render::Style::Preview) {
  return render::render_styled(text, util::format::Format::Markdown, tabbed(), style).html;
}

// Callers end the part they look for at the closing quote of the class. Without that quote, a
// search for qnv-tab would count the qnv-tabs groups too.
std::size_t count(std::string_view s, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = s.find(part); at != std::string_view::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

// Keeps the reported problems and drops the tree, which lives in an arena that ends with this
// call.
std::vector<structure::dialect::Problem> problems(std::string_view text) {
  markdown::Arena arena;
  std::vector<structure::dialect::Problem> out;
  render::parse::parse_reporting(arena, text, tabbed(), out);
  return out;
}

TEST(TabRoad, PreviewForm) {
  EXPECT_EQ(
      html("=== \"One\"\n    first\n\n===+ \"Two & *more*\"\n    second\n\nafter\n"),
      "<div class=\"qnv-tabs\" data-sourcepos=\"1:1-5:6\">\n"
      "<div class=\"qnv-tab\" data-sourcepos=\"1:1-2:5\" data-title=\"One\">\n"
      "<p class=\"qnv-tab-label\" data-sourcepos=\"1:6-1:8\" dir=\"auto\">One</p>\n"
      "<p data-sourcepos=\"2:1-2:5\" dir=\"auto\">first</p>\n"
      "</div>\n"
      "<div class=\"qnv-tab\" data-sourcepos=\"4:1-5:6\" data-title=\"Two &amp; more\" data-selected=\"\">\n"
      "<p class=\"qnv-tab-label\" data-sourcepos=\"4:7-4:18\" dir=\"auto\">Two &amp; <em>more</em></p>\n"
      "<p data-sourcepos=\"5:1-5:6\" dir=\"auto\">second</p>\n"
      "</div>\n"
      "</div>\n"
      "<p data-sourcepos=\"7:1-7:5\" dir=\"auto\">after</p>\n");
}

// With the dialect off, the header is ordinary paragraph text. The indented line continues that
// paragraph, since indented code cannot interrupt one in Markdown.
TEST(TabRoad, OffWithoutTheDialect) {
  std::string plain = render::render("=== \"A\"\n    a\n").html;
  EXPECT_EQ(plain.find("qnv-tab"), std::string::npos);
  EXPECT_NE(plain.find("=== \"A\"\na</p>"), std::string::npos) << plain;
}

TEST(TabRoad, Problems) {
  std::vector<structure::dialect::Problem> found = problems(
      "=== 'Single'\n"  // 1: malformed
      "\n"
      "- === \"In a list\"\n"  // 3: inside a list item
      "\n"
      "=== \"Empty\"\n"  // 5: no content
      "=== \"Full\"\n"
      "    x\n"
      "\n"
      "===! \"Lost\"\n"  // 9: its second header ends up in raw HTML
      "    <div>\n"
      "=== \"Swallowed\"\n"
      "    y\n");
  std::vector<structure::dialect::Problem> want = {
      {"\"=== 'Single'\" is not a content tab header (=== \"Title\", the title in double quotes after a space); "
       "shown as text",
       "malformed-tabs", 1, 1, 12},
      {"tab \"Empty\" has no content; indent its content four spaces under the header",
       "empty-tab-group", 5, 1, 3},
      {"content tabs starting with \"Lost\" could not be built (a header ended up inside other markup, such as a "
       "raw HTML block); shown as text",
       "malformed-tabs", 9, 1, 3},
      {"\"=== \\\"In a list\\\"\": content tabs inside a list item are not supported; shown as text",
       "malformed-tabs", 3, 3, 15},
  };
  EXPECT_EQ(found, want);
}

TEST(TabRoad, TabsInsideBoxes) {
  std::string out =
      html("!!! note \"Box\"\n    === \"A\"\n        a\n\n    === \"B\"\n        b\n");
  std::size_t box = out.find("markdown-alert-note");
  std::size_t tabs = out.find("<div class=\"qnv-tabs\"");
  ASSERT_NE(box, std::string::npos) << out;
  ASSERT_NE(tabs, std::string::npos) << out;
  EXPECT_LT(box, tabs);
  EXPECT_EQ(count(out, "<div class=\"qnv-tab\""), 2u) << out;
  // This text occurs in a tab marker comment, where two dashes follow the name, but not in the
  // class names.
  EXPECT_EQ(out.find("qnv-tab--"), std::string::npos) << "no marker is left";
  // The three closing tags belong to the last tab, the group and the box, so nothing has slipped
  // out of the box.
  EXPECT_TRUE(out.ends_with("</div>\n</div>\n</div>\n")) << out;
}

TEST(TabRoad, BoxesListsAndCodeInsideTabs) {
  std::string out = html(
      "=== \"Box\"\n"
      "    !!! tip\n"
      "        inside\n"
      "\n"
      "=== \"List\"\n"
      "    - one\n"
      "    - two\n"
      "\n"
      "        nested para\n"
      "\n"
      "=== \"Code\"\n"
      "    ```\n"
      "    === \"Not a tab\"\n"
      "    !!! note\n"
      "    ```\n"
      "\n"
      "after\n");
  EXPECT_EQ(count(out, "<div class=\"qnv-tab\""), 3u) << out;
  std::size_t tip = out.find("markdown-alert-tip");
  std::size_t list = out.find("<ul");
  std::size_t code = out.find("<pre");
  ASSERT_TRUE(tip != std::string::npos && list != std::string::npos && code != std::string::npos)
      << out;
  EXPECT_LT(tip, list);
  EXPECT_LT(list, code);
  // The paragraph stands 8 spaces in, yet its position starts at column 5: columns of tab content
  // count from the line as it is after the tab's four spaces are taken off. The line number is
  // still that of the source.
  EXPECT_NE(out.find("<p data-sourcepos=\"9:5-9:15\" dir=\"auto\">nested para</p>"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("<code>=== \"Not a tab\"\n!!! note\n</code>"), std::string::npos) << out;
  // The last place where a tab and its group close before a paragraph must come after the code
  // block.
  EXPECT_LT(out.find("</pre>"), out.rfind("</div>\n</div>\n<p")) << "the code stays in its tab";
}

TEST(TabRoad, CodeOutsideTabsIsUntouched) {
  std::string text = "```\n=== \"A\"\n    a\n!!! note\n    b\n```\n";
  // Compared with a render that has no tab dialect at all, so a fenced header may not leave any
  // trace, not even in the positions.
  EXPECT_EQ(html(text), render::render(text).html);
  EXPECT_TRUE(problems(text).empty());
}

TEST(TabRoad, CrlfDocuments) {
  std::string lf = "=== \"A\"\n    a\n\n    b\n\n=== \"B\"\n    !!! note\n        c\n\nend\n";
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::string out = html(crlf);
  // Equal output includes the source positions, so a carriage return may not count as a character
  // of its line.
  EXPECT_EQ(out, html(lf));
  EXPECT_EQ(count(out, "<div class=\"qnv-tab\""), 2u) << out;
  EXPECT_EQ(out.find('\r'), std::string::npos);
}

TEST(TabRoad, StaticPageForm) {
  // The heading takes the id that the first tab's input would get. Ids of the page's headings have
  // to reach the export, which then falls back to qnv-tabs-1-1-2 for both the input and the
  // label's for attribute.
  std::string out =
      html("# qnv-tabs-1-1\n\n=== \"A\"\n    a\n=== \"B\"\n    b\n\n===! \"C\"\n    c\n",
           render::Style::Html);
  EXPECT_NE(out.find("<h1 id=\"qnv-tabs-1-1\""), std::string::npos) << out;
  EXPECT_NE(out.find("name=\"qnv-tabs-1\" id=\"qnv-tabs-1-1-2\" checked>"
                     "<label class=\"qnv-tab-button\" for=\"qnv-tabs-1-1-2\">A</label>"),
            std::string::npos)
      << out;
  // The fallback touches one id alone. The second tab keeps its plain number, and the ! header
  // starts group 2.
  EXPECT_NE(out.find("name=\"qnv-tabs-1\" id=\"qnv-tabs-1-2\">"), std::string::npos) << out;
  EXPECT_NE(out.find("name=\"qnv-tabs-2\" id=\"qnv-tabs-2-1\" checked>"), std::string::npos) << out;
  EXPECT_EQ(count(out, "<div class=\"qnv-tabs qnv-tabs-static\""), 2u);
  EXPECT_EQ(out.find("qnv-tab-label"), std::string::npos) << "labels move into the buttons";
}

// The marker comments and tab elements are internal signs, and the same signs typed by an author
// must not build anything. The typed tag shows up escaped, the typed comment disappears, and the
// single tab comes from the real header.
TEST(TabRoad, AuthorWrittenVocabularyShowsAsText) {
  std::string out =
      html("<QNV-TAB data-title=\"x\">\nraw\n</QNV-TAB>\n\n<!--qnv-tab-->\n\n=== \"A\"\n    a\n");
  EXPECT_NE(out.find("&lt;QNV-TAB"), std::string::npos) << out;
  EXPECT_EQ(count(out, "<div class=\"qnv-tab\""), 1u) << out;
  EXPECT_EQ(out.find("<!--"), std::string::npos) << out;
}

TEST(TabRoad, UnclosedEverything) {
  std::string text =
      "=== \"A\"\n"
      "    ```\n"
      "    <div>\n"
      "=== \"B\"\n"
      "    !!! note\n"
      "        <!-- open\n"
      "        === \"C\"\n"
      "===+ \"D\"\n"
      "    <details>\n"
      "=== \"E\n"
      "    ~~~\n";
  std::string out = html(text);
  // The fence opened in tab A is never closed, so B's header ends up inside the code block. It has
  // to show there as it was written, not as a marker.
  EXPECT_NE(out.find("\n=== \"B\"\n"), std::string::npos) << out;
  std::vector<structure::dialect::Problem> found = problems(text);
  ASSERT_FALSE(found.empty());
  for (const structure::dialect::Problem& p : found)
    EXPECT_TRUE(p.code == "malformed-tabs" || p.code == "empty-tab-group");
}

// Tabs and boxes alternate, so the 20 levels hold 10 tab headers, at the even depths. With depth
// 16 and beyond left as text, the headers at 0, 2 and so on up to 14 remain, which makes at most 8
// groups. The innermost text still has to appear.
TEST(TabRoad, DeepNestingIsCapped) {
  std::string text;
  for (int d = 0; d < 20; ++d) {
    std::string indent(4 * d, ' ');
    text += indent + (d % 2 ? "!!! note\n" : "=== \"T" + std::to_string(d) + "\"\n");
  }
  text += std::string(80, ' ') + "bottom\n";
  std::string out = html(text);
  EXPECT_NE(out.find("bottom"), std::string::npos);
  EXPECT_LE(count(out, "<div class=\"qnv-tabs\""), 8u);
}

TEST(TabRoad, MarkdownInsideHtmlInsideTabs) {
  structure::dialect::Dialect d = tabbed();
  // Both dialect features work on the same lines here: the markdown div has to be recognised after
  // the tab's indentation is gone. The em element shows that its content was parsed and not passed
  // through as raw HTML.
  d.md_in_html = true;
  std::string text =
      "=== \"Grid\"\n\n    <div class=\"grid\" markdown>\n    *x*\n    </div>\n\n=== \"B\"\n    b\n";
  std::string preview =
      render::render_styled(text, util::format::Format::Markdown, d, render::Style::Preview).html;
  std::size_t tab = preview.find("<div class=\"qnv-tab\"");
  std::size_t grid = preview.find("<div class=\"qnv-grid\"");
  ASSERT_TRUE(tab != std::string::npos && grid != std::string::npos) << preview;
  EXPECT_LT(tab, grid);
  EXPECT_NE(preview.find("<em>x</em>"), std::string::npos) << preview;
  std::string page =
      render::render_styled(text, util::format::Format::Markdown, d, render::Style::Html).html;
  EXPECT_NE(page.find("for=\"qnv-tabs-1-1\">Grid</label>\n<div class=\"qnv-tab\""),
            std::string::npos)
      << page;
  EXPECT_LT(page.find("<div class=\"qnv-tab\""), page.find("<div class=\"qnv-grid\"")) << page;
  // The angle bracket matters: internal elements start with it, while class names and ids share
  // the qnv- prefix and are meant to stay.
  EXPECT_EQ(page.find("<qnv-"), std::string::npos) << page;
}

// Documents put together at random from the pieces tabs meet: whatever comes of them, the
// tab nodes are well formed and every problem points into the document.
TEST(TabRoad, RandomDocuments) {
  const std::string_view pieces[] = {"=== \"A\"",     "===+ \"B *c*\"",
                                     "===! \"\"",     "=== 'bad'",
                                     "===+",          "!!! note",
                                     "??? tip \"T\"", "```",
                                     "~~~",           "<div>",
                                     "</div>",        "<!--",
                                     "-->",           "<!--qnv-tab-->",
                                     "<QNV-TAB>",     "<!--qnv-tabs-->",
                                     "- item",        "1. one",
                                     "text",          "",
                                     "===",           "> quote",
                                     "| a | b |",     "|---|---|",
                                     "\t=== \"T\"",   "=== \"`x`\"",
                                     "===!+ \"Z\"",   "<div markdown>",
                                     "[^1]: note",    "*"};
  // A fixed seed makes every run build the same documents, so a failure can be repeated. The
  // failing document is printed by most checks.
  std::mt19937 rng(20261215);
  std::size_t groups_built = 0;
  for (int doc = 0; doc < 2000; ++doc) {
    std::string text;
    const int lines = 1 + static_cast<int>(rng() % 24);
    const std::string_view ending = rng() % 4 == 0 ? "\r\n" : "\n";
    for (int l = 0; l < lines; ++l) {
      // Steps of four spaces, from 0 to 12, so that pieces often land inside the tabs, boxes and
      // list items above them.
      text += std::string(4 * (rng() % 4), ' ');
      text += pieces[rng() % std::size(pieces)];
      text += ending;
    }
    structure::dialect::Dialect d = tabbed();
    // About half the documents also allow Markdown inside HTML, which is why a third problem code
    // is accepted below.
    d.md_in_html = rng() % 2 == 0;
    markdown::Arena arena;
    std::vector<structure::dialect::Problem> found;
    Node* root = render::parse::parse_reporting(arena, text, d, found);
    const std::size_t count_lines = render::parse::source_lines(text).size();
    for (const structure::dialect::Problem& p : found) {
      EXPECT_TRUE(p.line >= 1 && p.line <= count_lines && p.column >= 1) << text;
      EXPECT_TRUE(p.code == "malformed-tabs" || p.code == "empty-tab-group" ||
                  p.code == "unclosed-markdown-html")
          << p.code;
    }
    for (Node* n = root; n; n = markdown::next_preorder(root, n)) {
      // Nodes that have nothing to do with tabs yield no kind and pass both branches.
      std::optional<Kind> k = kind(n);
      if (k == Kind::TabGroup) {
        ++groups_built;
        ASSERT_NE(n->first, nullptr) << text;
        // Every child of a group has to be a tab. value_or maps a node without a kind to TabGroup,
        // so this one comparison rejects both foreign nodes and groups placed directly in a group.
        for (Node* t = n->first; t; t = t->next)
          EXPECT_NE(kind(t).value_or(Kind::TabGroup), Kind::TabGroup) << text;
      } else if (k) {
        EXPECT_EQ(kind(n->parent), Kind::TabGroup) << text;
        // Even a tab without content has a first child, its label paragraph. The null check has to
        // come first, as the next line reads through the pointer.
        ASSERT_NE(n->first, nullptr) << text;
        EXPECT_EQ(n->first->kind, NodeKind::Paragraph) << text;
      }
    }
    std::string out =
        render::render_styled(text, util::format::Format::Markdown, d, render::Style::Preview).html;
    std::string page =
        render::render_styled(text, util::format::Format::Markdown, d, render::Style::Html).html;
    EXPECT_EQ(out.find("<qnv-"), std::string::npos) << text;
    EXPECT_EQ(page.find("<qnv-"), std::string::npos) << text;
    EXPECT_EQ(out.find("<!--"), std::string::npos) << text;
    // Preview and page are separate renders of the same text, so a group that one form drops and
    // the other keeps shows up as a difference here.
    EXPECT_EQ(count(out, "<div class=\"qnv-tabs\""), count(page, "qnv-tabs-static\""));
  }
  // Without this floor, the checks on groups and tabs could pass simply because no document ever
  // built one.
  EXPECT_GT(groups_built, 100u) << "the pieces make tab groups often enough to matter";
}

}  // namespace
}  // namespace quarnel::tabs
