// Building the tree from texts and from hand-made parse trees, and lowering it back.

#include <gtest/gtest.h>

#include "quarnel/admonitions/admonitions.hpp"
#include "quarnel/docbuild/build.hpp"
#include "quarnel/doc/lower.hpp"
#include "quarnel/markdown/node.hpp"
#include "quarnel/structure/attrs.hpp"
#include "quarnel/structure/outline.hpp"

namespace quarnel::doc {
namespace {

using markdown::Arena;
using markdown::Node;
using markdown::NodeKind;

// A test names only the extensions it needs; the others keep the defaults of the dialect.
Document md(std::string_view text, structure::dialect::Dialect d = {}) {
  return docbuild::from_source(text, util::format::Format::Markdown, std::nullopt, d);
}

// The alternative of a block or inline kind that holds a K: K itself, or its box.
template <class Kind, class K>
using Held = std::conditional_t<std::is_constructible_v<Kind, std::in_place_type_t<K>>, K, Box<K>>;

// Throws on a wrong kind instead of returning null, so the test fails with the index of the kind
// it found. The result refers into the block, which must outlive it.
template <class K>
const K& as(const Block& b) {
  const auto* k = std::get_if<Held<BlockKind, K>>(&b.kind);
  if (!k) throw std::runtime_error("block kind " + std::to_string(b.kind.index()));
  return payload(*k);
}

// The same access for inlines: callers name the plain type, and Held and payload deal with the box
// where the variant uses one.
template <class K>
const K& as(const Inline& in) {
  const auto* k = std::get_if<Held<InlineKind, K>>(&in.kind);
  if (!k) throw std::runtime_error("inline kind " + std::to_string(in.kind.index()));
  return payload(*k);
}

// Joins the Text inlines of this one level. Text inside emphasis or a link is left out, so "a *b*"
// gives "a ".
std::string text_of(const Inlines& inlines) {
  std::string out;
  for (const Inline& in : inlines)
    if (auto* t = std::get_if<inl::Text>(&in.kind)) out += t->text;
  return out;
}

Node* make(Arena& a, NodeKind kind, markdown::SourcePos pos = {}, std::string_view literal = {}) {
  Node* n = a.make(kind, pos);
  n->literal = a.intern(literal);
  return n;
}

// Returns the child, not the parent, so calls nest from the outside in: child(child(list, item),
// p) puts p into the item and the item into the list.
Node* child(Node* parent, Node* c) {
  markdown::append_child(parent, c);
  return c;
}

// The paragraph and its single Text node share one position, so a test can't tell from the
// position which of them a result was taken from.
Node* paragraph(Arena& a, std::string_view text, markdown::SourcePos pos = {}) {
  Node* p = make(a, NodeKind::Paragraph, pos);
  child(p, make(a, NodeKind::Text, pos, text));
  return p;
}

// Declared here because tests above its definition call it. The default argument belongs to this
// declaration and can't be repeated at the definition.
Document rebuilt(const Document& d, structure::dialect::Dialect dialect = {});

TEST(FromSourceTest, TitleIsTheFirstLevelOneHeading) {
  // The level-two heading before it is passed over, the second level-one heading is ignored, and
  // the emphasis marks are gone from the title.
  EXPECT_EQ(md("## Intro\n\n# The *Title*\n\n# Second\n").title, "The Title");
  EXPECT_EQ(md("## Intro\n\ntext\n").title, std::nullopt);
  EXPECT_EQ(md("").title, std::nullopt);
}

TEST(FromSourceTest, HeadingsCarryTheOutlineIds) {
  Document d = md("# Hello World\n\n# Hello World\n\n## Second {: #own }\n", {.attr_list = true});
  ASSERT_EQ(d.blocks.size(), 3u);
  EXPECT_EQ(as<block::Heading>(d.blocks[0]).id, "hello-world");
  // A repeated heading gets a numbered suffix to keep the ids distinct; the first one keeps the
  // plain form.
  EXPECT_EQ(as<block::Heading>(d.blocks[1]).id, "hello-world-1");
  EXPECT_EQ(as<block::Heading>(d.blocks[2]).level, 2);
  // An id written in the text is found in the attributes of the block.
  EXPECT_EQ(d.blocks[2].attrs->id, "own");
}

TEST(FromSourceTest, FootnotesMapKeepsTheLaterDefinition) {
  Document d = md("See[^a].\n\n[^a]: first\n\n[^a]: second\n");
  ASSERT_EQ(d.footnotes.count("a"), 1u);
  // The map holds one entry for a name, and the second definition has replaced the first.
  EXPECT_EQ(text_of(as<block::Paragraph>(d.footnotes["a"].at(0)).inlines), "second");
  int footnote_blocks = 0;
  for (const Block& b : d.blocks)
    footnote_blocks += std::holds_alternative<block::Footnote>(b.kind);
  // Both definitions remain as blocks, though the map keeps just one of them.
  EXPECT_EQ(footnote_blocks, 2);
  // Inline 0 is the text "See", so the reference is at index 1. Its number and its occurrence both
  // count from 1.
  const auto& ref = as<inl::FootnoteRef>(as<block::Paragraph>(d.blocks[0]).inlines.at(1));
  EXPECT_EQ(ref.name, "a");
  EXPECT_EQ(ref.number, 1u);
  EXPECT_EQ(ref.occurrence, 1u);
}

TEST(FromSourceTest, LinkTargets) {
  // An anchor needs a heading with that id: "#known" matches the heading above, while "#unknown"
  // becomes Other with an empty value.
  Document d =
      md("# Known\n\n[a](#known) [b](#unknown) [c](mailto:x@y.z) [d](HTTP://x.y) [e](https://x.y) "
         "[f](other.md) [g]()\n");
  const auto& inlines = as<block::Paragraph>(d.blocks.at(1)).inlines;
  std::vector<LinkTarget> targets;
  // The texts between the links are skipped, so the targets line up with the expected list one to
  // one.
  for (const Inline& in : inlines)
    if (auto* l = std::get_if<Box<inl::Link>>(&in.kind)) targets.push_back((*l)->target);
  using K = LinkTarget::Kind;
  std::vector<LinkTarget> expected = {{K::Anchor, "known"},
                                      {K::Other, ""},
                                      {K::External, "mailto:x@y.z"},
                                      {K::Other, ""},
                                      {K::External, "https://x.y"},
                                      {K::Other, ""},
                                      {K::Other, ""}};
  EXPECT_EQ(targets, expected);
}

TEST(FromSourceTest, BlockKindsFromMarkdown) {
  Document d =
      md("> quoted\n\n"                         // 0 quote
         "3. a\n4. b\n\n"                       // 1 list
         "- [ ] open\n- [X] done\n- plain\n\n"  // 2 task list
         "```py title=\"x\"\ncode\n```\n\n"     // 3 code
         "    indented\n\n"                     // 4 code
         "<div>raw</div>\n\n"                   // 5 html
         "---\n\n"                              // 6 rule
         "| a | b |\n|:-|-:|\n| 1 | 2 |\n\n"    // 7 table
         "> [!WARNING]\n> careful\n\n",         // 8 admonition
         {.superfences = true});
  // The checks below use fixed indexes, so a wrong count has to stop the test here.
  ASSERT_EQ(d.blocks.size(), 9u);
  EXPECT_EQ(text_of(as<block::Paragraph>(as<block::Quote>(d.blocks[0]).blocks.at(0)).inlines),
            "quoted");
  const auto& list = as<block::List>(d.blocks[1]);
  EXPECT_TRUE(list.ordered);
  EXPECT_TRUE(list.tight);
  EXPECT_EQ(list.start, 3u);
  const auto& tasks = as<block::List>(d.blocks[2]);
  ASSERT_EQ(tasks.items.size(), 3u);
  EXPECT_EQ(tasks.items[0].task, Task::Open);
  // A capital X marks a task as done, too. An item without a box gets None, which keeps it apart
  // from an open task.
  EXPECT_EQ(tasks.items[1].task, Task::Done);
  EXPECT_EQ(tasks.items[2].task, Task::None);
  const auto& code = as<block::Code>(d.blocks[3]);
  EXPECT_EQ(code.lang, "py");
  // The title is split off the info string, so info holds just "py" although the fence line goes
  // on after it.
  EXPECT_EQ(code.info, "py");
  EXPECT_EQ(code.title, "x");
  EXPECT_EQ(code.code, "code\n");
  EXPECT_TRUE(code.fenced);
  EXPECT_FALSE(code.diagram);
  EXPECT_FALSE(as<block::Code>(d.blocks[4]).fenced);
  EXPECT_EQ(as<block::Html>(d.blocks[5]).text, "<div>raw</div>\n");
  EXPECT_TRUE(std::holds_alternative<block::Rule>(d.blocks[6].kind));
  const auto& table = as<block::Table>(d.blocks[7]);
  EXPECT_EQ(table.alignments, (std::vector<Align>{Align::Left, Align::Right}));
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_TRUE(table.rows[0].header);
  EXPECT_FALSE(table.rows[1].header);
  EXPECT_EQ(text_of(table.rows[1].cells.at(1).inlines), "2");
  const auto& alert = as<block::Admonition>(d.blocks[8]);
  EXPECT_EQ(alert.alert, AlertType::Warning);
  // The title is filled in from the alert type, while given_title stays empty. That difference
  // tells a default title from a written one.
  EXPECT_EQ(alert.title, "Warning");
  EXPECT_EQ(alert.given_title, std::nullopt);
  EXPECT_EQ(alert.open, Open::NotCollapsible);
  // Lines and columns count from 1 and the end is inclusive: "> quoted" has 8 characters, so it
  // ends at column 8.
  EXPECT_EQ(d.blocks[0].pos, (Pos{1, 1, 1, 8}));
}

TEST(FromSourceTest, CollapsibleAdmonitionsAndDiagrams) {
  Document d = md("???+ tip \"Look here\"\n    inside\n\n```mermaid\ngraph TD; A-->B\n```\n",
                  {.details = true});
  ASSERT_EQ(d.blocks.size(), 2u);
  const auto& alert = as<block::Admonition>(d.blocks[0]);
  EXPECT_EQ(alert.alert, AlertType::Tip);
  EXPECT_EQ(alert.title, "Look here");
  EXPECT_EQ(alert.given_title, "Look here");
  // The plus sign after the question marks makes the block start open; without it a collapsible
  // block is Closed.
  EXPECT_EQ(alert.open, Open::Open);
  ASSERT_EQ(alert.blocks.size(), 1u) << "the marker gives no block";
  const auto& code = as<block::Code>(d.blocks[1]);
  ASSERT_TRUE(code.diagram);
  EXPECT_FALSE(code.diagram->chart);
}

TEST(FromSourceTest, ContentTabs) {
  Document d = md("=== \"One\"\n\n    first\n\n===+ \"Two\"\n\n    ```sh\n    ls\n    ```\n",
                  {.tabbed = true});
  // Neighbouring tab markers join into one Tabs block rather than giving one block each.
  ASSERT_EQ(d.blocks.size(), 1u);
  const auto& tabs = as<block::Tabs>(d.blocks[0]);
  ASSERT_EQ(tabs.tabs.size(), 2u);
  EXPECT_EQ(text_of(tabs.tabs[0].label), "One");
  ASSERT_EQ(tabs.tabs[0].blocks.size(), 1u);
  EXPECT_EQ(text_of(as<block::Paragraph>(tabs.tabs[0].blocks[0]).inlines), "first");
  EXPECT_FALSE(tabs.tabs[0].selected);
  EXPECT_EQ(text_of(tabs.tabs[1].label), "Two");
  // The plus sign in "===+" selects this tab. The first tab, written without it, stays unselected.
  EXPECT_TRUE(tabs.tabs[1].selected);
  ASSERT_EQ(tabs.tabs[1].blocks.size(), 1u);
  // The four spaces that place the fence inside the tab aren't part of the code.
  EXPECT_EQ(as<block::Code>(tabs.tabs[1].blocks[0]).code, "ls\n");
  EXPECT_EQ(rebuilt(d).blocks, d.blocks);
}

TEST(FromSourceTest, MarkdownInsideHtml) {
  Document d =
      md("<div class=\"grid cards\" markdown>\n\n- One\n- Two\n\n</div>\n", {.md_in_html = true});
  // The container is looked up by kind, not by index, so other blocks around it don't disturb the
  // test.
  const Block* container = nullptr;
  for (const Block& b : d.blocks)
    if (std::holds_alternative<block::Container>(b.kind)) container = &b;
  ASSERT_TRUE(container) << d.blocks.size();
  const auto& c = as<block::Container>(*container);
  EXPECT_EQ(c.layout, Layout::Cards);
  // The container holds a single list, yet there are two grid items: in the Cards layout the
  // entries of the list are the cards.
  EXPECT_EQ(grid_items(c.layout, c.blocks).size(), 2u);
  EXPECT_EQ(rebuilt(d).blocks, d.blocks);
}

TEST(FromSourceTest, InlineKinds) {
  // The two spaces before the newline make the line break, and the "<b>" and "</b>" tags become
  // two separate html inlines with the text between them.
  Document d = md("*e* **s** ~~x~~ `c` $m$ a  \nb ![alt *t*](i.png \"T\") <b>h</b> ++ctrl+c++\n",
                  {.keys = true});
  const auto& in = as<block::Paragraph>(d.blocks.at(0)).inlines;
  std::vector<std::size_t> kinds;
  // These are positions in the InlineKind variant, so adding or moving an alternative there
  // changes the numbers expected below.
  for (const Inline& i : in) kinds.push_back(i.kind.index());
  // Emphasis, text, strong, text, strike, text, code, text, math, text, line break, text,
  // image, text, html, text, html, text, keys.
  std::vector<std::size_t> expected = {5, 0, 6, 0, 7, 0, 3, 0, 4, 0, 2, 0, 9, 0, 11, 0, 11, 0, 13};
  EXPECT_EQ(kinds, expected);
  // The indexes 12, 8 and 18 used from here on are places in the list above: the image, the math
  // and the keys.
  const auto& image = as<inl::Image>(in[12]);
  // The alternative text is plain: the emphasis in "alt *t*" leaves just its letters.
  EXPECT_EQ(image.alt, "alt t");
  EXPECT_EQ(image.url, "i.png");
  EXPECT_EQ(image.title, "T");
  EXPECT_EQ(as<inl::Math>(in[8]).literal, "m");
  EXPECT_TRUE(as<inl::Math>(in[8]).dollar);
  ASSERT_EQ(as<inl::Keys>(in[18]).keys.size(), 2u);
}

TEST(FromSourceTest, AnnotatedCodeAndText) {
  structure::dialect::Dialect d{.attr_list = true, .highlight = true};
  Document code = md("```py\nx = 1  # (1)\ny = 2  # (2)\n```\n\n1. One.\n2. Two.\n", d);
  // The list that follows the code is taken into the annotated block as its notes, so it isn't a
  // block of its own.
  ASSERT_EQ(code.blocks.size(), 1u);
  const auto& notes = as<block::Annotated>(code.blocks[0]).notes;
  EXPECT_EQ(notes.items.size(), 2u);
  EXPECT_EQ(as<block::Code>(*notes.code).code, "x = 1  # (1)\ny = 2  # (2)\n");
  EXPECT_EQ(notes.pos.start_line, 6u);

  Document text =
      md("A claim (1) and another (2).\n{ .annotate }\n\n1. Source one.\n2. Source two.\n", d);
  ASSERT_EQ(text.blocks.size(), 1u);
  const auto& marked = as<block::Annotated>(text.blocks[0]).notes;
  std::vector<std::uint64_t> numbers;
  // The code member holds whatever the notes belong to, here a paragraph. Its "(1)" and "(2)" have
  // become Annotation inlines.
  for (const Inline& in : as<block::Paragraph>(*marked.code).inlines)
    if (auto* a = std::get_if<inl::Annotation>(&in.kind)) numbers.push_back(a->number);
  EXPECT_EQ(numbers, (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(marked.shown(), *marked.code) << "marked text is shown as it is";
}

TEST(BuilderTest, DefinitionWithoutTermJoinsThePreviousEntry) {
  Arena a;
  Node* list = make(a, NodeKind::DescriptionList, {1, 1, 5, 6});
  Node* first = child(list, make(a, NodeKind::DescriptionItem, {1, 1, 2, 6}));
  // This value marks the item as tight. The second item leaves it unset, and the tight flags
  // checked below differ accordingly.
  first->small = 1;
  Node* term = child(first, make(a, NodeKind::DescriptionTerm, {1, 1, 1, 4}));
  child(term, paragraph(a, "Term", {1, 1, 1, 4}));
  child(child(first, make(a, NodeKind::DescriptionDetails, {2, 1, 2, 6})), paragraph(a, "one"));
  Node* second = child(list, make(a, NodeKind::DescriptionItem, {4, 1, 5, 9}));
  // This item has details but no term, so its definition has to be attached to the entry before
  // it.
  child(child(second, make(a, NodeKind::DescriptionDetails, {4, 1, 5, 9})), paragraph(a, "two"));

  docbuild::Builder b;
  auto entries = b.definitions(list);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(text_of(entries[0].term), "Term");
  EXPECT_EQ(entries[0].term_pos, (Pos{1, 1, 1, 4}));
  ASSERT_EQ(entries[0].definitions.size(), 2u);
  EXPECT_TRUE(entries[0].definitions[0].tight);
  EXPECT_FALSE(entries[0].definitions[1].tight);
  // The entry grows to cover the item that joined it. The end 5:9 comes from that second item; the
  // list itself was given the end 5:6.
  EXPECT_EQ(entries[0].pos, (Pos{1, 1, 5, 9}));

  // As the first entry, a definition without term stands alone.
  Node* lone = make(a, NodeKind::DescriptionList, {1, 1, 1, 5});
  child(child(child(lone, make(a, NodeKind::DescriptionItem, {1, 1, 1, 5})),
              make(a, NodeKind::DescriptionDetails, {1, 1, 1, 5})),
        paragraph(a, "x"));
  auto alone = b.definitions(lone);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_TRUE(alone[0].term.empty());
  EXPECT_EQ(alone[0].term_pos, std::nullopt);
}

TEST(BuilderTest, TabsAndTheirLabels) {
  Arena a;
  // The literal of a named container carries its class names, and the builder chooses the block
  // kind by them. A second word such as "selected" sets a flag.
  Node* group = make(a, NodeKind::NamedContainer, {1, 1, 9, 1}, "qnv-tabs");
  Node* one = child(group, make(a, NodeKind::NamedContainer, {1, 1, 4, 1}, "qnv-tab selected"));
  // A paragraph at the start of a tab is its label and doesn't count among its blocks, so only
  // "body" is left as content.
  child(one, paragraph(a, "First", {1, 1, 1, 5}));
  child(one, paragraph(a, "body", {3, 5, 3, 8}));
  Node* two = child(group, make(a, NodeKind::NamedContainer, {5, 1, 9, 1}, "qnv-tab"));
  // This tab starts with code instead of a paragraph, so it has no label and the code stays in its
  // content.
  Node* code = child(two, make(a, NodeKind::CodeBlock, {6, 5, 8, 7}, "x\n"));
  code->code.fenced = true;
  // A child of the group that isn't a tab is left out of the result, which still has two tabs.
  child(group, paragraph(a, "stray"));

  docbuild::Builder b;
  auto block = b.block(group);
  ASSERT_TRUE(block);
  const auto& tabs = as<block::Tabs>(*block);
  ASSERT_EQ(tabs.tabs.size(), 2u);
  EXPECT_TRUE(tabs.tabs[0].selected);
  EXPECT_EQ(text_of(tabs.tabs[0].label), "First");
  EXPECT_EQ(tabs.tabs[0].label_pos, (Pos{1, 1, 1, 5}));
  EXPECT_EQ(tabs.tabs[0].blocks.size(), 1u);
  EXPECT_FALSE(tabs.tabs[1].selected);
  EXPECT_TRUE(tabs.tabs[1].label.empty());
  // Without a label paragraph, the label position falls back to the position of the whole tab.
  EXPECT_EQ(tabs.tabs[1].label_pos, (Pos{5, 1, 9, 1}));
  ASSERT_EQ(tabs.tabs[1].blocks.size(), 1u);
  EXPECT_EQ(as<block::Code>(tabs.tabs[1].blocks[0]).code, "x\n");
}

TEST(BuilderTest, AnnotatedContainers) {
  Arena a;
  docbuild::Builder b;
  // With only a list there is nothing that notes could belong to, so the result is a plain Group
  // that keeps the list.
  Node* only_list = make(a, NodeKind::NamedContainer, {}, "qnv-annotated");
  Node* list = child(only_list, make(a, NodeKind::List));
  child(child(list, make(a, NodeKind::Item)), paragraph(a, "note"));
  auto built = b.block(only_list);
  ASSERT_TRUE(built);
  const auto& group = as<block::Group>(*built);
  ASSERT_EQ(group.blocks.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<block::List>(group.blocks[0].kind));

  Node* annotated = make(a, NodeKind::NamedContainer, {}, "qnv-annotated");
  Node* code = child(annotated, make(a, NodeKind::CodeBlock, {1, 1, 3, 3}, "x # (1)\n"));
  code->code.fenced = true;
  // Here the list follows a code block, so its items become the notes, and the position and
  // tightness of the notes are those of the list.
  Node* notes = child(annotated, make(a, NodeKind::List, {4, 1, 4, 9}));
  notes->list.type = markdown::ListType::Ordered;
  notes->list.tight = true;
  child(child(notes, make(a, NodeKind::Item, {4, 1, 4, 9})), paragraph(a, "the note"));
  auto with_notes = b.block(annotated);
  ASSERT_TRUE(with_notes);
  const auto& n = as<block::Annotated>(*with_notes).notes;
  EXPECT_EQ(as<block::Code>(*n.code).code, "x # (1)\n");
  ASSERT_EQ(n.items.size(), 1u);
  EXPECT_EQ(n.pos, (Pos{4, 1, 4, 9}));
  EXPECT_TRUE(n.tight);
}

TEST(BuilderTest, RawInlineMarkers) {
  Arena a;
  docbuild::Builder b;
  struct Case {
    const char* literal;
    // When empty, the raw inline isn't an annotation and must come out as an empty span.
    std::optional<std::uint64_t> annotation;
  };
  // The cases lie around the limits of the number: 9999 is read, but a fifth digit, a leading
  // zero, an empty value or a letter makes the marker an ordinary raw inline.
  const Case cases[] = {
      {"<qnv-annotation data-n=\"1\"></qnv-annotation>", 1},
      {"<qnv-annotation data-n=\"9999\"></qnv-annotation>", 9999},
      {"<qnv-annotation data-n=\"12345\"></qnv-annotation>", std::nullopt},
      {"<qnv-annotation data-n=\"07\"></qnv-annotation>", std::nullopt},
      {"<qnv-annotation data-n=\"\"></qnv-annotation>", std::nullopt},
      {"<qnv-annotation data-n=\"1a\"></qnv-annotation>", std::nullopt},
      {"<b>", std::nullopt},
  };
  for (const Case& c : cases) {
    Inline in = b.inline_(make(a, NodeKind::Raw, {}, c.literal));
    if (c.annotation) {
      EXPECT_EQ(as<inl::Annotation>(in).number, *c.annotation) << c.literal;
    } else {
      // The literal is dropped altogether: the span has no children, so the raw tag leaves no text
      // in the tree.
      EXPECT_EQ(in, (Inline{inl::Span{}, {}})) << c.literal;
    }
  }
}

// The blocks of a document lowered into a fresh root and built again.
Document rebuilt(const Document& d, structure::dialect::Dialect dialect) {
  // The arena ends with this function while callers go on to compare the result, so the built
  // blocks can't depend on its nodes.
  Arena a;
  Node* root = lower::node(a, Node{}, d.pos);
  for (const Block& b : d.blocks) markdown::append_child(root, lower::lower_block(a, b));
  docbuild::Builder b;
  // The slug style has to be the one that d was built with, or the heading ids would differ and
  // the comparison fail.
  b.name_headings(structure::outline::headings(root, dialect.site
                                                         ? structure::outline::SlugStyle::Site
                                                         : structure::outline::SlugStyle::Default));
  // Only the blocks are filled in. The title, footnotes and position stay at their defaults, so
  // callers compare the blocks and not whole documents.
  Document out;
  out.blocks = b.blocks(root);
  return out;
}

TEST(LowerTest, BuildLowerBuildGivesTheSameBlocks) {
  structure::dialect::Dialect dialect{.details = true,
                                      .emoji = true,
                                      .icons = true,
                                      .attr_list = true,
                                      .keys = true,
                                      .superfences = true,
                                      .highlight = true};
  const char* text =
      "# Title {: .center }\n\n"
      "Some *emphasis*, **strong**, ~~gone~~, `code`, $x^2$ and [a link](#title \"T\").\n"
      "A second line with ![an image](i.png){: width=\"20\" } and ++ctrl+alt+del++ and "
      ":material-account:.\n\n"
      "> A quote\n> > nested\n\n"
      "1. one\n2. two\n\n"
      "- [ ] todo\n- [x] done\n\n"
      "Term\n: its definition\n\n: a second one\n\n"
      "| a | b | c |\n|:-|:-:|-:|\n| 1 | 2 | 3 |\n\n"
      "```python title=\"Run me\"\nprint(1)  # (1)\n```\n\n"
      "1. The note\n\n"
      "!!! note \"Careful\"\n    inside\n\n"
      "??? warning annotate\n    closed\n\n"
      "***\n\n"
      "<div>\nraw\n</div>\n\n"
      "A footnote[^n].\n\n"
      "[^n]: The note text.\n";
  Document d = md(text, dialect);
  // Guards the comparison below, which would pass just as well if the text had collapsed into a
  // few blocks or none.
  ASSERT_GE(d.blocks.size(), 12u);
  EXPECT_EQ(rebuilt(d, dialect).blocks, d.blocks);
}

TEST(LowerTest, ContainersTabsAndGroupsRoundTrip) {
  Inline label{inl::Text{"Tab"}, {1, 5, 1, 7}};
  Block p{block::Paragraph{{Inline{inl::Text{"body"}, {2, 5, 2, 8}}}}, {}, {2, 5, 2, 8}};
  // The label position and the position of the tab differ on purpose in their values, so mixing
  // them up on the way would show in the comparison.
  Tab with_label{{label}, {p}, {1, 5, 1, 7}, {1, 1, 2, 8}, true};
  Block tabs{block::Tabs{{with_label}}, {}, {1, 1, 2, 8}};
  Block container{block::Container{{p}, Layout::Cards}, {}, {3, 1, 4, 1}};
  Block group{block::Group{{p}}, {}, {5, 1, 5, 4}};
  Inline span{inl::Span{{Inline{inl::Text{"s"}, {6, 1, 6, 1}}}}, {6, 1, 6, 1}};
  Inline icon{inl::Icon{"material-no-such-icon-here", "<svg/>"}, {6, 2, 6, 3}};
  Block spans{block::Paragraph{{span}}, {}, {6, 1, 6, 1}};
  Block footnote{block::Footnote{"n", 2, {p}}, {}, {7, 1, 7, 9}};
  Document d;
  // The icon is left out of this list because it doesn't come back equal; it gets its own check
  // below.
  d.blocks = {tabs, container, group, spans, footnote};
  EXPECT_EQ(rebuilt(d).blocks, d.blocks);

  // An icon without markup in the archive comes back as an empty span.
  Document icons;
  icons.blocks = {Block{block::Paragraph{{icon}}, {}, {6, 1, 6, 3}}};
  EXPECT_EQ(as<inl::Span>(as<block::Paragraph>(rebuilt(icons).blocks.at(0)).inlines.at(0))
                .children.size(),
            0u);
}

TEST(LowerTest, CodeTitlesAndAdmonitionFlags) {
  Arena a;
  // The info given here stops at the zero byte, because it is read as a C string. The next line
  // sets it again with its length of 6 so that the zero byte is kept.
  Block code{block::Code{"py", "py x\0y", "c\n", "Run", {}, true}, {}, {1, 1, 3, 3}};
  std::get<Box<block::Code>>(code.kind)->info = std::string("py x\0y", 6);
  Node* n = lower::lower_block(a, code);
  // Lowering replaces the zero byte with U+FFFD, and the rest of the info string stays in place.
  EXPECT_EQ(std::string_view(n->code.info), "py x\uFFFDy");
  // The title travels as an attribute pair on the node, not inside the info string, and the
  // builder reads it back from there.
  EXPECT_EQ(markdown::pair_of(n, structure::attrs::kTitleKey), "Run");
  EXPECT_EQ(n->code.fence_length, 3u);
  EXPECT_EQ(n->code.fence_char, '`');
  auto built = docbuild::Builder{}.block(n);
  ASSERT_TRUE(built);
  auto back = as<block::Code>(*built);
  // The replacement isn't undone, so an info string with a zero byte doesn't come back equal to
  // the one that was lowered.
  EXPECT_EQ(back.info, "py x\uFFFDy");
  EXPECT_EQ(back.title, "Run");

  for (Open open : {Open::Closed, Open::Open, Open::NotCollapsible})
    for (bool annotate : {false, true}) {
      // The number is different for each of the six combinations, so a failure shows which one it
      // was.
      SCOPED_TRACE(static_cast<int>(open) * 2 + annotate);
      Block alert{
          block::Admonition{AlertType::Note, "Note", std::nullopt, open, annotate, {}}, {}, {}};
      Node* node = lower::lower_block(a, alert);
      EXPECT_EQ(node->last, nullptr) << "the flags are no child";
      auto flags = admonitions::flags(node);
      // An admonition that neither collapses nor annotates carries no flags at all, which the
      // builder must read back as NotCollapsible and false.
      if (open == Open::NotCollapsible && !annotate) {
        EXPECT_EQ(flags, std::nullopt);
      } else {
        ASSERT_TRUE(flags);
        EXPECT_EQ(flags->annotate, annotate);
        // Two separate enums are compared by their numbers, so their enumerators have to keep
        // matching values.
        EXPECT_EQ(static_cast<int>(flags->state), static_cast<int>(open));
      }
      auto rebuilt = docbuild::Builder{}.block(node);
      ASSERT_TRUE(rebuilt);
      EXPECT_EQ(as<block::Admonition>(*rebuilt).open, open);
      EXPECT_EQ(as<block::Admonition>(*rebuilt).annotate, annotate);
    }
}

}  // namespace
}  // namespace quarnel::doc
