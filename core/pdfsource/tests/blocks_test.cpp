// Blocks as markup, and footnotes put in where they are cited.

#include <gtest/gtest.h>

#include "quarnel/docbuild/build.hpp"
#include "quarnel/export/diagram_inline.hpp"
#include "quarnel/pdfsource/markup.hpp"

namespace quarnel::pdfsource::markup {
namespace {

// Pins the exact markup written for blocks and footnotes, including the blank line that ends a
// block. Two routes lead there: body() sends Markdown through the document build and the full
// conversion, while written() hands a block built in code straight to the Writer, which allows
// shapes chosen field by field. The placeholder test goes one step lower and calls
// expand_footnotes on text that already holds the marks.
std::string body(std::string_view markdown, const exports::DiagramMap& diagrams = {}) {
  const auto tree =
      docbuild::from_source(markdown, util::format::Format::Markdown, std::nullopt, {});
  return convert(tree, std::nullopt, diagrams, false, nullptr).body;
}

doc::Block block(doc::BlockKind kind) { return doc::Block{std::move(kind), {}, {}}; }

// With empty maps and no folder, the result depends on the block alone. They are named locals,
// declared before the writer, so they outlive it.
std::string written(const doc::Block& b) {
  const MathMap math;
  const std::map<std::string, std::size_t, std::less<>> footnotes;
  const std::optional<std::filesystem::path> folder;
  const exports::DiagramMap diagrams;
  Writer writer(math, footnotes, folder, diagrams);
  std::string out;
  writer.block(b, out);
  return out;
}

TEST(Blocks, EachKindFromMarkdown) {
  // Some results differ from the source on purpose: a blank line between items makes a list loose,
  // code loses its trailing line feeds while a diagram's source keeps its own, raw HTML writes
  // nothing, and a short table row is filled up with `[]`.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"# Title\n", "#heading(level: 1)[Title] <qnv-title>\n\n"},
      {"para *one*\ntwo\n", "para #emph[one] two\n\n"},
      {"- [x] text\n- [ ] more\n",
       "#list(tight: true, [#qnv-task(true) text], [#qnv-task(false) more])\n\n"},
      {"3. a\n\n4. b\n", "#enum(tight: false, start: 3, [a], [b])\n\n"},
      {"> a\n>\n> b\n", "#quote(block: true)[a\n\nb]\n\n"},
      {"> [!WARNING]\n> Careful\n", "#qnv-alert(\"warning\", \"Warning\")[Careful]\n\n"},
      {"```\ncode\n\n\n```\n", "#raw(block: true, \"code\")\n\n"},
      {"```js\nx\n```\n", "#raw(block: true, lang: \"js\", \"x\")\n\n"},
      {"***\n", "#qnv-rule()\n\n"},
      {"<div>x</div>\n", ""},
      {"| a | b |\n|---|:-:|\n| 1 |\n",
       "#table(columns: 2, align: (left, center,), "
       "table.header([a], [b]), [1], [])\n\n"},
      {"```mermaid\ngraph TD; A-->B\n```\n",
       "#qnv-diagram-source(\"graph TD; A-->B\\n\", label: \"Mermaid diagram (source)\")\n\n"},
      {"a\\\nb\n", "a\\\nb\n\n"},
  };
  for (const auto& [markdown, markup] : cases) EXPECT_EQ(body(markdown), markup) << markdown;
}

// The space that would separate the title from its label stays when there is no label.
TEST(Blocks, HeadingWithoutAnchorEndsWithItsSpace) {
  doc::block::Heading h;
  h.inlines = {doc::Inline{doc::inl::Text{"Title"}, {}}};
  EXPECT_EQ(written(block(h)), "#heading(level: 1)[Title] \n\n");
}

doc::Row row(std::vector<std::string> cells) {
  doc::Row r;
  for (auto& c : cells) r.cells.push_back(doc::Cell{{doc::Inline{doc::inl::Text{c}, {}}}, {}});
  return r;
}

TEST(Blocks, Tables) {
  // The widest row sets the column count: three cells in the second row add an empty cell to the
  // header and a left alignment for the third column.
  doc::block::Table padded;
  padded.rows = {row({"h1", "h2"}), row({"a", "b", "c"})};
  padded.alignments = {doc::Align::Right, doc::Align::Center};
  EXPECT_EQ(written(block(padded)),
            "#table(columns: 3, align: (right, center, left,), table.header([h1], [h2], []), "
            "[a], [b], [c])\n\n");
  // Without rows the count comes from the alignments, and the header is written empty.
  doc::block::Table header_only;
  header_only.alignments = {doc::Align::None};
  EXPECT_EQ(written(block(header_only)), "#table(columns: 1, align: (left,), table.header())\n\n");
  // No columns at all: the engine would refuse the table and with it the whole export.
  EXPECT_EQ(written(block(doc::block::Table{})), "");
}

TEST(Blocks, DefinitionsAndNotes) {
  doc::block::Definitions defs;
  doc::DefinitionItem entry;
  entry.term = {doc::Inline{doc::inl::Text{"T"}, {}}};
  doc::Definition d1, d2;
  d1.blocks = {block(doc::block::Paragraph{{doc::Inline{doc::inl::Text{"one"}, {}}}})};
  d1.tight = true;
  d2.blocks = {block(doc::block::Paragraph{{doc::Inline{doc::inl::Text{"two"}, {}}}})};
  // One loose definition makes the whole list loose, although the first one is tight.
  d2.tight = false;
  entry.definitions = {d1, d2};
  defs.items = {entry};
  EXPECT_EQ(written(block(defs)), "#terms(tight: false, terms.item[T][one\n\ntwo])\n\n");

  doc::block::Code code;
  code.code = "x\n";
  doc::block::Annotated annotated;
  annotated.notes.code = doc::Box<doc::Block>(block(doc::Box<doc::block::Code>(code)));
  // Without notes there is no list for the notes call to spread.
  EXPECT_EQ(written(block(annotated)), "#raw(block: true, \"x\")\n\n");
  annotated.notes.items = {doc::Item{d1.blocks, {}, doc::Task::None}};
  EXPECT_EQ(written(block(annotated)), "#raw(block: true, \"x\")\n\n#qnv-notes(([one],))\n\n");
}

TEST(Blocks, DiagramFoundAndMissing) {
  // The key is computed from the source text, so the map entry is found only if this string equals
  // the fenced text, final line feed included.
  const std::string source = "graph TD; A-->B\n";
  const std::string key = exports::html::diagram_key(source);
  EXPECT_EQ(key.size(), 16u);
  exports::DiagramMap diagrams;
  diagrams[key] = {"<svg/>", std::nullopt, 1, 1};
  const auto tree = docbuild::from_source("```mermaid\n" + source + "```\n",
                                          util::format::Format::Markdown, std::nullopt, {});
  const auto found = convert(tree, std::nullopt, diagrams, false, nullptr);
  EXPECT_EQ(found.body, "#qnv-diagram(\"diagram." + key + "\", alt: \"Mermaid diagram\")\n\n");
  ASSERT_EQ(found.inputs.size(), 1u);
  // The body carries just the input's name; the SVG itself travels in inputs under that same name.
  EXPECT_EQ(found.inputs[0], (std::pair<std::string, std::string>{"diagram." + key, "<svg/>"}));
  const auto missing = convert(tree, std::nullopt, {}, false, nullptr);
  EXPECT_TRUE(missing.inputs.empty());
}

TEST(Footnotes, ExpandedOnceThenReferred) {
  // The first citation holds the note's text and a label, and the second refers to that label.
  EXPECT_EQ(body("a[^n] b[^n]\n\n[^n]: Note.\n"),
            "a#footnote[Note.]<qnvfn-0> b#footnote(<qnvfn-0>)\n\n");
  // A note citing itself: the inner citation is its label.
  EXPECT_EQ(body("a[^s]\n\n[^s]: see [^s]\n"), "a#footnote[see \\[s\\]]<qnvfn-0>\n\n");
  // Cited only from another note: expanded inside it; never cited: nowhere.
  EXPECT_EQ(body("a[^a]\n\n[^a]: A[^b]\n\n[^b]: B\n\n[^c]: C\n"),
            "a#footnote[A#footnote[B]<qnvfn-1>]<qnvfn-0>\n\n");
}

TEST(Footnotes, Placeholders) {
  const std::vector<std::string> labels = {"a"}, rendered = {"A\n\n"};
  const auto expand = [&](std::string_view text) {
    // Fresh for each call, so one case's citation does not turn the next into a reference.
    doc::NoteCitations citations;
    return expand_footnotes(text, labels, rendered, citations);
  };
  // The literal is split because a hex escape takes in all hex digits that follow: "\x010" would
  // be one character. The note's trailing line feeds are trimmed inside the brackets.
  EXPECT_EQ(expand("x\x01"
                   "0\x02y"),
            "x#footnote[A]<qnvfn-0>y");
  EXPECT_EQ(expand("x\x01+0\x02"), "x#footnote[A]<qnvfn-0>");
  // Only index 0 exists, so a placeholder for 7 vanishes and the text around it stays.
  EXPECT_EQ(expand("x\x01"
                   "7\x02y"),
            "xy");
  EXPECT_EQ(expand("x\x01"
                   "q\x02y"),
            "xy");
  // Without its closing mark only the opening one is dropped.
  EXPECT_EQ(expand("x\x01y"), "xy");
}

TEST(Footnotes, ChainsStopAtTheLimit) {
  // 100 notes, each citing the next: 32 expand inside each other, the next is its label.
  std::string markdown = "start[^n0]\n\n";
  // The last note cites n100, which is not defined, but expansion stops long before it.
  for (int i = 0; i < 100; ++i)
    markdown += "[^n" + std::to_string(i) + "]: n" + std::to_string(i) + "[^n" +
                std::to_string(i + 1) + "]\n\n";
  const std::string out = body(markdown);
  std::size_t opened = 0;
  for (std::size_t p = out.find("#footnote["); p != std::string::npos;
       p = out.find("#footnote[", p + 1))
    ++opened;
  EXPECT_EQ(opened, doc::NoteCitations::kMaxOpen);
  EXPECT_NE(out.find("\\[n32\\]"), std::string::npos);
}

}  // namespace
}  // namespace quarnel::pdfsource::markup
