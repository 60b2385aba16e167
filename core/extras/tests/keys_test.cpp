/*
 * Covers the way from key words to a rendered key run, first the table, then the HTML and the
 * record on a node, then the pass over a parsed document. The pass needs both the tree and the
 * source lines, since a run counts only if its pluses were written literally. It splits a text
 * node into the text before, a Raw node carrying the keys, and the text after. Expected trees are
 * written in the short form of describe: "T:" for text, "K:name=label" for keys joined by "+",
 * "?:" for other nodes, with " | " between siblings.
 */
#include "quarnel/extras/keys.hpp"

#include <gtest/gtest.h>

#include "support.hpp"

namespace quarnel::extras {
namespace {

using extras::testing::describe;
using extras::testing::first_of;
using extras::testing::lines_of;
using markdown::NodeKind;

// Takes table names only: the result of label is dereferenced unchecked, so an alias or unknown
// word must not be passed.
Key named(std::string_view name) { return Key{std::string(name), std::string(*label(name))}; }

// resolve turns an alias or a name into the table's name, and label is then asked with that name,
// never with the alias. Words are case-sensitive, so "Ctrl" is a label but no key word.
TEST(Keys, TableLabelsAndAliases) {
  struct Case {
    std::string_view word;
    std::optional<std::string_view> name;
    std::string_view label;
  } cases[] = {
      {"control", "control", "Ctrl"},
      {"ctrl", "control", "Ctrl"},
      {"cmd", "command", "Cmd"},
      {"esc", "escape", "Esc"},
      {"left", "arrow-left", "Left"},
      {"left-alt", "left-alt", "Left Alt"},
      {"page-down", "page-down", "Page Down"},
      {"pg-dn", "page-down", "Page Down"},
      {"f5", "f5", "F5"},
      {"a", "a", "A"},
      {"7", "7", "7"},
      {"num7", "num7", "Num 7"},
      {"num-separator", "num-separator", "Num ."},
      {"media-play-pause", "media-play-pause", "Play/Pause"},
      {"x-button2", "x-button2", "X Button 2"},
      {"less", "less", "<"},
      {"backslash", "backslash", "\\"},
      {"double-quote", "double-quote", "\""},
      {"grave", "grave", "`"},
      {"alt-graph", "alt-graph", "AltGr"},
      {"Ctrl", std::nullopt, ""},
      {"control-key", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(resolve(c.word), c.name);
    // Rows without a name leave their label column unused.
    if (c.name) {
      EXPECT_EQ(label(*c.name), c.label);
    }
  }
}

// An alias such as "ctrl" resolves but is not itself a name.
TEST(Keys, IsNameTakesTableNamesOnly) {
  for (std::string_view yes : {"f24", "x-button2", "0", "zoom", "a"})
    EXPECT_TRUE(is_name(yes)) << yes;
  for (std::string_view no : {"ctrl", "", "F24", "zoom ", "x-button3"})
    EXPECT_FALSE(is_name(no)) << no;
}

TEST(Keys, HtmlTextAndRecordForms) {
  std::vector<Key> three{named("control"), named("alt"), named("delete")};
  EXPECT_EQ(text(three), "Ctrl+Alt+Del");
  EXPECT_EQ(html(three),
            "<qnv-keys><qnv-key data-key=\"control\">Ctrl</qnv-key><span>+</span>"
            "<qnv-key data-key=\"alt\">Alt</qnv-key><span>+</span>"
            "<qnv-key data-key=\"delete\">Del</qnv-key></qnv-keys>");
  // The label is escaped for HTML, while data-key keeps the plain name.
  EXPECT_EQ(html(std::vector<Key>{named("less")}),
            "<qnv-keys><qnv-key data-key=\"less\">&lt;</qnv-key></qnv-keys>");
  // A key typed as quoted text has no table name and so gets no data-key.
  EXPECT_EQ(html(std::vector<Key>{Key{std::nullopt, "My Key"}}),
            "<qnv-keys><qnv-key>My Key</qnv-key></qnv-keys>");

  // The record outlives the keys it was made from, and the node keeps no text.
  markdown::Arena arena;
  markdown::Node* run = arena.make(NodeKind::Raw);
  std::vector<Key> mixed{named("control"), Key{std::nullopt, "Any key"}};
  // The copy dies at the end of this statement, so the comparison below reads only what the arena
  // kept.
  run->attrs = run_record(arena, std::vector<Key>(mixed));
  EXPECT_EQ(of(run), mixed);
  EXPECT_TRUE(run->literal.empty());
}

TEST(Keys, OtherNodesAreNoKeyRuns) {
  markdown::Arena arena;
  const std::vector<Key> one{named("a")};
  // Builds a node whose record may lack one of the marks of a key run; without a record its
  // attributes stay unset.
  auto node = [&](NodeKind kind, std::vector<std::string_view> classes,
                  std::vector<markdown::AttrPair> pairs, bool with_record = true) {
    markdown::Node* n = arena.make(kind);
    if (!with_record) return n;
    markdown::Attributes r;
    r.classes = classes;
    r.pairs = pairs;
    n->attrs = arena.keep(r);
    return n;
  };
  // A proper key record on the wrong kind of node, so the kind must be checked too.
  markdown::Node* text_node = arena.make(NodeKind::Text);
  text_node->attrs = run_record(arena, one);
  // Each differs from a real run in one respect or more: no record, no pairs, a second class,
  // another class, no class, or not Raw.
  const markdown::Node* others[] = {
      node(NodeKind::Raw, {}, {}, false),
      node(NodeKind::Raw, {"keys"}, {}),
      node(NodeKind::Raw, {"keys", "big"}, {{"a", "A"}}),
      node(NodeKind::Raw, {"key"}, {{"a", "A"}}),
      node(NodeKind::Raw, {}, {{"a", "A"}}),
      text_node,
  };
  for (const markdown::Node* n : others) EXPECT_FALSE(of(n));
}

struct PassCase {
  std::string_view source;
  std::string_view pieces;  // the first paragraph's children after the pass
};

// The arena and the lines live only for this call, so the tree is returned as an owned
// description. Empty means the document has no paragraph.
std::string run_pass(std::string_view source) {
  markdown::Arena arena;
  markdown::Node* root = markdown::parse(arena, source, extras::testing::site_options());
  std::vector<std::string_view> lines = lines_of(source);
  replace(arena, root, lines);
  markdown::Node* para = first_of(root, NodeKind::Paragraph);
  return para ? describe(para) : "";
}

// A run is taken whole or not at all: one unknown word, as in "++ctrl+nokey++", leaves all of it
// as text. Quoted text is trimmed and becomes a key without a name. In "+++ctrl++" the first plus
// stays text and the run starts at the second. Code, autolinks and image text are left alone.
TEST(KeyPass, Runs) {
  const PassCase cases[] = {
      {"Press ++ctrl+alt+del++ now", "T:Press  | K:control=Ctrl+alt=Alt+delete=Del | T: now"},
      {"++Ctrl+alt++", "T:++Ctrl+alt++"},
      {"++ctrl+nokey++", "T:++ctrl+nokey++"},
      {"++ctrl+alt", "T:++ctrl+alt"},
      {"++ctrl+alt+", "T:++ctrl+alt+"},
      {"++\"  My key \"++", "K:=My key"},
      // A backslash in the key text makes the next character literal; an escaped quote is
      // only there after Markdown took one backslash, so the run is not written literally.
      {"++\"x\\y\"++", "K:=xy"},
      {"++'a\\\\'b'++", "T:++'a\\'b'++"},
      {"++\"\"++", "T:++\"\"++"},
      {"++\"open++", "T:++\"open++"},
      {"++ctrl\\+alt\\+del++", "T:++ctrl+alt+del++"},
      {"a ++ctrl++ b ++esc++ c", "T:a  | K:control=Ctrl | T: b  | K:escape=Esc | T: c"},
      {"++ctrl++++esc++", "K:control=Ctrl | K:escape=Esc"},
      {"+++ctrl++", "T:+ | K:control=Ctrl"},
      {"++nokey++ ++a++", "T:++nokey++  | K:a=A"},
      {"`++ctrl++`", "?:++ctrl++"},
      {"<https://x.org/++a++>", "?:"},
      {"![++a++](x.png)", "?:"},
      {"[++a++](x.org)", "?:"},
      {"++wörd++", "T:++wörd++"},
      // Written as references, the pluses are no run; nor are "+" pairs split by an escape.
      {"&#43;&#43;ctrl&#43;&#43;", "T:++ctrl++"},
      {"+&#43;ctrl+\\+", "T:++ctrl++"},
  };
  for (const PassCase& c : cases) EXPECT_EQ(run_pass(c.source), c.pieces) << c.source;
}

TEST(KeyPass, LinkTextRunsAreTaken) {
  markdown::Arena arena;
  std::string_view source = "[press ++a++](x.org)";
  markdown::Node* root = markdown::parse(arena, source, extras::testing::site_options());
  std::vector<std::string_view> lines = lines_of(source);
  replace(arena, root, lines);
  // Link text is searched, unlike the text of images and autolinks.
  EXPECT_EQ(describe(first_of(root, NodeKind::Link)), "T:press  | K:a=A");
}

TEST(KeyPass, PiecesOfAnExactNodeCoverTheirBytes) {
  markdown::Arena arena;
  std::string_view source = "Hit ++esc++ twice";
  markdown::Node* root = markdown::parse(arena, source, extras::testing::site_options());
  std::vector<std::string_view> lines = lines_of(source);
  replace(arena, root, lines);
  const markdown::Node* run_node = first_of(root, NodeKind::Raw);
  ASSERT_NE(run_node, nullptr);
  // Columns count from 1 and include the end: "Hit " fills 1 to 4, "++esc++" 5 to 11, and " twice"
  // 12 to 17.
  EXPECT_EQ(run_node->pos, (markdown::SourcePos{1, 5, 1, 11}));
  EXPECT_EQ(run_node->next->pos, (markdown::SourcePos{1, 12, 1, 17}));
}

// There is nothing to compare; work that grows with the square of the input would show as a test
// that does not finish in reasonable time.
TEST(KeyPass, ManyRunsStayBounded) {
  std::string line;
  for (int i = 0; i < 100'000; ++i) line += "++ctrl+alt++";
  std::string escaped = "\\* " + line;  // not written literally: the slow check
  // An opening with a very long word and a long tail of pluses, where each plus could be tried as
  // a separator or an end.
  std::string unclosed = "++" + std::string(200'000, 'a') + "+" + std::string(200'000, '+');
  for (const std::string& source : {line, escaped, unclosed}) {
    markdown::Arena arena;
    markdown::Node* root = markdown::parse(arena, source, extras::testing::site_options());
    std::vector<std::string_view> lines = lines_of(source);
    replace(arena, root, lines);
  }
}

}  // namespace
}  // namespace quarnel::extras
