/*
 * Tests attribute lists such as "{: .center #top }" from finding the braces to placing the result
 * on tree nodes. The AttrsTest cases call the single steps directly; the AttrsPlaceTest cases
 * parse a text, run place_lists() and compare a short string form of a node with the expected one.
 * place(), find(), items() and children() serve that second group.
 */
#include <gtest/gtest.h>

#include "quarnel/markdown/html.hpp"
#include "quarnel/markdown/parser.hpp"
#include "quarnel/structure/attrs.hpp"

namespace quarnel::structure::attrs {
namespace {

using markdown::Node;
using markdown::NodeKind;

// The length counts from the opening brace through the closing one, so "{.a}x" gives 4. The first
// closing brace ends the list even inside quotes, which is why the title case stops after 10
// characters. Empty lists, line breaks and text before the brace give no list.
TEST(AttrsTest, ListAt) {
  struct Case {
    const char* text;
    std::optional<std::string_view> content;
    std::size_t length;
  };
  const Case cases[] = {
      {"{: .center #top }", ".center #top", 17},
      {"{.a}x", ".a", 4},
      {"{}", std::nullopt, 0},
      {"{:   }", std::nullopt, 0},
      {"{ .a", std::nullopt, 0},
      {"{ .a\n}", std::nullopt, 0},
      {"{ title=\"}\" }", "title=\"", 10},
      {"x{.a}", std::nullopt, 0},
      {"{:\n}", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto l = list_at(c.text);
    // Must be an ASSERT: the body below reads *c.content, which is only valid when both sides hold
    // a value.
    ASSERT_EQ(l.has_value(), c.content.has_value());
    if (l) {
      EXPECT_EQ(l->content, *c.content);
      EXPECT_EQ(l->length, c.length);
    }
  }
}

// A class= value replaces the classes before it, and a later bad width clears an earlier good one.
// Dropped classes are reported once and before the ids, while ids are reported at each occurrence:
// ".x .x #1 #1 .y" gives .x, .y, #1, #1. Bad widths, bad alignments and stray words vanish without
// a report.
TEST(AttrsTest, Reading) {
  struct Case {
    std::string content;
    std::vector<std::string> classes;
    std::optional<std::string> id, align, width;
    std::vector<std::string> dropped;
  };
  const Case cases[] = {
      {".center .md-button #top", {"center", "md-button"}, "top", {}, {}, {}},
      {".wide #2col", {}, {}, {}, {}, {".wide", "#2col"}},
      {".center class=annotate", {"annotate"}, {}, {}, {}, {}},
      {"#ok #9bad", {}, {}, {}, {}, {"#9bad"}},
      {".x .x #1 #1 .y", {}, {}, {}, {}, {".x", ".y", "#1", "#1"}},
      {"width=50% align=center", {}, {}, "center", "50%", {}},
      {"width=640 width=6.5", {}, {}, {}, {}, {}},
      {"width=abc width=123456 align=middle", {}, {}, {}, {}, {}},
      {"class='center  x' title=\"a b\" stray id=\"top\"", {"center"}, "top", {}, {}, {".x"}},
      {"id='unclosed", {}, "unclosed", {}, {}, {}},
      {"#" + std::string(64, 'a'), {}, std::string(64, 'a'), {}, {}, {}},
      {"# . .center", {"center"}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    auto [a, dropped] = parse_reporting(c.content);
    EXPECT_EQ(a.classes, c.classes);
    EXPECT_EQ(a.id, c.id);
    EXPECT_EQ(a.align, c.align);
    EXPECT_EQ(a.width, c.width);
    EXPECT_EQ(dropped, c.dropped);
    // The element's record carries the list through the tree unchanged.
    markdown::Arena arena;
    Node* n = arena.make(NodeKind::Paragraph);
    attach(arena, n, a, {1, 2, 1, 9});
    EXPECT_EQ(of(n), a);
    EXPECT_EQ(n->attrs->list_pos, (markdown::SourcePos{1, 2, 1, 9}));
  }
  // One past the limit; the table above holds the longest id that is accepted, 64 letters.
  EXPECT_FALSE(valid_id(std::string(65, 'a')));
}

// Titles and attribute lists are kept on the same node, so each must survive changes to the other,
// and of() must tell a node without a list from one whose list is empty.
TEST(AttrsTest, RecordsKeepWhatOtherPassesSet) {
  markdown::Arena arena;
  Node* n = arena.make(NodeKind::CodeBlock);
  EXPECT_EQ(of(n), std::nullopt);
  markdown::set_pair(arena, n, kTitleKey, "Run");
  EXPECT_EQ(of(n), std::nullopt) << "a title is no attribute list";
  attach(arena, n, parse_reporting(".center width=5").first, {});
  // The second list replaces the first as a whole: the class and width are gone, not merged with
  // the new id.
  attach(arena, n, parse_reporting("#b").first, {});
  Attrs b;
  b.id = "b";
  EXPECT_EQ(of(n), b) << "a later list replaces the earlier";
  EXPECT_EQ(markdown::pair_of(n, kTitleKey), "Run");
  Node* empty = arena.make(NodeKind::Image);
  attach(arena, empty, Attrs{}, {});
  EXPECT_EQ(of(empty), Attrs{}) << "an empty list is still a list";
}

TEST(AttrsTest, ReportsAndHtml) {
  std::vector<dialect::Problem> problems;
  // Start line, start column, end line, end column, both ends included: columns 7 to 20 give the
  // length 14 expected below.
  markdown::SourcePos pos{3, 7, 3, 20};
  Attrs a = read(".wide #2col", Keep::Yes, pos, problems);
  EXPECT_TRUE(a.empty());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].code, "attr-class-not-allowed");
  EXPECT_EQ(problems[0].message,
            "attribute list drops .wide #2col: only the classes md-button, md-button--primary, "
            "annotate, center and ids of a letter then letters, digits, - or _ (at most 64) are "
            "kept");
  EXPECT_EQ(problems[0].line, 3u);
  EXPECT_EQ(problems[0].column, 7u);
  EXPECT_EQ(problems[0].length, 14u);

  // A start column of 0 is reported as 1, and a range over two lines gets length 1, as one column
  // count cannot describe it.
  read(".center width=5", Keep::No, markdown::SourcePos{1, 0, 2, 4}, problems);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[1].message,
            "attribute list drops .center: attributes on table cells, emphasis and code spans are "
            "not kept");
  EXPECT_EQ(problems[1].column, 1u);
  EXPECT_EQ(problems[1].length, 1u);
  // A width that is not kept adds no problem, so the count stays at 2.
  read("width=5", Keep::No, pos, problems);
  EXPECT_EQ(problems.size(), 2u);

  Attrs img = parse_reporting(".center #pic align=left width=50%").first;
  EXPECT_EQ(img.html(Attrs::Layout::Yes),
            " class=\"center\" id=\"pic\" align=\"left\" width=\"50%\"");
  // Without layout, align and width are left out and the class and id remain.
  EXPECT_EQ(img.html(Attrs::Layout::No), " class=\"center\" id=\"pic\"");
}

// The language is the first word of the info string, with spaces and tabs as separators, and a
// braced list is not interpreted: it yields "{". The title comes from the node's pair, and mermaid
// and vega-lite blocks give none even when it is set.
TEST(AttrsTest, SplitInfo) {
  struct Case {
    std::string_view info;
    std::optional<std::string_view> title;
    InfoParts want;
  };
  const Case cases[] = {
      {"python", std::nullopt, {"python", std::nullopt}},
      {"python linenums=1", "Example", {"python", "Example"}},
      {" \tpy\tx", std::nullopt, {"py", std::nullopt}},
      {"{ .py .annotate }", std::nullopt, {"{", std::nullopt}},
      {"", "Only a title", {"", "Only a title"}},
      {"mermaid", "Flow", {"mermaid", std::nullopt}},
      {"vega-lite x", "Chart", {"vega-lite", std::nullopt}},
  };
  markdown::Arena arena;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    Node* n = arena.make(NodeKind::CodeBlock);
    n->code.info = c.info;
    if (c.title) markdown::set_pair(arena, n, kTitleKey, *c.title);
    EXPECT_EQ(split_info(n), c.want);
  }
}

// The inline HTML of a parsed and placed document, markers shown as [attrs].
struct Placed {
  // The tree is built in this arena, so root is valid only as long as the Placed object lives.
  markdown::Arena arena;
  Node* root = nullptr;
  std::vector<dialect::Problem> problems;
};

std::unique_ptr<Placed> place(std::string_view text) {
  auto p = std::make_unique<Placed>();
  markdown::Options o;
  o.tables = true;
  o.strikethrough = true;
  p->root = markdown::parse(p->arena, text, o);
  // Runs on the parsed tree but also takes the source text, which still shows escapes that the
  // parsed text has lost.
  place_lists(p->arena, p->root, text, p->problems);
  return p;
}

// Searches in preorder, root included, and returns the first match or null; the tests use the
// result unchecked, so their texts must contain the kind.
Node* find(Node* root, NodeKind kind) {
  for (Node* n = root; n; n = markdown::next_preorder(root, n)) {
    if (n->kind == kind) return n;
  }
  return nullptr;
}

// A list as its items.
std::string items(const Attrs& a) {
  std::string out;
  auto item = [&](std::string_view lead, std::string_view value) {
    if (!out.empty()) out += ' ';
    out += lead;
    out += value;
  };
  // The order is fixed whatever the source says: "width=640 align=left" prints as "align=left
  // width=640".
  for (const std::string& c : a.classes) item(".", c);
  if (a.id) item("#", *a.id);
  if (a.align) item("align=", *a.align);
  if (a.width) item("width=", *a.width);
  return out;
}

// Texts of the direct children, then the element's list as "[items]".
std::string children(const Node* n) {
  std::string out;
  for (const Node* c = n->first; c; c = c->next) {
    if (!out.empty()) out += '|';
    if (c->kind == NodeKind::SoftBreak) {
      out += "\\n";
    } else {
      out += std::string(c->literal);
    }
  }
  // An empty list prints as "[]" and a missing one as nothing, so the two can be told apart.
  if (auto a = of(n)) out += (out.empty() ? "[" : "|[") + items(*a) + "]";
  return out;
}

TEST(AttrsPlaceTest, Headings) {
  auto p = place("# Title {#intro}\n");
  Node* h = find(p->root, NodeKind::Heading);
  EXPECT_EQ(children(h), "Title|[#intro]");
  EXPECT_EQ(h->first->pos, (markdown::SourcePos{1, 3, 1, 7}));
  // The list's position starts at the space before the brace, column 8, while the problem further
  // down points at the brace itself.
  EXPECT_EQ(h->attrs->list_pos.start_column, 8u);
  EXPECT_TRUE(p->problems.empty());

  // The temporary document lives to the end of the full expression, and children() returns a
  // string of its own, so nothing outlives the arena. A brace that follows the text without a
  // space, or is escaped or written as an entity, starts no list.
  EXPECT_EQ(children(find(place("# Title{#intro}\n")->root, NodeKind::Heading)), "Title{#intro}");
  EXPECT_EQ(children(find(place("# Title \\{#intro}\n")->root, NodeKind::Heading)),
            "Title {#intro}");
  EXPECT_EQ(children(find(place("# Title &#123;#intro}\n")->root, NodeKind::Heading)),
            "Title {#intro}");
  auto bad = place("## Head {: .wide #2col }\n");
  // Both items are refused, yet the braces leave the text and an empty list stays on the heading.
  EXPECT_EQ(children(find(bad->root, NodeKind::Heading)), "Head|[]");
  ASSERT_EQ(bad->problems.size(), 1u);
  EXPECT_EQ(bad->problems[0].column, 9u);
  EXPECT_EQ(bad->problems[0].length, 16u);
}

TEST(AttrsPlaceTest, InlinesParagraphsCells) {
  auto link = place("See [a](u){.md-button} after.\n");
  Node* l = find(link->root, NodeKind::Link);
  EXPECT_EQ(children(l), "a|[.md-button]");
  EXPECT_EQ(std::string(l->next->literal), " after.");
  // The list fills columns 11 to 22, so the text after it must start at 23.
  EXPECT_EQ(l->next->pos.start_column, 23u);

  auto img = place("![x](p.png){: width=640 align=left }\n");
  EXPECT_EQ(children(find(img->root, NodeKind::Image)), "x|[align=left width=640]");

  auto em = place("*x*{.center} y\n");
  Node* e = find(em->root, NodeKind::Emphasis);
  // On emphasis the list is removed from the text and reported, but not attached.
  EXPECT_EQ(children(e), "x");
  EXPECT_EQ(std::string(e->next->literal), " y");
  ASSERT_EQ(em->problems.size(), 1u);
  EXPECT_EQ(em->problems[0].message,
            "attribute list drops .center: attributes on table cells, emphasis and code spans are "
            "not kept");
  EXPECT_EQ(em->problems[0].column, 4u);
  EXPECT_EQ(em->problems[0].length, 9u);

  // A list alone on the last line goes to the paragraph, and the line break before it goes too. A
  // paragraph that is nothing but a list keeps it as text.
  auto para = place("First line\n  {: .center #top }\n");
  EXPECT_EQ(children(find(para->root, NodeKind::Paragraph)), "First line|[.center #top]");
  auto alone = place("{: .center }\n");
  EXPECT_EQ(children(find(alone->root, NodeKind::Paragraph)), "{: .center }");

  auto cell = place("| a |\n|---|\n| b {.center} |\n");
  // The first row found is the header, so its next sibling is the body row with the list.
  Node* c = find(cell->root, NodeKind::TableRow)->next->first;
  EXPECT_EQ(children(c), "b");
  EXPECT_EQ(cell->problems.size(), 1u);

  auto escaped = place("[a](u)\\{.center}\n");
  EXPECT_EQ(children(find(escaped->root, NodeKind::Link)), "a");
}

}  // namespace
}  // namespace quarnel::structure::attrs
