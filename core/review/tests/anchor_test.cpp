// Anchoring notes to passages and finding them again after the document changed.
#include <gtest/gtest.h>

#include <algorithm>

#include "quarnel/markdown/parser.hpp"
#include "quarnel/render/blocks.hpp"
#include "quarnel/render/parse.hpp"
#include "quarnel/render/render.hpp"
#include "quarnel/review/anchor.hpp"

namespace quarnel::review::anchor {
namespace {

// Uses a default dialect, the same as the `{}` passed to the overloads that take text, so both
// ways of calling see the same blocks.
Doc doc_of(std::string_view text) { return Doc::make(text, structure::dialect::Dialect{}); }

TEST(Anchor, NormalizeAndFindAll) {
  // A run of white space becomes one plain space and the ends are trimmed. The no-break space, the
  // ideographic space and the line separator count as white space as well.
  EXPECT_EQ(normalize(" \t a \n\n b\u00a0c  "), U"a b c");
  EXPECT_EQ(normalize("x\u3000\u2028y"), U"x y");
  // Matches may overlap: the search moves on by one character after a hit, not by the length of
  // the needle. An empty needle gives no hits instead of one at each position.
  EXPECT_EQ(find_all(U"aaaa", U"aa"), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(find_all(U"abcabd", U"abd"), (std::vector<std::size_t>{3}));
  EXPECT_TRUE(find_all(U"abc", U"").empty());
  EXPECT_TRUE(find_all(U"ab", U"abc").empty());
}

// White space arrives in pieces, from separate calls and from inside the text, and must still fold
// to one space between words and none at the ends.
TEST(Anchor, CollectorFoldsWhiteSpaceAndTracksLines) {
  BlockCollector c;
  c.space(3);
  c.text("  one\ntwo  ", 3);
  c.space(4);
  c.text("three ", 5);
  const BlockText b = c.finish("h", 3, 5);
  EXPECT_EQ(b.chars, U"one two three");
  EXPECT_EQ(b.lines, (std::vector<std::uint64_t>{3, 3, 3, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5}));
}

constexpr std::string_view kDoc =
    "# Guide\n"                // 1
    "\n"                       // 2
    "## Install\n"             // 3
    "\n"                       // 4
    "Run the tool. Then\n"     // 5
    "run the tool again\n"     // 6
    "and run the tool.\n"      // 7
    "\n"                       // 8
    "### Details\n"            // 9
    "\n"                       // 10
    "The last words of one\n"  // 11
    "line and the next.\n"     // 12
    "\n"                       // 13
    "## Use\n"                 // 14
    "\n"                       // 15
    "Use it well.\n";          // 16

// Several places can hold the same quote, so the requested line chooses between them. The context
// shows which one was taken, even where two stand on the same line.
TEST(Anchor, NewNotesTakeTheNearestOccurrence) {
  const Doc doc = doc_of(kDoc);
  // "run the tool" on lines 6 and 7 (and "Run" on 5 differs in case): nearest to line 7.
  Anchor a = anchor_with(doc, false, "run the tool", 7, 7);
  EXPECT_EQ(a.start_line, 7u);
  EXPECT_EQ(a.context_before, "n the tool. Then run the tool again and ");  // 40 characters
  EXPECT_EQ(a.context_after, ".");
  EXPECT_EQ(a.heading_path, (std::vector<std::string>{"Guide", "Install"}));
  EXPECT_EQ(a.block_hash, doc.blocks[2].hash);
  a = anchor_with(doc, false, "run the tool", 6, 6);
  EXPECT_EQ(a.start_line, 6u);
  // Only "Run the tool. Then " stands before this occurrence in its block, which is 19 characters.
  // Context stops at the start of the block and does not reach back into the heading.
  EXPECT_EQ(a.context_before.size(), 19u);

  // Occurrences on lines 1 and 5 of one paragraph and twice on line 3.
  constexpr std::string_view text = "a tool\nb\ntool c tool\nd\ne tool\n";
  // The longest prefix here has 25 characters, below the limit of 40, so each `before` reaches
  // back to the start of the paragraph and is different for each of the four occurrences.
  const struct {
    std::uint64_t line;
    std::string_view before;  // picks the occurrence
  } cases[] = {
      {1, "a "},                         // distances 0, 2, 2, 4
      {3, "a tool b "},                  // two at distance 0: the first
      {4, "a tool b "},                  // distances 3, 1, 1, 1: the first of the nearest
      {5, "a tool b tool c tool d e "},  // distances 4, 2, 2, 0
  };
  for (const auto& c : cases)
    EXPECT_EQ(anchor_with(text, false, "tool", c.line, c.line, {}).context_before, c.before)
        << c.line;
}

// Covers quotes that do not match the source byte for byte, and what an anchor holds when the
// quote cannot be found.
TEST(Anchor, QuotesAcrossLinesAndFallbacks) {
  const Doc doc = doc_of(kDoc);
  Anchor a = anchor_with(doc, false, "of one\n  line and", 11, 12);
  EXPECT_EQ(a.quote, "of one line and");
  EXPECT_EQ(a.start_line, 11u);
  EXPECT_EQ(a.end_line, 12u);
  EXPECT_EQ(a.heading_path, (std::vector<std::string>{"Guide", "Install", "Details"}));
  // Only in a block before the starting one: not found; the requested lines stay.
  a = anchor_with(doc, false, "  Run  the tool ", 16, 16);
  EXPECT_EQ(a, (Anchor{"Run the tool", "", "", {"Guide", "Use"}, doc.blocks[6].hash, 16, 16}));
  // A block note without quote takes the block.
  a = anchor_with(doc, true, " ", 6, 6);
  EXPECT_EQ(a.quote, "Run the tool. Then run the tool again and run the tool.");
  EXPECT_EQ(a.start_line, 5u);
  EXPECT_EQ(a.end_line, 7u);
  // No blocks at all.
  a = anchor_with(Doc{}, false, "  a  b ", 3, 4);
  // Without blocks the quote is only trimmed: the two spaces inside it stay, while the case above
  // folded them.
  EXPECT_EQ(a, (Anchor{"a  b", "", "", {}, "", 3, 4}));
  Review r;
  r.notes.resize(2);
  r.notes[0].id = "a1";
  r.notes[1].id = "a2";
  r.notes[1].quote = "x";
  // An empty document places nothing. The note with an empty quote is reported too, and the ids
  // come back in the order of the notes.
  EXPECT_EQ(reanchor_with(r, Doc{}), (std::vector<std::string>{"a1", "a2"}));
}

// The block has 500 characters, so the quote taken from it is cut at the limit.
TEST(Anchor, BlockQuotesStopAt400Characters) {
  const std::string long_text(500, 'w');
  const Anchor a = anchor_with(doc_of(long_text + "\n"), true, "", 1, 1);
  EXPECT_EQ(a.quote.size(), 400u);
}

// Builds a saved note by hand on a single line. No block hash is set, so a test that needs the
// fallback by hash has to fill it in.
Annotation note_at(std::string id, std::string quote, std::uint64_t line, std::string before = "",
                   std::string after = "") {
  Annotation n;
  n.id = std::move(id);
  n.quote = std::move(quote);
  n.start_line = n.end_line = line;
  n.context_before = std::move(before);
  n.context_after = std::move(after);
  return n;
}

// Anchors are made in one text and looked up in another, so the expected lines come from the
// inserted text alone.
TEST(Anchor, ReanchoringAfterEdits) {
  const Doc before = doc_of(kDoc);
  Review r;
  for (const auto& [quote, line] : std::vector<std::pair<std::string, std::uint64_t>>{
           {"run the tool again", 6}, {"of one line", 11}, {"Use it well.", 16}}) {
    const Anchor a = anchor_with(before, false, quote, line, line);
    r.add(AnnotationKind::Text, Action::Fix, "", a, 1);
  }
  // Two paragraphs and a heading inserted above; a sentence rewritten.
  const std::string edited =
      "# Guide\n\nNew intro.\n\nMore intro\nhere.\n\n" + std::string(kDoc.substr(9));
  // The cut at 9 drops "# Guide" and the blank line after it. The new opening is seven lines long
  // where the old one had two, so the rest moves down by five: 6 to 11, 11 to 16 and 16 to 21.
  const Doc after = doc_of(edited);
  EXPECT_TRUE(reanchor_with(r, after).empty());
  EXPECT_EQ(r.notes[0].start_line, 11u);
  EXPECT_EQ(r.notes[1].start_line, 16u);
  // "of one line" starts at the end of one source line and finishes on the next, so the end has to
  // be placed separately from the start.
  EXPECT_EQ(r.notes[1].end_line, 17u);
  EXPECT_EQ(r.notes[2].start_line, 21u);
  EXPECT_EQ(r.notes[2].heading_path, (std::vector<std::string>{"Guide", "Use"}));
}

TEST(Anchor, ScoresPreferContextThenNearnessThenOrder) {
  const Doc doc = doc_of("x tool y\n\na tool b\n\nx tool b\n");
  Review r;
  r.notes = {note_at("ctx", "tool", 1, "a ", " b"), note_at("near", "tool", 5),
             note_at("first", "tool", 3, "z", "z")};
  r.notes.push_back(note_at("tie", "tool", 3));
  r.notes.back().start_line = 3;
  EXPECT_TRUE(reanchor_with(r, doc).empty());
  // Two context characters on each side, the spaces next to the quote included.
  EXPECT_EQ(r.notes[0].start_line, 3u);
  EXPECT_EQ(r.notes[1].start_line, 5u);
  EXPECT_EQ(r.notes[2].start_line, 3u);
  Review tie;
  tie.notes = {note_at("t", "tool", 3)};
  const Doc even = doc_of("tool\n\n\ntool\n\n");
  // Lines 1 and 4 lie 2 and 1 away from line 3.
  EXPECT_TRUE(reanchor_with(tie, even).empty());
  EXPECT_EQ(tie.notes[0].start_line, 4u);
  tie.notes = {note_at("t", "tool", 0)};
  tie.notes[0].start_line = 0;
  (void)reanchor_with(tie, doc_of("tool\n\ntool\n"));
  EXPECT_EQ(tie.notes[0].start_line, 1u);
}

TEST(Anchor, ManyNotesPlaceAsEachAlone) {
  // Past a handful of notes the quotes are looked up in an index of the document; every
  // note must land where it lands when it is placed on its own, by a scan.
  const Doc doc = doc_of(
      "# Tools\n\nRun the tool. Then run the tool again and run the tool.\n\n"
      "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n\nx tool y\n\na tool b\n\n"
      "caf\u00e9 na\u00efve \U0001F600\U0001F600\U0001F600 ok\n\nThe end of the tools.\n\n"
      "x tool y and x tool y\nthen a tool b\n");
  // The ids are the letters in order, which lets the unplaced list at the end name the failing
  // cases. Among them are quotes that overlap themselves, quotes with characters outside ASCII, a
  // single letter, and contexts that fit a line other than the saved one.
  const std::vector<Annotation> cases = {
      note_at("a", "run the tool", 3),
      note_at("b", "run the tool", 9),
      note_at("c", "tool", 7, "a ", " b"),
      note_at("d", "tool", 1),
      note_at("e", "aaaa", 5),
      note_at("f", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 5),
      note_at("g", "aa", 5),
      note_at("h", "na\u00efve \U0001F600", 11),
      note_at("i", "\U0001F600\U0001F600 ok", 1),
      note_at("j", "gone from the text", 3),
      note_at("k", "Tools", 13),
      note_at("l", "of the tools.", 1),
      note_at("m", "t", 3),
      note_at("n", "RUN THE TOOL", 3),
      note_at("o", "tool. Then run", 4),
      note_at("p", "x tool", 8),
      note_at("q", "the", 13),
      // Its first piece is everywhere; a later one ("aga") names the only candidate.
      note_at("r", "the tool again", 1),
      // Where they were saved, their whole context around them: found on their own lines,
      // the first of two such places on one line, or elsewhere when the line's is partial.
      note_at("s", "tool", 9, "a ", " b"),
      note_at("t", "tool", 15, "x ", " y"),
      note_at("u", "tool", 15, "then a ", " b"),
      note_at("v", "tool", 16, "y and x ", " y then"),
      note_at("w", "tool", 16, "", ""),
      // The piece kept for a quote starts with its rarest character: a capital, a
      // punctuation mark near the end (too near to start one), letters only.
      note_at("x", "Then run the", 9, "x ", ""),
      note_at("y", "run the tool.", 9, "x ", ""),
      note_at("z", "tool again and", 9, "x ", ""),
  };
  Review all;
  all.notes = cases;
  // Keeps the list long enough to count as many notes; with a short list this test would compare
  // the scan with itself.
  ASSERT_GE(all.notes.size(), 16u);
  const std::vector<std::string> unplaced = reanchor_with(all, doc);
  std::vector<std::string> alone_unplaced;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Review one;
    // Each round starts from the saved note in `cases` and not from the one in `all`, which has
    // already been moved.
    one.notes = {cases[i]};
    for (const auto& id : reanchor_with(one, doc)) alone_unplaced.push_back(id);
    EXPECT_EQ(all.notes[i].start_line, one.notes[0].start_line) << cases[i].quote;
    EXPECT_EQ(all.notes[i].end_line, one.notes[0].end_line) << cases[i].quote;
    EXPECT_EQ(all.notes[i].block_hash, one.notes[0].block_hash) << cases[i].quote;
  }
  // Compares the order as well as the ids: placing many notes together must report them in the
  // order in which they are stored.
  EXPECT_EQ(unplaced, alone_unplaced);
  EXPECT_EQ(unplaced, (std::vector<std::string>{"j", "n"}));  // gone, and of another case
}

// The quote of the first note is gone, so its block hash has to find the place. The second note
// has no hash and only the beginning of a block as its quote.
TEST(Anchor, HashAndPrefixFallbacks) {
  const Doc doc = doc_of("Same block.\n\nOther.\n\nSame block.\n\nSame block.\n");
  Review r;
  Annotation edited = note_at("h", "quote that is gone", 6);
  edited.block_hash = doc.blocks[0].hash;
  Annotation block = note_at("b", "Oth", 30);
  block.kind = AnnotationKind::Block;
  Annotation lost = note_at("l", "nowhere", 2);
  lost.block_hash = "ffffffffffffffff";
  r.notes = {edited, block, lost};
  EXPECT_EQ(reanchor_with(r, doc), std::vector<std::string>{"l"});
  EXPECT_EQ(r.notes[0].start_line, 5u);  // the nearest of three identical blocks; 5 and 7 tie
  EXPECT_EQ(r.notes[1].start_line, 3u);
  EXPECT_EQ(r.notes[1].block_hash, doc.blocks[1].hash);
  // Compares the whole note: one that cannot be placed keeps its old line, quote and hash, so a
  // later version of the text may still match it.
  EXPECT_EQ(r.notes[2], lost);
}

TEST(Anchor, HeadingPaths) {
  const std::vector<Heading> h = {{"A", 1, 2}, {"B", 2, 4}, {"C", 3, 6}, {"D", 2, 8}};
  const std::pair<std::uint64_t, std::vector<std::string>> cases[] = {
      {1, {}}, {2, {"A"}}, {7, {"A", "B", "C"}}, {8, {"A", "D"}}, {99, {"A", "D"}}};
  for (const auto& [line, want] : cases) EXPECT_EQ(Doc::heading_path(h, line), want) << line;
}

TEST(Anchor, TextAtLines) {
  const Doc doc = doc_of(kDoc);
  EXPECT_EQ(text_at_lines(doc, 6, 7), "run the tool again and run the tool.");
  // A last line before the first one is treated as the first line alone.
  EXPECT_EQ(text_at_lines(doc, 6, 2), "run the tool again");
  EXPECT_EQ(text_at_lines(doc, 5, 12), "Run the tool. Then run the tool again and run the tool.");
  EXPECT_EQ(text_at_lines(doc, 8, 8), "");
  std::string many;
  for (int i = 0; i < 60; ++i) many += "word word\n";
  // Sixty lines fold to 599 characters, so the limit of 400 is what decides the length here.
  EXPECT_EQ(text_at_lines(doc_of(many), 1, 60).size(), 400u);
}

}  // namespace
}  // namespace quarnel::review::anchor

namespace quarnel::review::anchor {
namespace {

// Parses with the Markdown parser directly, without the render passes, and collects each top-level
// node on its own. The hash is left empty since these tests look only at text and lines. The arena
// owns the nodes, so the collecting has to finish before it goes out of scope.
std::vector<BlockText> blocks_of(std::string_view text) {
  markdown::Arena arena;
  markdown::Options options;
  options.tables = true;
  options.strikethrough = true;
  const markdown::Node* doc = markdown::parse(arena, text, options);
  std::vector<BlockText> out;
  for (const markdown::Node* n = doc->first; n; n = n->next) {
    BlockCollector c;
    collect(*n, c);
    out.push_back(c.finish("", n->pos.start_line, n->pos.end_line));
  }
  return out;
}

// Checks that what a reader sees is collected and the markup is not, with a line number that stays
// right for each character.
TEST(Collect, VisibleTextOfParsedBlocks) {
  const auto blocks = blocks_of(
      "Some *emphasis* and `code`\n"   // 1
      "on [two](http://x) lines.  \n"  // 2
      "Hard break.\n"                  // 3
      "\n"                             // 4
      "```sh\n"                        // 5
      "make  all\n"                    // 6
      "```\n"                          // 7
      "\n"                             // 8
      "> quoted\n"                     // 9
      "> - item <b>x</b>\n"            // 10
      "\n"                             // 11
      "| a | b |\n|---|---|\n| 1 | ~~2~~ |\n");
  ASSERT_EQ(blocks.size(), 4u);
  // The emphasis marks, the backticks and the link target are gone. The soft line break and the
  // hard one, made by two trailing spaces, each become one space.
  EXPECT_EQ(blocks[0].chars, U"Some emphasis and code on two lines. Hard break.");
  EXPECT_EQ(blocks[0].lines.front(), 1u);
  // `lines` runs parallel to `chars`, so a position found in the text can be used directly as an
  // index for its source line.
  EXPECT_EQ(blocks[0].lines[blocks[0].chars.find(U"two")], 2u);
  EXPECT_EQ(blocks[0].lines.back(), 3u);
  EXPECT_EQ(blocks[1].chars, U"make all");
  EXPECT_EQ(blocks[1].lines.front(), 6u);
  EXPECT_EQ(blocks[2].chars, U"quoted item x");
  EXPECT_EQ(blocks[2].lines.back(), 10u);
  // Cells are separated by one space, within a row and between rows, and the delimiter row adds
  // nothing.
  EXPECT_EQ(blocks[3].chars, U"a b 1 2");
}

// With 50,000 nested quotes, a walk that used one stack frame for each level could run out of
// stack. The whole nest is still one top-level block.
TEST(Collect, DeepNestingDoesNotRecurse) {
  const std::string deep = std::string(50'000, '>') + " bottom\n";
  const auto blocks = blocks_of(deep);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].chars, U"bottom");
}

}  // namespace
}  // namespace quarnel::review::anchor

namespace quarnel::review::anchor {
namespace {

using markdown::Node;
using markdown::NodeKind;

// Moves `nodes` (siblings, in order) into a new named container where the first stood: the
// shape the tab and Markdown-in-HTML passes and the annotated-code wrapper leave in the tree.
Node* wrap_in(markdown::Arena& arena, std::string_view name, std::initializer_list<Node*> nodes) {
  Node* c = arena.make(NodeKind::NamedContainer, (*nodes.begin())->pos);
  c->literal = arena.intern(name);
  // The container goes in while the first node is still in the tree, because that node marks the
  // place. Detaching it first would lose the position.
  markdown::insert_before(*nodes.begin(), c);
  for (Node* n : nodes) {
    markdown::detach(n);
    markdown::append_child(c, n);
  }
  return c;
}

// Copies the pointers before the tree is changed, so that `top[i]` keeps naming the same node
// after some of them have moved into containers.
std::vector<Node*> children(Node* root) {
  std::vector<Node*> out;
  for (Node* n = root->first; n; n = n->next) out.push_back(n);
  return out;
}

TEST(ShownBlocks, FrontMatterAndTabLabelsAreNotBlocks) {
  const std::string text =
      "---\ntitle: x\n---\n"  // 1-3
      "# Title\n"             // 4
      "\n"
      "Label one\n"  // 6
      "\n"
      "Body one.\n"  // 8
      "\n"
      "Label two\n"  // 10
      "\n"
      "Body two.\n"  // 12
      "\n"
      "In HTML.\n"  // 14
      "\n"
      "```sh\nmake\n```\n"  // 16-18
      "\n"
      "Plain.\n";  // 20
  markdown::Arena arena;
  std::vector<structure::dialect::Problem> problems;
  Node* root = render::parse::parse_reporting(arena, text, structure::dialect::Dialect{}, problems);
  const std::vector<Node*> top = children(root);
  // Front matter, the title, two labels with their bodies, the HTML paragraph, the code and the
  // last paragraph. The indexes used below depend on this count.
  ASSERT_EQ(top.size(), 9u);
  ASSERT_EQ(top[0]->kind, NodeKind::FrontMatter);
  // The tab pass is not part of the build yet: its groups are made by hand.
  Node* one = wrap_in(arena, "qnv-tab", {top[2], top[3]});
  Node* two = wrap_in(arena, "qnv-tab selected", {top[4], top[5]});
  // The two tabs now stand among the root's children, so they can be wrapped once more. This gives
  // containers inside a container, which the walk has to enter.
  wrap_in(arena, "qnv-tabs", {one, two});
  wrap_in(arena, "qnv-md", {top[6]});
  wrap_in(arena, "qnv-annotated", {top[7]});
  const std::vector<std::string_view> lines = render::parse::source_lines(text);
  const Doc doc = doc_from_tree(*root, lines, Doc::make(text, {}).headings, Containers::named());

  std::vector<std::u32string> texts;
  for (const auto& b : doc.blocks) texts.push_back(b.chars);
  // Six of the nine nodes remain: the front matter and both labels drop out, while the bodies
  // appear in source order as if the containers were not there.
  EXPECT_EQ(texts, (std::vector<std::u32string>{U"Title", U"Body one.", U"Body two.", U"In HTML.",
                                                U"make", U"Plain."}));
  const render::Block body = render::block(lines, 8, 8, 9);
  EXPECT_EQ(doc.blocks[1].hash, body.hash);
  EXPECT_EQ(doc.blocks[4].start_line, 16u);
  EXPECT_EQ(doc.blocks[4].end_line, 18u);
  // A label's text is in no block: the note keeps its lines and takes the next block's hash.
  EXPECT_EQ(anchor_with(doc, false, "Label one", 6, 6),
            (Anchor{"Label one", "", "", {"Title"}, body.hash.str(), 6, 6}));
  EXPECT_EQ(anchor_with(doc, false, "Body two", 12, 12).start_line, 12u);
  // Only exact names are containers.
  one->literal = arena.intern("qnv-tab  selected");
  // With two spaces the name no longer matches, and the count drops from six to five.
  EXPECT_EQ(doc_from_tree(*root, lines, {}, Containers::named()).blocks.size(), 5u);
}

// A handbook and the same handbook after an edit: a paragraph added, the sections swapped,
// emphasis turned strong.
constexpr std::string_view kBefore =
    "---\n"                                      // 1
    "title: Handbook\n"                          // 2
    "---\n"                                      // 3
    "# Handbook\n"                               // 4
    "\n"                                         // 5
    "## Install\n"                               // 6
    "\n"                                         // 7
    "Run the tool. Then\n"                       // 8
    "run the tool again\n"                       // 9
    "and run the tool.\n"                        // 10
    "\n"                                         // 11
    "- Download the *archive* from the site.\n"  // 12
    "- Unpack the archive and run `setup`.\n"    // 13
    "\n"                                         // 14
    "```sh\n"                                    // 15
    "make install\n"                             // 16
    "```\n"                                      // 17
    "\n"                                         // 18
    "## Use\n"                                   // 19
    "\n"                                         // 20
    "| Option | Meaning |\n"                     // 21
    "|---|---|\n"                                // 22
    "| -v | verbose output |\n"                  // 23
    "\n"                                         // 24
    "Shared paragraph.\n"                        // 25
    "\n"                                         // 26
    "Shared paragraph.\n";                       // 27

// Swapping the sections moves lines in both directions: Install goes down by 12, from 8 to 20 for
// example, and Use goes up by 11, from 23 to 12. The moved lines expected in the tests below
// follow from these two numbers.
constexpr std::string_view kAfter =
    "---\n"                                        // 1
    "title: Handbook\n"                            // 2
    "---\n"                                        // 3
    "# Handbook\n"                                 // 4
    "\n"                                           // 5
    "A new introduction.\n"                        // 6
    "\n"                                           // 7
    "## Use\n"                                     // 8
    "\n"                                           // 9
    "| Option | Meaning |\n"                       // 10
    "|---|---|\n"                                  // 11
    "| -v | verbose output |\n"                    // 12
    "\n"                                           // 13
    "Shared paragraph.\n"                          // 14
    "\n"                                           // 15
    "Shared paragraph.\n"                          // 16
    "\n"                                           // 17
    "## Install\n"                                 // 18
    "\n"                                           // 19
    "Run the tool. Then\n"                         // 20
    "run the tool again\n"                         // 21
    "and run the tool.\n"                          // 22
    "\n"                                           // 23
    "- Download the **archive** from the site.\n"  // 24
    "- Unpack the archive and run `setup`.\n"      // 25
    "\n"                                           // 26
    "```sh\n"                                      // 27
    "make install\n"                               // 28
    "```\n";                                       // 29

// Notes are tied to blocks by hash and line, so both sides must cut a text into the same blocks in
// the same order.
TEST(Anchor, DocumentsAreTheRendersBlocksWithoutFrontMatter) {
  for (const std::string_view text : {kBefore, kAfter}) {
    const Doc doc = doc_of(text);
    const render::RenderResult rendered = render::render(text);
    // Stops the test here if the counts differ, since the loop uses one index for both lists.
    ASSERT_EQ(doc.blocks.size(), rendered.blocks.size());
    for (std::size_t i = 0; i < doc.blocks.size(); ++i) {
      EXPECT_EQ(doc.blocks[i].hash, rendered.blocks[i].hash) << i;
      EXPECT_EQ(doc.blocks[i].start_line, rendered.blocks[i].start_line) << i;
      EXPECT_EQ(doc.blocks[i].end_line, rendered.blocks[i].end_line) << i;
    }
    ASSERT_EQ(doc.headings.size(), rendered.outline.size());
    EXPECT_EQ(doc.headings[1].text, rendered.outline[1].text);
  }
  // Front matter is no block: a note there keeps its lines and the next block's hash.
  const Doc doc = doc_of(kBefore);
  EXPECT_EQ(anchor_with(kBefore, false, "Handbook", 2, 2, {}),
            (Anchor{"Handbook", "", "", {}, doc.blocks[0].hash, 2, 2}));
  EXPECT_EQ(text_at_lines(kBefore, 2, 3, {}), "");
  // Only front matter: no blocks at all.
  constexpr std::string_view bare = "---\ntitle: Handbook\n---\n";
  EXPECT_EQ(anchor_with(bare, false, " Handbook\n", 2, 2, {}),
            (Anchor{"Handbook", "", "", {}, "", 2, 2}));
  Review r;
  r.add(AnnotationKind::Text, Action::Fix, "",
        Anchor{"Handbook", "", "", {}, doc.blocks[0].hash, 2, 2}, 1);
  // The saved hash is a real one, but this text has no blocks to compare it with, so the note is
  // reported as unplaced.
  EXPECT_EQ(reanchor_with(r, bare, {}), std::vector<std::string>{r.notes[0].id});
}

// Anchors each passage in the first text, places all the notes together in the second, and
// compares lines, heading path and block hash.
TEST(Anchor, NotesFollowTheirPassagesAcrossAnEdit) {
  struct Case {
    const char* name;
    bool block;
    std::string_view quote;
    std::uint64_t line, last;
    std::uint64_t start, end;              // in kBefore, as anchored
    std::uint64_t moved_start, moved_end;  // in kAfter
    std::vector<std::string> path;         // in kAfter
  };
  const Case cases[] = {
      {"nearest", false, "run the tool", 10, 10, 10, 10, 22, 22, {"Handbook", "Install"}},
      {"across lines", false, "Then\nrun the tool", 8, 9, 8, 9, 20, 21, {"Handbook", "Install"}},
      {"inside emphasis",
       false,
       "archive from the",
       12,
       12,
       12,
       12,
       24,
       24,
       {"Handbook", "Install"}},
      {"code", false, "make install", 15, 17, 16, 16, 28, 28, {"Handbook", "Install"}},
      {"table cell", false, "verbose output", 23, 23, 23, 23, 12, 12, {"Handbook", "Use"}},
      {"block", true, "", 27, 27, 27, 27, 16, 16, {"Handbook", "Use"}},
  };
  Review review;
  for (const Case& c : cases) {
    const Anchor a = anchor_with(kBefore, c.block, c.quote, c.line, c.last, {});
    EXPECT_EQ(a.start_line, c.start) << c.name;
    EXPECT_EQ(a.end_line, c.end) << c.name;
    // Notes are added in the order of `cases`, so the loop after the move can pair them by index.
    review.add(c.block ? AnnotationKind::Block : AnnotationKind::Text, Action::Fix, c.name, a, 1);
  }
  // An agent rewrote a quote: the table is found again by its hash. Another note's passage
  // and block are both gone.
  Anchor table = anchor_with(kBefore, false, "verbose output", 23, 23, {});
  // Only the quote is changed. The hash still belongs to the table, whose source is the same in
  // both texts.
  table.quote = "loud output";
  const std::string table_id = review.add(AnnotationKind::Text, Action::Fix, "hash", table, 1);
  Anchor gone = anchor_with(kBefore, false, "Unpack", 13, 13, {});
  gone.quote = "Unwrap";
  // With neither the quote nor the hash present in the new text, no way of placing this note is
  // left.
  gone.block_hash = "0123456789abcdef";
  const std::string gone_id = review.add(AnnotationKind::Text, Action::Fix, "gone", gone, 1);
  // A copy taken before the move, to show at the end that a note without a place is not altered in
  // any field.
  const Annotation gone_note = review.notes.back();

  const std::vector<std::string> unplaced = reanchor_with(review, kAfter, {});
  EXPECT_EQ(unplaced, std::vector<std::string>{gone_id});
  const Doc after = doc_of(kAfter);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Annotation& n = review.notes[i];
    EXPECT_EQ(n.start_line, c.moved_start) << c.name;
    EXPECT_EQ(n.end_line, c.moved_end) << c.name;
    EXPECT_EQ(n.heading_path, c.path) << c.name;
    // Looks up the block that now holds the note, because its hash must replace the saved one. The
    // list item with the changed emphasis is such a case: its quote is found although its source
    // was edited.
    const auto held =
        std::find_if(after.blocks.begin(), after.blocks.end(), [&](const BlockText& b) {
          return b.start_line <= n.start_line && n.start_line <= b.end_line;
        });
    ASSERT_NE(held, after.blocks.end()) << c.name;
    EXPECT_EQ(n.block_hash, held->hash) << c.name;
  }
  const Annotation& by_hash = review.notes[std::size(cases)];
  EXPECT_EQ(by_hash.id, table_id);
  EXPECT_EQ(by_hash.start_line, 10u);
  EXPECT_EQ(by_hash.end_line, 12u);
  EXPECT_EQ(by_hash.quote, "loud output");
  EXPECT_EQ(review.notes.back(), gone_note);
  EXPECT_EQ(text_at_lines(kAfter, 21, 22, {}), "run the tool again and run the tool.");
  // The range runs past the last line of the text and is cut at the end of the code block.
  EXPECT_EQ(text_at_lines(kAfter, 28, 40, {}), "make install");
}

// Whatever the input, the calls must return and the lines must stay in order. What is found
// matters only in the checks after the loop.
TEST(Anchor, BadDocumentsStillGiveAnAnchor) {
  const std::string deep = std::string(20'000, '>') + " bottom\n";
  // The explicit length 4 keeps the bytes after the NUL, where a plain literal would end. The
  // others are empty text, invalid UTF-8, CR LF line ends, very deep nesting and front matter that
  // is never closed.
  const std::string texts[] = {
      "",   "\xff\xfe\n\nword\n",           std::string("a\0b\n", 4), "\r\n\r\nx\r\ny\r\n",
      deep, "---\nunclosed: front matter\n"};
  for (const std::string& text : texts) {
    const Anchor a = anchor_with(text, false, "word", 3, 3, {});
    EXPECT_LE(a.start_line, a.end_line);
    Review r;
    r.add(AnnotationKind::Text, Action::Fix, "", a, 1);
    (void)reanchor_with(r, text, {});
    (void)text_at_lines(text, 1, 3, {});
  }
  EXPECT_EQ(anchor_with("\xff\xfe\n\nword\n", false, "word", 3, 3, {}).start_line, 3u);
  EXPECT_EQ(anchor_with("\r\n\r\nx\r\ny\r\n", false, "x y", 3, 4, {}).end_line, 4u);
  EXPECT_EQ(text_at_lines(deep, 1, 1, {}), "bottom");
}

}  // namespace
}  // namespace quarnel::review::anchor
