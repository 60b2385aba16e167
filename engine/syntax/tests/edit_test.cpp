// Sources made by editing others: over many random edits of the repository's documents,
// chained one upon another, each edited source has the tree of the fresh parse of its
// text, numbered in its order; an edit inside a paragraph parses only its stretch and
// numbers only its nodes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "../fuzz/edit_check.hpp"
#include "morvane/syntax/edit.hpp"
#include "morvane/syntax/parser.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::syntax {
namespace {

std::vector<std::string> repository_documents() {
  std::vector<std::string> out;
  const std::filesystem::path root(QUARNEL_SOURCE_DIR);
  for (const char* dir : {"engine", "examples"}) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(root / dir)) {
      if (!e.is_regular_file() || e.path().extension() != ".mrv") continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      out.push_back(ss.str());
    }
  }
  return out;
}

// Pieces chosen for what they open, close or break: paragraph breaks, list and heading
// markers at a line's start, delimiters, raw and comments, code, indentation, CR LF.
constexpr const char* kPieces[] = {"word",
                                   " ",
                                   "\n",
                                   "\n\n",
                                   "\n\n\n",
                                   "*",
                                   "_",
                                   "- ",
                                   "+ ",
                                   "/ term: ",
                                   "= ",
                                   "== ",
                                   "#",
                                   "[",
                                   "]",
                                   "(",
                                   ")",
                                   "`",
                                   "```",
                                   "/*",
                                   "*/",
                                   "// x",
                                   "\\",
                                   "$",
                                   "$x$",
                                   "  ",
                                   "\t",
                                   "\r\n",
                                   "\r",
                                   "é",
                                   "\u2028",
                                   "#link(\"x\")[y]",
                                   "<lab>",
                                   "@lab",
                                   "#let a = 1",
                                   "#{",
                                   "}",
                                   "~",
                                   "'",
                                   "\"",
                                   "-- ",
                                   "...",
                                   "\n  ",
                                   "\n- item\n",
                                   "#set text(size: 9pt)\n"};

TEST(SourceEdit, RandomEditsOfTheRepositoryDocumentsParseAsFreshSources) {
  const auto docs = repository_documents();
  ASSERT_GT(docs.size(), 20u);
  std::mt19937 rng(20261221);
  const std::size_t before = incremental_parses();
  std::size_t edits = 0, renumbered = 0;
  for (const auto& doc : docs) {
    Source cur(FileId::from_raw(1), doc);
    for (int step = 0; step < 24; ++step) {
      std::string text(cur.text());
      const std::size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
      const std::size_t cut =
          std::min<std::size_t>(rng() % 3 == 0 ? rng() % 24 : 0, text.size() - at);
      std::string insert;
      if (rng() % 4 == 0 && !text.empty()) {
        const std::size_t from = rng() % text.size();
        insert = text.substr(from, rng() % 40);
      } else {
        insert = kPieces[rng() % std::size(kPieces)];
      }
      text.replace(at, cut, insert);
      // The base mostly walked as evaluation walks it (which gives shared records'
      // children spans of their own), now and then not, then edited.
      std::vector<const SyntaxNode*> walk;
      if (step % 3 != 0) walk.push_back(&cur.root());
      while (!walk.empty()) {
        const SyntaxNode* n = walk.back();
        walk.pop_back();
        for (const SyntaxNode& k : n->children()) walk.push_back(&k);
      }
      const std::size_t parsed = incremental_parses();
      Source next = cur.edited(text);
      const Source fresh(FileId::from_raw(1), text);
      ASSERT_TRUE(fuzz::edited_like_fresh(cur, next, fresh, incremental_parses() != parsed))
          << "edit at " << at << " cutting " << cut << " inserting '" << insert << "'";
      if (next.hash128() != fresh.hash128()) ++renumbered;
      cur = next;
      ++edits;
    }
  }
  // Many edits land inside one stretch between paragraph breaks and make no error
  // (the test documents are dense with code and errors), and many of those change the
  // number of nodes, which numbers only the stretch.
  EXPECT_GT(incremental_parses() - before, edits / 10);
  EXPECT_GT(renumbered, edits / 20);
}

TEST(SourceEdit, AWordChangedInAParagraphParsesOnlyItsStretch) {
  const std::string para = "A paragraph of words with *strong* text and a #link(\"x\")[link].";
  std::string doc = "= Title\n\n";
  for (int i = 0; i < 30; ++i) doc += para + "\n\n- an item\n- another\n\n";
  const Source old(FileId::from_raw(1), doc);
  const struct {
    std::size_t at, cut;
    const char* insert;
    bool partial;
  } cases[] = {
      {200, 5, "cat", true},   // a word in a paragraph
      {200, 0, " new", true},  // words added
      {0, 1, "==", true},      // the first stretch
      {doc.size(), 0, " end", true},
      {203, 0, "\n\n", true},  // a paragraph split
      {203, 0, "#f(", false},  // an unclosed call: an error, parsed whole
      {203, 0, "```", false},  // raw that runs on past the break
      {7, 3, "", true},        // the first break taken out: the stretch grows
  };
  for (const auto& c : cases) {
    std::string text = doc;
    text.replace(c.at, c.cut, c.insert);
    const std::size_t before = incremental_parses();
    EXPECT_TRUE(fuzz::check_edit(doc, text)) << c.at << " " << c.insert;
    EXPECT_EQ(incremental_parses() - before, c.partial ? 1u : 0u) << c.at << " " << c.insert;
  }
  // An unchanged text is the same source.
  EXPECT_EQ(old.edited(doc).hash128(), old.hash128());
}

// Well-formedness is read only where an edit reached, so the edges of that stretch must
// not cut a character of the text around it in two.
TEST(SourceEdit, AnEditedTextIsWellFormedOnlyWhereItsEditKeepsWholeCharacters) {
  const std::string doc =
      "Caf\xC3\xA9 na\xC3\xAFve \xE2\x82\xAC"
      "5 \xF0\x9F\x98\x80 end";
  const Source old(FileId::from_raw(1), doc);
  const struct {
    std::size_t at, cut;
    std::string insert;
    bool valid;
  } cases[] = {
      {0, 1, "c", true},                   // plain bytes
      {4, 1, "\xA8", true},                // the second byte of é swapped: è
      {4, 1, "x", false},                  // a lead byte left without its continuation
      {3, 1, "e", false},                  // a continuation left without its lead
      {3, 2, "e", true},                   // the whole character replaced
      {11, 0, "\x80", false},              // a stray continuation inserted
      {doc.size(), 0, "\xE2\x82", false},  // a character cut short at the end
      {doc.size() - 4, 4, "", true},       // the last word taken out
      {20, 1, "", false},                  // the emoji's last-but-one byte taken out
      {18, 4, "\xF0\x9F\x98\x81", true},   // one emoji for another
      {13, 1, "\xE3", true},               // the euro's lead byte swapped: another character
      {0, doc.size(), "", true},           // everything taken out
  };
  for (const auto& c : cases) {
    std::string text = doc;
    text.replace(c.at, c.cut, c.insert);
    EXPECT_EQ(valid_edit(old, text), c.valid) << c.at << " " << c.cut;
    EXPECT_EQ(valid_edit(old, text), utils::valid_utf8(text)) << c.at << " " << c.cut;
    // An ill-formed edit still gives the source a fresh parse of the text makes; a
    // well-formed one its tree.
    const std::size_t before = incremental_parses();
    const Source edited = old.edited(text);
    const Source fresh(FileId::from_raw(1), text);
    if (!c.valid) {
      EXPECT_EQ(edited.hash128(), fresh.hash128());
    } else {
      EXPECT_TRUE(fuzz::edited_like_fresh(old, edited, fresh, incremental_parses() != before));
    }
  }
}

}  // namespace
}  // namespace morvane::syntax

namespace morvane::syntax {
namespace {

const FileId kId = FileId::from_raw(1);

// A text of paragraphs, each a few words, one of them strong.
std::string paragraphs(int n) {
  std::string doc;
  for (int i = 0; i < n; ++i) doc += "Words of paragraph " + std::to_string(i) + " and *more*.\n\n";
  return doc;
}

TEST(SourceEdit, AnEditThatAddsNodesNumbersOnlyItsStretch) {
  const std::string doc = paragraphs(40);
  const struct {
    const char* name;
    const char* cut;
    const char* insert;
    bool fresh;  // numbered as a fresh parse numbers it
  } cases[] = {
      {"a word for another", "paragraph 20", "passage 20", true},
      {"a word made strong", "paragraph 20", "*paragraph* 20", false},
      {"words added", "paragraph 20", "a _new_ paragraph 20", false},
      {"a strong word taken out", "paragraph 20 and *more*", "paragraph 20 and more", false},
      {"the paragraph split", "paragraph 20", "paragraph\n\n20", false},
  };
  const Source old(kId, doc);
  for (const auto& c : cases) {
    std::string text = doc;
    text.replace(text.find(c.cut), std::string_view(c.cut).size(), c.insert);
    const std::size_t before = incremental_parses();
    const Source edited = old.edited(text);
    const Source fresh(kId, text);
    ASSERT_EQ(incremental_parses() - before, 1u) << c.name;
    EXPECT_TRUE(fuzz::edited_like_fresh(old, edited, fresh, true)) << c.name;
    EXPECT_EQ(edited.hash128() == fresh.hash128(), c.fresh) << c.name;
    EXPECT_EQ(fuzz::same_tree(edited.root(), fresh.root()), c.fresh) << c.name;
    // The other paragraphs keep their records too, spans inside them included.
    const auto a = old.root().children(), b = edited.root().children();
    EXPECT_TRUE(fuzz::same_tree(a[3], b[3])) << c.name;
    EXPECT_TRUE(fuzz::same_tree(a[a.size() - 3], b[b.size() - 3])) << c.name;
    // Edited again, there and elsewhere, and back: each numbered in order, the spans
    // of the rest kept; back at the first text, its hash tells whether the numbers are
    // the first ones.
    Source cur = edited;
    for (const std::string& next : {text.substr(0, 10) + "_x_" + text.substr(10),
                                    doc.substr(0, 10) + "_x_" + doc.substr(10), doc}) {
      const std::size_t parsed = incremental_parses();
      const Source again = cur.edited(next);
      EXPECT_TRUE(
          fuzz::edited_like_fresh(cur, again, Source(kId, next), incremental_parses() != parsed))
          << c.name;
      cur = again;
    }
  }
}

// Text typed at the end of a file, a key at a time, takes numbers from the free ones past
// the end at the pace of a fresh numbering: the text before it keeps its spans, and a
// node added inside what was typed still finds a gap.
TEST(SourceEdit, TextTypedAtTheEndLeavesTheSpansBeforeIt) {
  const std::string doc = paragraphs(20);
  const Source first(kId, doc);
  Source cur = first;
  std::string text = doc;
  std::string typed;
  for (int i = 0; i < 6; ++i) typed += "Typed words, " + std::to_string(i) + " by one.\n\n";
  const std::size_t before = incremental_parses();
  for (const char c : typed) {
    text += c;
    cur = cur.edited(text);
  }
  EXPECT_EQ(incremental_parses() - before, typed.size());
  // All but the last paragraph, which the first key's stretch took in.
  const auto a = first.root().children(), b = cur.root().children();
  ASSERT_GT(b.size(), a.size());
  std::size_t kept = a.size() - 1;
  while (kept > 0 && a[kept - 1].kind() != SyntaxKind::Parbreak) --kept;
  ASSERT_GT(kept, a.size() / 2);
  for (std::size_t k = 0; k < kept; ++k) ASSERT_EQ(a[k].span(), b[k].span()) << k;
  const std::size_t at = text.find("words, 2");
  std::string strong = text;
  strong.replace(at, 5, "*words*");
  const std::size_t parsed = incremental_parses();
  const Source edited = cur.edited(strong);
  ASSERT_EQ(incremental_parses() - parsed, 1u);
  EXPECT_TRUE(fuzz::edited_like_fresh(cur, edited, Source(kId, strong), true));
}

// The tree of `text` made from `old`, the tree of another text, as an edit makes it:
// the top-level children both trees share at their ends kept with their spans, the ones
// between from the parse of `text`. Returns the children replaced.
struct Replaced {
  SyntaxNode root;
  std::size_t first, old_last, new_last;
};
Replaced replaced(const SyntaxNode& old, std::string_view text) {
  const SyntaxNode made = parse(text);
  const auto a = old.children(), b = made.children();
  auto same = [](const SyntaxNode& x, const SyntaxNode& y) {
    return fuzz::same_tree(x, y, false) && x.full_text().view() == y.full_text().view();
  };
  std::size_t first = 0;
  while (first < a.size() && first < b.size() && same(a[first], b[first])) ++first;
  std::size_t tail = 0;
  while (tail < a.size() - first && tail < b.size() - first &&
         same(a[a.size() - 1 - tail], b[b.size() - 1 - tail]))
    ++tail;
  std::vector<SyntaxNode> kids(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(first));
  kids.insert(kids.end(), b.begin() + static_cast<std::ptrdiff_t>(first),
              b.end() - static_cast<std::ptrdiff_t>(tail));
  kids.insert(kids.end(), a.end() - static_cast<std::ptrdiff_t>(tail), a.end());
  return {SyntaxNode::inner(SyntaxKind::Markup, std::move(kids)), first, a.size() - tail,
          b.size() - tail};
}

// Numbered within few numbers, the gaps between nodes run out: a wider range of children
// takes the new ones in, or the whole tree is numbered again.
TEST(Renumbering, AGapTooSmallNumbersAWiderRangeThenTheWholeNode) {
  const std::string doc = paragraphs(12);
  const std::uint64_t d = parse(doc).descendants();
  const struct {
    const char* name;
    std::uint64_t room;  // numbers for the tree: low 2, high 2 + room
    const char* cut;
    const char* insert;
    bool widened, whole;
  } cases[] = {
      {"room enough", Span::kNumberHigh - 2, "paragraph 6", "paragraph *6*", false, false},
      // The free numbers lie after the tree's nodes: the range grows until it reaches
      // them, or the start too, which numbers the whole tree.
      {"tight, near the end", 2 * d, "paragraph 9", "paragraph *9*", true, false},
      {"a tight start", 2 * d, "paragraph 0", "paragraph *0*", true, true},
      {"a tight end", 2 * d, "11 and *more*.\n\n", "11 and *more*.\n\nNew *words*.", false, false},
      {"a tight word swap", 2 * d, "paragraph 6", "paragraph 9", false, false},
  };
  for (const auto& c : cases) {
    SyntaxNode old = parse(doc);
    ASSERT_TRUE(old.numberize(kId, 2, 2 + c.room).has_value()) << c.name;
    std::string text = doc;
    const std::string cut = c.cut;
    const std::size_t at = text.find(cut);
    ASSERT_NE(at, std::string::npos) << c.name;
    ASSERT_EQ(text.find(cut, at + 1), std::string::npos) << c.name;
    text.replace(at, cut.size(), c.insert);
    Replaced r = replaced(old, text);
    const auto done =
        number_edited(r.root, old, kId, r.first, r.old_last, r.new_last, 2, 2 + c.room, true);
    ASSERT_TRUE(done.has_value()) << c.name;
    EXPECT_EQ(done->whole, c.whole) << c.name;
    EXPECT_EQ(done->first < r.first || done->last > r.new_last, c.widened) << c.name;
    EXPECT_TRUE(fuzz::numbered_in_order(r.root, kId)) << c.name;
    EXPECT_TRUE(fuzz::same_tree(r.root, parse(text), false)) << c.name;
    // Outside what was numbered, every child keeps its span.
    const auto a = old.children(), b = r.root.children();
    for (std::size_t k = 0; k < done->first; ++k) EXPECT_EQ(a[k].span(), b[k].span()) << c.name;
    for (std::size_t k = done->last; k < b.size(); ++k)
      EXPECT_EQ(a[k + a.size() - b.size()].span(), b[k].span()) << c.name;
    // A fresh numbering within the same interval gives the same numbers when it says so.
    SyntaxNode again = r.root;
    ASSERT_TRUE(again.numberize(kId, 2, 2 + c.room).has_value());
    if (done->fresh) {
      EXPECT_TRUE(fuzz::same_tree(r.root, again)) << c.name;
    }
  }
  // No room at all: the whole tree does not fit either, and says so.
  SyntaxNode old = parse(doc);
  ASSERT_TRUE(old.numberize(kId, 2, 2 + d).has_value());
  Replaced r = replaced(old, doc + "more");
  EXPECT_FALSE(
      number_edited(r.root, old, kId, r.first, r.old_last, r.new_last, 2, 2 + d, true).has_value());
}

}  // namespace
}  // namespace morvane::syntax
