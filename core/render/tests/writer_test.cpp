/*
 * Builds small document trees, writes them with the preview hooks and compares the HTML. Most
 * trees are made node by node in an Arena, which must outlive them; the heading and table tests
 * parse text instead, because they need real source positions. Nearly all go through write, which
 * collects what markdown::write_html emits. Two tests go below it, calling the formatter and
 * open_cell on a Context of their own, which they flush before reading the collected text.
 */
#include "quarnel/render/writer.hpp"

#include <gtest/gtest.h>

#include "quarnel/admonitions/admonitions.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/structure/attrs.hpp"

namespace quarnel::render::writer {
namespace {

using markdown::Arena;
using markdown::Node;
using markdown::NodeKind;

// Returns the HTML of the tree under root, overriding only the source position option of
// parse::options. The default ids is a temporary that lives until the end of the calling
// expression, long enough for hooks that refer to it. A failed write is reported with EXPECT, so
// the text collected up to then is still returned and shows in the caller's comparison.
std::string write(Node* root, const HeadingIds& ids = {}, bool sourcepos = true) {
  markdown::Options o = parse::options();
  o.sourcepos = sourcepos;
  std::string out;
  // The HTML arrives in pieces, so the sink appends each one instead of assigning it.
  auto r = markdown::write_html(root, o, preview_hooks(ids), [&](std::string_view s) {
    out.append(s);
    return true;
  });
  EXPECT_TRUE(r.has_value());
  return out;
}

// Links the new node after the parent's existing children, so the order of calls is the order in
// the document. It returns the new node, which lets calls nest: the inner add makes a paragraph
// and the outer one puts text into it. The default position is printed as 1:1-1:5, start line and
// column, then end line and column.
Node* add(Arena& arena, Node* parent, NodeKind kind, std::string_view literal = {},
          markdown::SourcePos pos = {1, 1, 1, 5}) {
  Node* n = arena.make(kind, pos);
  n->literal = arena.intern(literal);
  markdown::append_child(parent, n);
  return n;
}

// The code goes into the node's literal and the language into code.info. Its position, printed as
// 2:1-4:3, differs from the default of add, so expected output shows which element a position came
// from.
Node* code_block(Arena& arena, Node* parent, std::string_view info, std::string_view code) {
  Node* n = add(arena, parent, NodeKind::CodeBlock, code, {2, 1, 4, 3});
  n->code.info = arena.intern(info);
  n->code.fenced = true;
  return n;
}

// A title is written as a span inside the pre and before the code element. An empty info string
// gives no lang attribute at all, with a title or without.
TEST(PreviewWriter, CodeBlocks) {
  struct Case {
    std::string info;
    // No value means that no title pair is set on the node, which is a different case from a title
    // that is empty.
    std::optional<std::string> title;
    std::string want;
  } cases[] = {
      {"python", "Run me",
       "<pre data-sourcepos=\"2:1-4:3\" lang=\"python\"><span class=\"qnv-code-title\">Run me</span>"
       "<code>a &lt; b\n</code></pre>\n"},
      {"", "Only title",
       "<pre data-sourcepos=\"2:1-4:3\"><span class=\"qnv-code-title\">Only title</span><code>a &lt; b\n</code></pre>\n"},
      // Without a title the parser's block, its pre attributes in name order.
      {"rust", std::nullopt,
       "<pre data-sourcepos=\"2:1-4:3\" lang=\"rust\"><code>a &lt; b\n</code></pre>\n"},
  };
  for (const Case& c : cases) {
    Arena arena;
    Node* root = arena.make(NodeKind::Document);
    Node* code = code_block(arena, root, c.info, "a < b\n");
    // The title is a pair attached to the node, separate from the info string, and has to be set
    // before the tree is written.
    if (c.title) markdown::set_pair(arena, code, structure::attrs::kTitleKey, *c.title);
    EXPECT_EQ(write(root), c.want) << c.info;
  }
}

// The walk asks the formatter only about the kinds it names: every other kind is left to the
// standard HTML, entering and leaving.
TEST(PreviewWriter, KindsNotNamedAreStandard) {
  // Relies on the kinds being numbered without gaps from 0 and on Math being the highest. A kind
  // added after Math would not be visited until this bound is moved.
  for (unsigned k = 0; k <= static_cast<unsigned>(NodeKind::Math); ++k) {
    const auto kind = static_cast<NodeKind>(k);
    // kKinds is a mask with one bit for each kind the formatter handles. A nonzero result means
    // that this kind is named, so it is skipped here.
    if (preview_html::Writer::kKinds & markdown::kind_bit(kind)) continue;
    Arena arena;
    Node* root = arena.make(NodeKind::Document);
    Node* n = add(arena, root, kind, "x");
    std::string out;
    const markdown::Options o = parse::options();
    {
      // The context writes into out, so out is declared outside this block and outlives it.
      markdown::Context cx(o, [&](std::string_view s) {
        out.append(s);
        return true;
      });
      for (bool entering : {true, false}) {
        auto r = preview_html::Writer::formatter(cx, n, entering);
        // ASSERT leaves the test at once, because the next line reads the value of r and there is
        // none after a failure.
        ASSERT_TRUE(r.has_value()) << k;
        EXPECT_EQ(*r, markdown::Handling::Standard) << k;
      }
      // Passes on text the context may still hold. Without it, output wrongly written by the
      // formatter could go unseen by the check for an empty string.
      cx.flush();
    }
    EXPECT_EQ(out, "") << k;
  }
}

// The same tree is written twice: first with the code alone, then with a list added behind it.
// Only a list that follows another child of the container becomes qnv-notes.
TEST(PreviewWriter, AnnotatedContainer) {
  Arena arena;
  Node* root = arena.make(NodeKind::Document);
  Node* box = add(arena, root, NodeKind::NamedContainer, "qnv-annotated");
  code_block(arena, box, "c", "x\n");
  EXPECT_EQ(
      write(root),
      "<qnv-annotated data-sourcepos=\"1:1-1:5\">\n<pre data-sourcepos=\"2:1-4:3\" lang=\"c\"><code>x\n"
      "</code></pre>\n</qnv-annotated>\n");
  Node* notes = add(arena, box, NodeKind::List);
  notes->list.type = markdown::ListType::Ordered;
  notes->list.start = 1;
  // In a tight list the paragraph gets no p element, so the note's text stands directly inside its
  // li.
  notes->list.tight = true;
  Node* item = add(arena, notes, NodeKind::Item);
  add(arena, add(arena, item, NodeKind::Paragraph), NodeKind::Text, "note");
  std::string html = write(root);
  EXPECT_NE(
      html.find(
          "<qnv-notes data-sourcepos=\"1:1-1:5\">\n<li data-sourcepos=\"1:1-1:5\">note</li>\n</qnv-notes>"),
      std::string::npos)
      << html;
  // Under a list item a note is held in an element of its own, which the HTML parser does
  // not read as closing that item.
  {
    Arena a;
    Node* doc = a.make(NodeKind::Document);
    Node* outer = add(a, doc, NodeKind::List);
    outer->list.tight = false;
    // The inner call makes the list item and the outer one puts the container into it. That
    // enclosing item is what changes the notes from li to qnv-note.
    Node* held = add(a, add(a, outer, NodeKind::Item), NodeKind::NamedContainer, "qnv-annotated");
    code_block(a, held, "c", "x\n");
    Node* list = add(a, held, NodeKind::List);
    list->list.type = markdown::ListType::Ordered;
    list->list.start = 1;
    list->list.tight = true;
    add(a, add(a, add(a, list, NodeKind::Item), NodeKind::Paragraph), NodeKind::Text, "note");
    const std::string inside = write(doc);
    EXPECT_NE(inside.find("<qnv-notes data-sourcepos=\"1:1-1:5\">\n<qnv-note "
                          "data-sourcepos=\"1:1-1:5\">note</qnv-note>\n</qnv-notes>"),
              std::string::npos)
        << inside;
  }
  // A list that is the container's first child stays an ordinary list.
  Arena other;
  Node* r2 = other.make(NodeKind::Document);
  Node* box2 = add(other, r2, NodeKind::NamedContainer, "qnv-annotated");
  Node* l2 = add(other, box2, NodeKind::List);
  l2->list.tight = true;
  // The list's type is left as the arena made it, which is written as a bullet list. Had the list
  // been taken for notes, the output would hold qnv-notes and no "<ul".
  EXPECT_NE(write(r2).find("<ul"), std::string::npos);
}

// A tab's first paragraph is used twice, as the data-title attribute and as the label element,
// with & escaped in both. The word "selected" after the container's name becomes data-selected.
// The second paragraph is ordinary content.
TEST(PreviewWriter, TabsAndContainers) {
  Arena arena;
  Node* root = arena.make(NodeKind::Document);
  Node* group = add(arena, root, NodeKind::NamedContainer, "qnv-tabs");
  Node* tab = add(arena, group, NodeKind::NamedContainer, "qnv-tab selected");
  add(arena, add(arena, tab, NodeKind::Paragraph), NodeKind::Text, "A & B");
  add(arena, add(arena, tab, NodeKind::Paragraph), NodeKind::Text, "body");
  EXPECT_EQ(write(root),
            "<qnv-tabs data-sourcepos=\"1:1-1:5\">\n"
            "<qnv-tab data-sourcepos=\"1:1-1:5\" data-title=\"A &amp; B\" data-selected=\"\">\n"
            "<qnv-tab-label data-sourcepos=\"1:1-1:5\">A &amp; B</qnv-tab-label>\n"
            "<p data-sourcepos=\"1:1-1:5\">body</p>\n"
            "</qnv-tab>\n</qnv-tabs>\n");

  // The words after the name choose the element too: "qnv-md" alone, with "grid" and with "grid
  // cards" give three different ones. A name the writer does not know falls back to div.
  struct Case {
    std::string_view name, element;
  } cases[] = {{"qnv-md", "qnv-md"},
               {"qnv-md grid", "qnv-grid"},
               {"qnv-md grid cards", "qnv-cards"},
               {"qnv-tab", "qnv-tab"},
               {"something else", "div"}};
  for (const Case& c : cases) {
    Arena a;
    Node* r = a.make(NodeKind::Document);
    add(a, r, NodeKind::NamedContainer, c.name);
    std::string html = write(r);
    // The start is compared without its closing bracket because attributes follow the name.
    // "<qnv-tab" would therefore also match "<qnv-tabs", and the check of the full closing tag
    // below settles the exact name.
    EXPECT_TRUE(html.starts_with("<" + std::string(c.element))) << c.name << ": " << html;
    EXPECT_NE(html.find("</" + std::string(c.element) + ">\n"), std::string::npos) << html;
  }
}

// The State decides the element: Closed and Open give qnv-details, and Open adds data-open.
// NotCollapsible gives the same div start as an alert with no flags set.
TEST(PreviewWriter, AlertFlags) {
  using admonitions::Flags;
  using admonitions::State;
  struct Case {
    std::optional<Flags> flags;
    bool own_title;
    std::string want_start;
  } cases[] = {
      {Flags{false, State::Closed}, false,
       "<qnv-details class=\"markdown-alert markdown-alert-warning\" data-sourcepos=\"1:1-1:5\">\n"
       "<qnv-summary class=\"markdown-alert-title\">Warning</qnv-summary>\n"},
      {Flags{true, State::Open}, true,
       "<qnv-details class=\"markdown-alert markdown-alert-warning\" data-sourcepos=\"1:1-1:5\" data-open>\n"
       "<qnv-summary class=\"markdown-alert-title\">Mind &lt;this&gt;</qnv-summary>\n"},
      {Flags{true, State::NotCollapsible}, false,
       "<div class=\"markdown-alert markdown-alert-warning\""},
      {std::nullopt, false, "<div class=\"markdown-alert markdown-alert-warning\""},
  };
  for (const Case& c : cases) {
    Arena arena;
    Node* root = arena.make(NodeKind::Document);
    Node* alert = add(arena, root, NodeKind::Alert);
    alert->alert.type = markdown::AlertType::Warning;
    alert->alert.has_title = c.own_title;
    // Set in every case, even where has_title is false. The first case still expects "Warning",
    // which proves that has_title decides and not the presence of a string.
    alert->alert.title = "Mind <this>";
    add(arena, add(arena, alert, NodeKind::Paragraph), NodeKind::Text, "text");
    if (c.flags) admonitions::set_flags(arena, alert, *c.flags);
    std::string html = write(root);
    EXPECT_TRUE(html.starts_with(c.want_start)) << html;
    EXPECT_NE(html.find("<p data-sourcepos=\"1:1-1:5\">text</p>"), std::string::npos) << html;
  }
}

// Only the first word of the info string becomes the language: "py linenums=1" gives lang="py" and
// the rest is not written. The title is escaped like other text.
TEST(PreviewWriter, CodeTitles) {
  Arena arena;
  Node* root = arena.make(NodeKind::Document);
  Node* code = add(arena, root, NodeKind::CodeBlock, "a < b\n");
  code->code.info = "py linenums=1";
  code->code.fenced = true;
  markdown::set_pair(arena, code, structure::attrs::kTitleKey, "Run <me>");
  EXPECT_EQ(
      write(root),
      "<pre data-sourcepos=\"1:1-1:5\" lang=\"py\"><span class=\"qnv-code-title\">Run &lt;me&gt;"
      "</span><code>a &lt; b\n</code></pre>\n");
}

// A list with one item whose paragraph has an attribute list.
std::string item_with_attrs(bool tight, const structure::attrs::Attrs& list) {
  Arena arena;
  Node* root = arena.make(NodeKind::Document);
  Node* l = add(arena, root, NodeKind::List);
  l->list.tight = tight;
  Node* item = add(arena, l, NodeKind::Item);
  Node* p = add(arena, item, NodeKind::Paragraph);
  add(arena, p, NodeKind::Text, "text");
  structure::attrs::attach(arena, p, list, {1, 1, 1, 5});
  return write(root);
}

// A tight item has no p element to carry its paragraph's attributes, so they move to the li. In a
// loose list they stay on the p. Either way they follow data-sourcepos, class before id.
TEST(PreviewWriter, AttributeLists) {
  structure::attrs::Attrs centred;
  centred.classes = {"center"};
  centred.id = "x";
  EXPECT_EQ(
      item_with_attrs(true, centred),
      "<ul data-sourcepos=\"1:1-1:5\">\n<li data-sourcepos=\"1:1-1:5\" class=\"center\" id=\"x\">text</li>\n</ul>\n");
  EXPECT_EQ(item_with_attrs(false, centred),
            "<ul data-sourcepos=\"1:1-1:5\">\n<li data-sourcepos=\"1:1-1:5\">\n"
            "<p data-sourcepos=\"1:1-1:5\" class=\"center\" id=\"x\">text</p>\n</li>\n</ul>\n");
  // An empty list leaves the standard elements.
  EXPECT_EQ(item_with_attrs(true, {}),
            "<ul data-sourcepos=\"1:1-1:5\">\n<li data-sourcepos=\"1:1-1:5\">text</li>\n</ul>\n");

  // Links and images take their rules with any list, an empty one too.
  Arena arena;
  Node* root = arena.make(NodeKind::Document);
  Node* p = add(arena, root, NodeKind::Paragraph);
  Node* link = add(arena, p, NodeKind::Link);
  // The space in the address is written as %20, and "T" becomes the title attribute. The image
  // below has an empty title and gets no such attribute.
  link->link = markdown::LinkData::of("a b.md", "T");
  add(arena, link, NodeKind::Text, "go");
  structure::attrs::attach(arena, link, {}, {1, 1, 1, 5});
  Node* img = add(arena, p, NodeKind::Image);
  img->link = markdown::LinkData::of("i.png", "");
  // An image's child text becomes its alt attribute, not content of an element.
  add(arena, img, NodeKind::Text, "alt");
  structure::attrs::Attrs sized;
  sized.width = "100";
  structure::attrs::attach(arena, img, sized, {1, 1, 1, 5});
  EXPECT_EQ(
      write(root),
      "<p data-sourcepos=\"1:1-1:5\"><a data-sourcepos=\"1:1-1:5\" href=\"a%20b.md\" title=\"T\">go</a>"
      "<img data-sourcepos=\"1:1-1:5\" src=\"i.png\" alt=\"alt\" width=\"100\" /></p>\n");
}

// Ids and classes are keyed by the line and column where a heading starts, here 1 and 1. The id is
// written before data-sourcepos and the class after it.
TEST(PreviewWriter, Headings) {
  Arena arena;
  Node* root = parse::parse_as(arena, "# One\n\ntext\n", util::format::Format::Markdown, {});
  HeadingIds ids;
  ids.ids[{1, 1}] = "one";
  ids.classes[{1, 1}] = "big wide";
  EXPECT_EQ(write(root, ids),
            "<h1 id=\"one\" data-sourcepos=\"1:1-1:5\" class=\"big wide\">One</h1>\n"
            "<p data-sourcepos=\"3:1-3:4\">text</p>\n");
  // Without source positions: neither id nor class.
  EXPECT_EQ(write(root, ids, false), "<h1>One</h1>\n<p>text</p>\n");
}

// Headings of a page looked up in their order, some without an id or classes, one in a
// footnote (written after the page's last) and a map holding positions no heading has: each
// gets the id and classes a lookup of its own position finds.
TEST(PreviewWriter, HeadingsInAnyOrderFindTheirOwnIds) {
  std::string text = "# Top\n\nSee[^n].\n\n[^n]:\n    ## Note\n\n";
  for (int i = 0; i < 12; ++i) text += "## H" + std::to_string(i) + "\n\npara\n\n";
  Arena arena;
  Node* root = parse::parse_as(arena, text, util::format::Format::Markdown, {});
  HeadingIds ids;
  std::vector<Position> starts;
  // Walks the tree in preorder, which puts the footnote's heading at index 1 and H0 at index 2.
  // The expected count of 14 is the top heading, the note and the twelve from the loop.
  for (Node* n = root; n; n = markdown::next_preorder(root, n))
    if (n->kind == NodeKind::Heading) starts.push_back({n->pos.start_line, n->pos.start_column});
  ASSERT_EQ(starts.size(), 14u);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    // The two remainders mix the cases: index 1 gets h1 and c1, index 2 (H0) gets neither, and
    // index 5 (H3) gets only the class c5.
    if (i % 3 != 2) ids.ids[starts[i]] = "h" + std::to_string(i);
    if (i % 4 == 1) ids.classes[starts[i]] = "c" + std::to_string(i);
    // Shares the heading's line but has column 0, where no heading starts. A lookup that compared
    // lines alone would write "none" as an id.
    ids.ids[{starts[i].first, 0}] = "none";
  }
  ids.classes[{1000, 1}] = "none";
  // The reference output: the heading hook is replaced by one that calls ids directly for each
  // position. The lambda holds ids by reference, so ids must stay alive and unchanged until both
  // writes are done.
  markdown::Hooks looked_up = preview_hooks(ids);
  looked_up.heading = [&ids](markdown::Context& cx, int level, const markdown::SourcePos* pos,
                             bool opening) { ids(cx, level, pos, opening); };
  std::string expected;
  ASSERT_TRUE(markdown::write_html(root, parse::options(), looked_up, [&](std::string_view s) {
                expected.append(s);
                return true;
              }).has_value());
  // The footnote's heading, second in the tree, is written last.
  EXPECT_GT(expected.find("<h2 id=\"h1\" data-sourcepos=\"6:5-6:11\" class=\"c1\">Note</h2>"),
            expected.find(">H11</h2>"));
  EXPECT_EQ(write(root, ids), expected);
}

// The delimiter row sets the alignment: ":-" is left, "-:" is right and "--" writes no align
// attribute. A cell's position includes the spaces around its text, so the first cell runs from
// column 2 to 4 and the second from 6 to 8.
TEST(PreviewWriter, OpenCell) {
  Arena arena;
  Node* root = parse::parse_as(arena, "| a | b | c |\n|:-|-:|--|\n| 1 | 2 | 3 | 4 |\n",
                               util::format::Format::Markdown, {});
  Node* table = root->first;
  // The lines below follow pointers into the table, so the test stops here if the text was parsed
  // as something else.
  ASSERT_EQ(table->kind, NodeKind::Table);
  Node* header_cell = table->first->first;
  Node* body_row = table->first->next;
  struct Case {
    Node* cell;
    // The first member is written as data-qnv-value. The second adds data-qnv-symbol when it is
    // true.
    structure::tables::CellValue value;
    std::string want;
  } cases[] = {
      {header_cell,
       {"yes", false},
       "<th data-sourcepos=\"1:2-1:4\" align=\"left\" data-qnv-value=\"yes\">"},
      {body_row->first->next,
       {"no", true},
       "<td data-sourcepos=\"3:6-3:8\" align=\"right\" data-qnv-value=\"no\" data-qnv-symbol>"},
      {body_row->first->next->next,
       {"unknown", false},
       "<td data-sourcepos=\"3:10-3:12\" data-qnv-value=\"unknown\">"},
  };
  for (const Case& c : cases) {
    std::string out;
    markdown::Options o = parse::options();
    markdown::Context cx(o, [&](std::string_view s) {
      out.append(s);
      return true;
    });
    // Writes the opening tag only, so the expected text has neither the cell's content nor a
    // closing tag. The choice of th or td follows from the row the cell is in, which is why the
    // cells come from a parsed table.
    preview_html::open_cell(cx, c.cell, c.value);
    cx.flush();
    EXPECT_EQ(out, c.want);
  }
}

}  // namespace
}  // namespace quarnel::render::writer
