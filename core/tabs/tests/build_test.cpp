/*
 * Runs small documents through the line pass, the parser and the tree pass, then compares the
 * resulting tree with a one-line outline, and its positions and problems with exact values. The
 * cases cover groups that build, groups that fall back to text because other markup swallowed a
 * header, and paragraphs that must be split where a tab ends. The last tests also check the naming
 * of tab nodes and the escaping of tags typed by the author.
 */
#include "quarnel/tabs/tabs.hpp"

#include <gtest/gtest.h>

#include "quarnel/markdown/tree_text.hpp"

namespace quarnel::tabs {
namespace {

using markdown::Node;
using markdown::NodeKind;
using markdown::SourcePos;

// The parser settings of a render.
markdown::Options render_options() {
  markdown::Options o;
  o.strikethrough = o.tables = o.autolinks = o.task_lists = o.footnotes = o.alerts = true;
  o.math_dollars = o.math_code = true;
  o.front_matter_delimiter = "---";
  o.sourcepos = o.github_pre_lang = true;
  return o;
}

// Line pass, parse and tree pass, as the road runs them.
struct Built {
  markdown::Arena arena;
  std::string text;
  Scan scan;
  std::vector<structure::dialect::Problem> problems;
  Node* root = nullptr;

  explicit Built(std::string_view input) {
    std::vector<std::string_view> lines;
    // Each view keeps its newline, and a last line without one still becomes a line, so joining
    // the views gives back the input.
    for (std::string_view rest = input; !rest.empty();) {
      std::size_t nl = rest.find('\n');
      std::size_t n = nl == std::string_view::npos ? rest.size() : nl + 1;
      lines.push_back(rest.substr(0, n));
      rest.remove_prefix(n);
    }
    // The line pass must come first: it writes the markers into the text to be parsed and fills
    // `scan.groups`, which `build` needs to match those markers to their headers.
    for (const std::string& l : rewrite_lines(lines, 1, 1, 0, scan)) text += l;
    root = markdown::parse(arena, text, render_options());
    build(arena, root, scan.groups, problems, render_options());
  }
};

std::vector<Node*> children(const Node* n) {
  std::vector<Node*> out;
  for (Node* c = n->first; c; c = c->next) out.push_back(c);
  return out;
}

// A compact outline of a subtree: kinds (named containers by name), texts in quotes.
std::string shape(const Node* n) {
  // Leaf kinds return at once with their literal. The others add their children in parentheses,
  // separated by spaces, or nothing when they have none, so an empty label reads `p`. Kinds
  // without a case, such as inline HTML, show as `?`.
  std::string s;
  switch (n->kind) {
    case NodeKind::Document:
      s = "doc";
      break;
    case NodeKind::NamedContainer:
      s = std::string(n->literal.view());
      break;
    case NodeKind::Paragraph:
      s = "p";
      break;
    case NodeKind::Text:
      return "'" + std::string(n->literal.view()) + "'";
    case NodeKind::Code:
      return "`" + std::string(n->literal.view()) + "`";
    case NodeKind::SoftBreak:
      return "~";
    case NodeKind::HtmlBlock:
      return "html'" + std::string(n->literal.view()) + "'";
    case NodeKind::CodeBlock:
      return "code'" + std::string(n->literal.view()) + "'";
    case NodeKind::Emphasis:
      s = "em";
      break;
    case NodeKind::Heading:
      s = "h";
      break;
    case NodeKind::List:
      s = "list";
      break;
    case NodeKind::Item:
      s = "li";
      break;
    case NodeKind::BlockQuote:
      s = "quote";
      break;
    default:
      s = "?";
      break;
  }
  if (!n->first) return s;
  s += "(";
  for (const Node* c = n->first; c; c = c->next) {
    if (c != n->first) s += " ";
    s += shape(c);
  }
  return s + ")";
}

// Start line, start column, end line, end column, counted from 1 with both ends included: the
// title in `=== "One"` is 1, 6, 1, 8.
SourcePos pos(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return {a, b, c, d};
}

TEST(TabTree, TwoTabsTheSecondSelected) {
  Built b("=== \"One\"\n    first\n\n===+ \"Two\"\n    second\n\nafter\n");
  EXPECT_TRUE(b.problems.empty());
  EXPECT_EQ(
      shape(b.root),
      "doc(qnv-tabs(qnv-tab(p('One') p('first')) qnv-tab selected(p('Two') p('second'))) p('after'))");
  Node* group = b.root->first;
  EXPECT_EQ(kind(group), Kind::TabGroup);
  EXPECT_EQ(kind(group->first), Kind::Tab);
  EXPECT_EQ(kind(group->last), Kind::SelectedTab);
  EXPECT_EQ(group->pos, pos(1, 1, 5, 6));
  EXPECT_EQ(group->first->pos, pos(1, 1, 2, 5));
  EXPECT_EQ(group->last->pos, pos(4, 1, 5, 6));
  EXPECT_EQ(group->first->first->pos, pos(1, 6, 1, 8)) << "the label spans the title";
  EXPECT_EQ(group->first->first->first->pos, pos(1, 6, 1, 8));
}

TEST(TabTree, LabelsKeepInlineMarkup) {
  Built b("=== \"*em* and `code`\"\n    x\n");
  Node* label = b.root->first->first->first;
  EXPECT_EQ(shape(label), "p(em('em') ' and ' `code`)");
  std::vector<Node*> inl = children(label);
  EXPECT_EQ(inl[0]->pos, pos(1, 6, 1, 9)) << "columns point into the header line";
  EXPECT_EQ(inl[0]->first->pos, pos(1, 7, 1, 8));
  EXPECT_EQ(inl[2]->pos.start_line, 1u);
  // The title starts at column 6, and nine characters, `*em* and ` with its last space, stand
  // before the code span: 6 + 9 = 15, the column of its opening backtick.
  EXPECT_EQ(inl[2]->pos.start_column, 15u);
}

// A title that would parse as a block of its own, such as a heading or a list item, stays literal
// text in a paragraph, so the first child of a tab is a label paragraph in these cases too.
TEST(TabTree, LabelsThatAreNoParagraph) {
  struct Case {
    std::string_view text;
    std::string_view label;
  } cases[] = {
      {"=== \"# Heading\"\n    x\n", "p('# Heading')"},
      {"=== \"- item\"\n    x\n", "p('- item')"},
      {"=== \"\"\n    x\n", "p"},
  };
  for (const Case& c : cases) {
    Built b(c.text);
    EXPECT_EQ(shape(b.root->first->first->first), c.label) << c.text;
    EXPECT_TRUE(b.problems.empty());
  }
  Built empty("=== \"\"\n    x\n");
  // An empty title has no characters to span; its position is the one column after the opening
  // quote, where the closing quote stands.
  EXPECT_EQ(empty.root->first->first->first->pos, pos(1, 6, 1, 6));
}

// A header directly followed by another has no content, yet its tab is built and the group stays
// whole. The problem has length 3, so it covers the equals signs and not the title.
TEST(TabTree, EmptyTab) {
  Built b("=== \"Empty\"\n=== \"Full\"\n    x\n");
  EXPECT_EQ(shape(b.root), "doc(qnv-tabs(qnv-tab(p('Empty')) qnv-tab(p('Full') p('x'))))");
  ASSERT_EQ(b.problems.size(), 1u);
  EXPECT_EQ(b.problems[0],
            (structure::dialect::Problem{
                "tab \"Empty\" has no content; indent its content four spaces under the header",
                "empty-tab-group", 1, 1, 3}));
}

// The raw HTML block opened by `<div>` runs until a blank line, so the marker of the second header
// ends up inside it. The whole group is then given up: both headers return as their original text,
// while `b` stays without its indentation.
TEST(TabTree, HeaderSwallowedByRawHtml) {
  Built b("=== \"A\"\n    <div>\n=== \"B\"\n    b\n");
  ASSERT_EQ(b.problems.size(), 1u);
  EXPECT_EQ(
      b.problems[0],
      (structure::dialect::Problem{
          "content tabs starting with \"A\" could not be built (a header ended up inside other "
          "markup, such as a raw HTML block); shown as text",
          "malformed-tabs", 1, 1, 3}));
  EXPECT_EQ(shape(b.root), "doc(p('=== \"A\"') html'<div>\n=== \"B\"\nb\n')");
  // The header `=== "A"` is 7 characters long, but the marker that stood for it in the parsed text
  // has 14, and that is the position kept.
  EXPECT_EQ(b.root->first->pos, pos(1, 1, 1, 14)) << "the paragraph takes the marker's place";
}

TEST(TabTree, FirstHeaderSwallowed) {
  Built b("<div>\n=== \"A\"\n    a\n\n=== \"B\"\n    b\n");
  EXPECT_EQ(shape(b.root), "doc(html'<div>\n=== \"A\"\na\n' p('=== \"B\"') p('b'))");
  ASSERT_EQ(b.problems.size(), 1u);
  EXPECT_EQ(b.problems[0].code, "malformed-tabs");
  EXPECT_EQ(b.problems[0].line, 2u);
  EXPECT_EQ(b.problems[0].column, 1u);
}

// The line pass reads a tab's content on its own, so the open fence does not hide `=== "B"` from
// it. The parser sees one text, in which the fence runs to the end of the document and takes the
// second marker along.
TEST(TabTree, HeaderSwallowedByAnUnclosedFence) {
  Built b("=== \"A\"\n    ```\n    code\n=== \"B\"\n    b\n\ntail\n");
  EXPECT_EQ(shape(b.root), "doc(p('=== \"A\"') code'code\n=== \"B\"\nb\n\ntail\n')");
  ASSERT_EQ(b.problems.size(), 1u);
  EXPECT_EQ(b.problems[0].code, "malformed-tabs");
}

// Unlike a lost header, a lost end marker does not undo the group: the tab is built, with `after`
// inside its code block.
TEST(TabTree, GroupEndInsideAFenceShowsAsItsBlankLine) {
  Built b("=== \"A\"\n    ```\n    x\n\nafter\n");
  // The fence never closes, so it swallows the group end marker and what follows.
  EXPECT_EQ(shape(b.root), "doc(qnv-tabs(qnv-tab(p('A') code'x\n\nafter\n')))");
}

TEST(TabTree, LazyContinuationStaysOutside) {
  Built b("=== \"A\"\n    one\n    two\nlazy\nmore\n\nend\n");
  EXPECT_EQ(shape(b.root),
            "doc(qnv-tabs(qnv-tab(p('A') p('one' ~ 'two'))) p('lazy' ~ 'more') p('end'))");
  Node* tab = b.root->first->first;
  EXPECT_EQ(tab->last->pos, pos(2, 1, 3, 3));
  EXPECT_EQ(tab->pos.end_line, 3u);
  EXPECT_EQ(b.root->first->pos.end_line, 3u);
  EXPECT_EQ(b.root->first->next->pos, pos(4, 1, 5, 4));
}

// The same split has to reach through the list and its item, whose end lines both shrink to 2.
TEST(TabTree, LazyContinuationOfAListItem) {
  Built b("=== \"A\"\n    - item\nlazy\n");
  EXPECT_EQ(shape(b.root), "doc(qnv-tabs(qnv-tab(p('A') list(li(p('item'))))) p('lazy'))");
  Node* list = b.root->first->first->last;
  EXPECT_EQ(list->pos.end_line, 2u);
  EXPECT_EQ(list->first->pos.end_line, 2u);
}

TEST(TabTree, NestedGroupMovesAsOneNode) {
  Built b("=== \"Outer\"\n    === \"Inner\"\n        deep\n\n    more\n\n=== \"Second\"\n    s\n");
  EXPECT_TRUE(b.problems.empty());
  EXPECT_EQ(shape(b.root),
            "doc(qnv-tabs(qnv-tab(p('Outer') qnv-tabs(qnv-tab(p('Inner') p('deep'))) p('more')) "
            "qnv-tab(p('Second') p('s'))))");
  Node* inner = b.root->first->first->first->next;
  // Title columns do count the indentation: the line pass adds 4 for each level, so `Inner` starts
  // at 6 + 4 = 10 and ends at 14.
  EXPECT_EQ(inner->first->first->pos, pos(2, 10, 2, 14));
}

// Typed markers that stand as blocks of their own vanish from the tree and neither open nor close
// a group. The one inside the `<div>` is part of a larger HTML block and stays as text.
TEST(TabTree, MarkersTypedByTheAuthorAreDropped) {
  Built b(
      "<!--qnv-tab-->\n\n=== \"A\"\n    a\n\n<!--qnv-tabs-->\n\n<div>\n<!--qnv-tab-->\n</div>\n");
  EXPECT_EQ(shape(b.root),
            "doc(qnv-tabs(qnv-tab(p('A') p('a'))) html'<div>\n<!--qnv-tab-->\n</div>\n')");
}

// The name must match exactly: a second space, a further word or capitals give no kind, and
// neither does the right name on a node that is not a named container.
TEST(TabTree, Kinds) {
  markdown::Arena arena;
  struct Case {
    std::string_view name;
    std::optional<Kind> kind;
  } cases[] = {{"qnv-tabs", Kind::TabGroup},
               {"qnv-tab", Kind::Tab},
               {"qnv-tab selected", Kind::SelectedTab},
               {"qnv-tab selected x", {}},
               {"qnv-tab  selected", {}},
               {"qnv-tabs x", {}},
               {"QNV-TAB", {}},
               {"qnv-md", {}}};
  for (const Case& c : cases) {
    Node* n = arena.make(NodeKind::NamedContainer);
    n->literal = c.name;
    EXPECT_EQ(kind(n), c.kind) << c.name;
  }
  Node* p = arena.make(NodeKind::Paragraph);
  p->literal = "qnv-tab";
  EXPECT_EQ(kind(p), std::nullopt);
  EXPECT_EQ(kind(nullptr), std::nullopt);
}

TEST(TabTree, EscapesAuthorWrittenElements) {
  Built b(
      "<QNV-Tab data-x>\nhi\n</Qnv-tab>\n\ntext <qnv-key>x</qnv-key> and <qnvx> <!--qnv-tab-->\n");
  escape_raw_markers(b.arena, b.root);
  EXPECT_EQ(b.root->first->literal.view(), "&lt;QNV-Tab data-x>\nhi\n&lt;/Qnv-tab>\n");
  std::string inlines;
  for (Node* n = b.root->first->next->first; n; n = n->next)
    if (n->kind == NodeKind::HtmlInline) inlines += std::string(n->literal.view()) + "|";
  // `<qnvx>` lacks the hyphen of the prefix, and in the comment `!--` stands between the `<` and
  // the name, so both stay as they are. In the others only the `<` is replaced.
  EXPECT_EQ(inlines, "&lt;qnv-key>|&lt;/qnv-key>|<qnvx>|<!--qnv-tab-->|");
  // The road escapes only texts that write such a tag somewhere.
  for (std::string_view text : {"a <QNV-x", "</qnv-", "<<qnv-", "q</q <qnv-", "/qnv- </Qnv-"})
    EXPECT_TRUE(writes_raw_markers(text)) << text;
  // None of these has the full prefix directly after `<` or `</`. In `//qnv-` the search steps
  // back over one slash and finds another instead of a `<`.
  for (std::string_view text :
       {"", "<", "</", "<qnv", "</qnv", "<qnvx>", "< qnv-", "<!--qnv-tab-->", "qnv-", "q", "/qnv-",
        "//qnv-", "</ qnv-", "<\\qnv-"})
    EXPECT_FALSE(writes_raw_markers(text)) << text;
}

// Typed markers are dropped only where the document has a group; without one the tree stays as
// parsed, the inline marker showing as `?`.
TEST(TabTree, NothingWithoutGroups) {
  Built b("plain <!--qnv-tab-->\n\n<!--qnv-tab-->\n");
  EXPECT_EQ(shape(b.root), "doc(p('plain ' ?) html'<!--qnv-tab-->\n')");
}

}  // namespace
}  // namespace quarnel::tabs
