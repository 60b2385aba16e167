/*
 * Checks the step that turns Markdown or AsciiDoc text into a node tree, from cutting lines and
 * searching for markers to the repaired and capped result. Most tests build a text, parse it into
 * an arena and walk the tree in preorder, comparing kinds, depths, positions or plain text. The
 * nesting tests also build trees by hand and run the cap on them directly, since it changes a tree
 * in place. Nodes belong to the arena they were made in, so a test reads them only while that
 * arena lives.
 */
#include "quarnel/render/parse.hpp"

#include <gtest/gtest.h>

#include "quarnel/admonitions/admonitions.hpp"
#include "quarnel/markdown/html.hpp"
#include "quarnel/markdown/tree_text.hpp"

namespace quarnel::render::parse {
namespace {

using markdown::Arena;
using markdown::Node;
using markdown::NodeKind;

// The root itself is counted too, and a null root gives 0. Passing the root to each step keeps the
// walk inside that subtree.
std::size_t count(Node* root, NodeKind kind) {
  std::size_t n = 0;
  for (Node* x = root; x; x = markdown::next_preorder(root, x)) n += x->kind == kind;
  return n;
}

Node* parse_md(Arena& arena, std::string_view text, structure::dialect::Dialect d = {}) {
  return parse_as(arena, text, util::format::Format::Markdown, d);
}

TEST(SourceLines, Breaks) {
  using V = std::vector<std::string_view>;
  // CR LF is one break and a lone CR is another, so two breaks give three lines.
  EXPECT_EQ(source_lines("a\r\nb\rc"), (V{"a", "b", "c"}));
  // A final break opens no further line, but the empty line before it counts: two breaks here give
  // "a" and one empty line.
  EXPECT_EQ(source_lines("a\n\n"), (V{"a", ""}));
  EXPECT_EQ(source_lines("a\n"), (V{"a"}));
  EXPECT_EQ(source_lines(""), V{});
  EXPECT_EQ(source_lines("\r\n"), (V{""}));
  // Texts without a carriage return take a shorter road to the same lines.
  EXPECT_EQ(source_lines("\n"), (V{""}));
  EXPECT_EQ(source_lines("a\n\nb"), (V{"a", "", "b"}));
  EXPECT_EQ(source_lines("ab"), (V{"ab"}));
}

// The word is looked for sixteen bytes at a time: at every offset of a step, across its
// edges and in the last bytes, in any case, and not where a letter is missing.
TEST(MentionsMarkdown, AtEveryOffset) {
  EXPECT_FALSE(mentions_markdown(""));
  EXPECT_FALSE(mentions_markdown("markdow"));
  EXPECT_TRUE(mentions_markdown("markdown"));
  for (std::string_view word : {"markdown", "MarkDown", "MARKDOWN", "mmarkdown", "mamarkdown"}) {
    for (std::size_t before = 0; before <= 34; ++before) {
      for (std::size_t after : {0, 1, 7, 8, 15, 16, 17}) {
        const std::string text =
            std::string(before, 'x') + std::string(word) + std::string(after, 'y');
        EXPECT_TRUE(mentions_markdown(text)) << text;
        std::string cut = text;
        // Taking out the last letter leaves "markdow" followed by filler, so the same offset and
        // length must now fail.
        cut.erase(before + word.size() - 1, 1);
        EXPECT_FALSE(mentions_markdown(cut)) << cut;
      }
    }
  }
  struct Case {
    std::string_view text;
    bool holds;
  };
  // Near misses for a loose case fold: 0x01 shares its low five bits with "a" (0x61), and "@"
  // (0x40) stands just before "A" (0x41). Byte 0x57 is a plain "W", so that text holds the word.
  // The last text has a false start first, and the search must go on past it.
  for (const Case& c :
       {Case{"markdow n", false}, Case{"mark down", false}, Case{"m\x01rkdown", false},
        Case{"m@rkdown", false}, Case{"xxxxxxxxxxxxxxxxma", false}, Case{"markdo\x57n", true},
        Case{"Markdowm markdownx", true}})
    EXPECT_EQ(mentions_markdown(c.text), c.holds) << c.text;
}

TEST(DefinitionMarkers, CountsAndSwitch) {
  // A marker needs a blank or tab after it: the quoted ": " and the "~" with its tab count, ":x"
  // does not.
  EXPECT_EQ(definition_markers("> : x\n~\ty\n:x\n"), 2u);
  EXPECT_EQ(definition_markers("a\r\n: b\r\n"), 1u);
  // Only the first byte past blanks and ">" counts, once a line; a lone CR ends no line.
  EXPECT_EQ(definition_markers(": a : b ~ c\n \t>> ~ d: e\n"), 2u);
  // Nothing counts here: the CR leaves ": b" in the middle of a line, "x" comes first on the next,
  // and the last two markers are followed by a line end and by the end of the text.
  EXPECT_EQ(definition_markers("a\r: b\nx : y\n:\n~"), 0u);
  EXPECT_EQ(definition_markers(std::string(5000, ' ') + ": a\n" + std::string(5000, ':')), 1u);
  auto doc = [](int n) {
    std::string s = "Term\n";
    for (int i = 0; i < n; ++i) s += ": d\n";
    return s;
  };
  Arena arena;
  // Each ": d" line is one marker, so 2000 is the highest count that still gives description
  // lists; one more and the same text parses without them.
  EXPECT_GT(count(parse_md(arena, doc(2000)), NodeKind::DescriptionList), 0u);
  EXPECT_EQ(count(parse_md(arena, doc(2001)), NodeKind::DescriptionList), 0u);
}

TEST(Options, PreviewSettings) {
  markdown::Options o = options();
  EXPECT_TRUE(o.strikethrough && o.tables && o.autolinks && o.task_lists && o.footnotes &&
              o.alerts && o.math_dollars && o.math_code && o.sourcepos && o.github_pre_lang);
  // Description lists are off in the shared options because the parse decides on them for each
  // text, by its count of markers.
  EXPECT_FALSE(o.description_lists);
  EXPECT_EQ(o.front_matter_delimiter, "---");
}

// Finds the most nodes of a kind on any path from the root, counting the node itself. It climbs
// the parent links from every node, so it also relies on those links being right after nodes were
// unwrapped.
std::size_t depth_of(Node* root, NodeKind kind) {
  std::size_t best = 0;
  for (Node* x = root; x; x = markdown::next_preorder(root, x)) {
    std::size_t d = 0;
    for (Node* p = x; p; p = p->parent) d += p->kind == kind;
    best = std::max(best, d);
  }
  return best;
}

TEST(CapNesting, BlockQuotesAndText) {
  Arena arena;
  auto quotes = [](int n) { return std::string(static_cast<std::size_t>(n), '>') + " deep\n"; };
  EXPECT_EQ(depth_of(parse_md(arena, quotes(16)), NodeKind::BlockQuote), 16u);
  Node* root = parse_md(arena, quotes(17));
  // The seventeenth quote is unwrapped, not dropped: its content moves up into the sixteenth,
  // which is why the text is still found.
  EXPECT_EQ(depth_of(root, NodeKind::BlockQuote), 16u);
  EXPECT_EQ(quarnel::markdown::plain_text(root), "deep");
}

// Trees built by hand for kinds the parser does not make or nests too deep for a test text.
Node* chain(Arena& arena, Node* parent, NodeKind kind, int n, std::string_view name = {}) {
  // Each new node becomes the parent of the next, and the innermost is returned. With n of 0 the
  // given parent comes back unchanged, which the tables below use for "no quotes around".
  for (int i = 0; i < n; ++i) {
    Node* c = arena.make(kind, {1, 1, 1, 1});
    c->literal = name;
    markdown::append_child(parent, c);
    parent = c;
  }
  return parent;
}

TEST(CapNesting, InlinesAndContainerSteps) {
  Arena arena;
  Node* root = arena.make(NodeKind::Document);
  Node* p = chain(arena, root, NodeKind::Paragraph, 1);
  Node* inner = chain(arena, p, NodeKind::Emphasis, 33);
  Node* t = arena.make(NodeKind::Text);
  t->literal = "kept";
  markdown::append_child(inner, t);
  cap_nesting(root);
  EXPECT_EQ(depth_of(root, NodeKind::Emphasis), 32u);
  // The text must hang from the thirty-second emphasis, so its parent link was moved along with
  // it.
  EXPECT_EQ(t->parent->kind, NodeKind::Emphasis);

  // Steps add up against a cap of 16. Fifteen quotes and two tab groups make 17, so one group
  // goes; a description list takes two steps, so 15 + 2 is too deep while 14 + 2 just fits. Tabs
  // add none and stay even inside sixteen quotes.
  struct Case {
    const char* what;
    int outer;  // block quotes around
    NodeKind kind;
    std::string_view name;
    int n;
    std::size_t want;  // nodes of that kind left
  } cases[] = {
      {"tabs count nothing", 16, NodeKind::NamedContainer, "qnv-tab", 3, 3},
      {"a tab group counts one", 15, NodeKind::NamedContainer, "qnv-tabs", 2, 1},
      {"a Markdown container counts one", 15, NodeKind::NamedContainer, "qnv-md", 2, 1},
      {"a description list counts two", 15, NodeKind::DescriptionList, "", 1, 0},
      {"a description list at 14 stays", 14, NodeKind::DescriptionList, "", 1, 1},
  };
  for (const Case& c : cases) {
    Node* r = arena.make(NodeKind::Document);
    Node* at = chain(arena, r, NodeKind::BlockQuote, c.outer);
    Node* last = chain(arena, at, c.kind, c.n, c.name);
    // A description list keeps its text in a term inside an item, so both levels are added before
    // the text is attached.
    if (c.kind == NodeKind::DescriptionList) {
      last = chain(arena, last, NodeKind::DescriptionItem, 1);
      last = chain(arena, last, NodeKind::DescriptionTerm, 1);
    }
    Node* text = arena.make(NodeKind::Text);
    text->literal = "x";
    markdown::append_child(last, text);
    cap_nesting(r);
    EXPECT_EQ(count(r, c.kind), c.want) << c.what;
    EXPECT_EQ(quarnel::markdown::plain_text(r), "x") << c.what;
  }
}

// A node past the caps without children of its own (an empty emphasis or quote, the last
// of a chain) is checked as it is entered and left at once; one within them stays.
TEST(CapNesting, NodesWithoutChildrenPastTheCaps) {
  struct Case {
    const char* what;
    int outer;  // block quotes around
    NodeKind kind;
    int n;
    std::size_t want;  // nodes of that kind left
  } cases[] = {
      {"an empty emphasis at 33 goes", 1, NodeKind::Emphasis, 33, 32},
      {"an empty emphasis at 32 stays", 1, NodeKind::Emphasis, 32, 32},
      {"an empty quote at 17 goes", 0, NodeKind::BlockQuote, 17, 16},
      {"an empty quote at 16 stays", 0, NodeKind::BlockQuote, 16, 16},
      {"an empty item past 16 quotes goes", 16, NodeKind::Item, 1, 0},
  };
  for (const Case& c : cases) {
    Arena arena;
    Node* r = arena.make(NodeKind::Document);
    Node* at = chain(arena, r, NodeKind::BlockQuote, c.outer);
    // Emphasis is inline and needs a paragraph around it. The later text then goes into that same
    // paragraph, as the chain's next sibling.
    if (c.kind == NodeKind::Emphasis) at = chain(arena, at, NodeKind::Paragraph, 1);
    // The innermost node is left without a child on purpose, so its own entry is the only place
    // where the cap can catch it.
    chain(arena, at, c.kind, c.n);
    Node* text = arena.make(NodeKind::Text);
    text->literal = "after";
    // Text after the chain shows that the walk goes on to the next sibling once an empty node was
    // removed.
    markdown::append_child(at, text);
    cap_nesting(r);
    EXPECT_EQ(count(r, c.kind), c.want) << c.what;
    EXPECT_EQ(quarnel::markdown::plain_text(r), "after") << c.what;
  }
  Arena arena;
  Node* alone = arena.make(NodeKind::Document);
  cap_nesting(alone);
  EXPECT_EQ(alone->first, nullptr);
}

TEST(CapNesting, DescriptionListContentMovesBeforeIt) {
  Arena arena;
  Node* root =
      parse_md(arena, std::string(15, '>') + " Term\n" + std::string(15, '>') + " : Def\n");
  // Fifteen quotes plus the list's two levels pass 16: the terms and details' contents
  // take the list's place.
  EXPECT_EQ(count(root, NodeKind::DescriptionList), 0u);
  EXPECT_EQ(quarnel::markdown::plain_text(root), "TermDef");
}

std::string info_after(std::string_view fence_info, bool superfences = true) {
  Arena arena;
  structure::dialect::Dialect d;
  d.superfences = superfences;
  Node* root = parse_md(arena, "```" + std::string(fence_info) + "\ncode\n```\n", d);
  for (Node* n = root; n; n = markdown::next_preorder(root, n))
    if (n->kind == NodeKind::CodeBlock) {
      std::string info(n->code.info);
      if (auto title = markdown::pair_of(n, "title")) info += " | title " + std::string(*title);
      return info;
    }
  return "<none>";
}

TEST(CodeTitles, InfoStrings) {
  // A title is taken out only when a blank stands before it, its quotes close and it is not empty;
  // otherwise the info stays as written. So in the text with two titles the one glued to "x="
  // remains and "b" is taken. A mermaid block loses the title from its info but gets none stored.
  struct Case {
    std::string_view info;
    std::string want;
  } cases[] = {
      {"python title='Run me'", "python | title Run me"},
      {"python title=\"Run me\" linenums=\"1\"", "python linenums=\"1\" | title Run me"},
      {"mermaid title=\"Flow\"", "mermaid"},
      {"python title=\"\"", "python title=\"\""},
      {"pythontitle=\"x\"", "pythontitle=\"x\""},
      {"python title=\"open", "python title=\"open"},
      {"python x=title=\"a\" title='b'", "python x=title=\"a\" | title b"},
      {"hl_lines=\"1\" title=\"a\"", " | title a"},
      {"{.py title=\"a\" .other}", "py | title a"},
  };
  for (const Case& c : cases) EXPECT_EQ(info_after(c.info), c.want) << c.info;
  EXPECT_EQ(info_after("python title='Run me'", false), "python title='Run me'");
}

TEST(Pipeline, NulInCodeBecomesReplacementCharacter) {
  Arena arena;
  // The length is given because a string built from the bare literal would end at the NUL.
  Node* root = parse_md(arena, std::string("```\na\0b\n```\n", 12));
  std::string html = markdown::to_html(root, options());
  // These three bytes are U+FFFD in UTF-8. The literal is split since "b" is a hex digit and would
  // be read as part of the last escape.
  EXPECT_NE(html.find("a\xEF\xBF\xBD"
                      "b"),
            std::string::npos);
  EXPECT_EQ(html.find('\0'), std::string::npos);
}

TEST(Pipeline, DescriptionListEndsAtItsContent) {
  // Every line ending: the repair runs for texts whose markers follow a carriage return too.
  for (std::string_view end : {"\n", "\r\n", "\r"}) {
    Arena arena;
    std::string text;
    for (std::string_view line : {"Term", ": one", "", "  more", "", "After"})
      (text += line) += end;
    Node* root = parse_md(arena, text);
    Node* list = root->first;
    ASSERT_EQ(list->kind, NodeKind::DescriptionList) << text;
    Node* item = list->first;
    // The blank line between "one" and "more" makes the item loose.
    EXPECT_FALSE(item->description_tight()) << text;
    EXPECT_EQ(list->pos.end_line, 4u) << text;  // at "more", not at the blank line after it
    // Columns count from 1 and the end is inclusive: "  more" has six characters.
    EXPECT_EQ(list->pos.end_column, 6u) << text;
    EXPECT_EQ(list->pos.end_line, item->pos.end_line) << text;
    // The list, its item and the item's last child must all end on the same line, so trimming the
    // list alone would not do.
    EXPECT_EQ(item->pos.end_line, item->last->pos.end_line) << text;
  }
}

TEST(Pipeline, BoxesBecomeAlertsWithTheirFlags) {
  const std::string text = "??? tip \"T\"\r\n    a\r\n\r\n!!! note\n    ```\n    !!! x\n    ```\n";
  for (bool details : {true, false}) {
    SCOPED_TRACE(details);
    Arena arena;
    structure::dialect::Dialect d;
    d.details = details;
    Node* root = parse_md(arena, text, d);
    std::vector<Node*> alerts;
    for (Node* x = root; x; x = markdown::next_preorder(root, x))
      if (x->kind == NodeKind::Alert) alerts.push_back(x);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0]->alert.type, markdown::AlertType::Tip);
    EXPECT_EQ(alerts[1]->pos.start_line, 4u);
    // The box becomes a tip either way; only its fold state depends on the switch.
    EXPECT_EQ(admonitions::flags(alerts[0]),
              details ? std::optional(admonitions::Flags{false, admonitions::State::Closed})
                      : std::nullopt);
    EXPECT_EQ(alerts[0]->last->kind, NodeKind::Paragraph);
    EXPECT_EQ(admonitions::flags(alerts[1]), std::nullopt);
    ASSERT_EQ(alerts[1]->last->kind, NodeKind::CodeBlock);
    // The box marker inside the fence stays code, with the box's indent removed.
    EXPECT_EQ(alerts[1]->last->literal.view(), "!!! x\n");
  }
}

TEST(AsciiDocRoot, SpansTheText) {
  struct Case {
    std::string_view text;
    std::uint32_t end_line, end_column;
  } cases[] = {{"= Title\n\nText", 3, 4}, {"", 1, 0}, {"a\n", 1, 1}, {"a\n\n", 2, 0}};
  for (const Case& c : cases) {
    Arena arena;
    Node* root = parse_as(arena, c.text, util::format::Format::AsciiDoc, {});
    EXPECT_EQ(root->pos, (markdown::SourcePos{1, 1, c.end_line, c.end_column})) << c.text;
  }
}

TEST(Markers, ValueRules) {
  EXPECT_TRUE(markers::any("x"));
  EXPECT_TRUE(markers::empty(""));
  EXPECT_FALSE(markers::empty("x"));
}

}  // namespace
}  // namespace quarnel::render::parse
