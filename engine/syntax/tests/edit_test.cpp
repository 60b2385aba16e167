// Sources made by editing others: over many random edits of the repository's documents,
// chained one upon another, each edited source is the fresh parse of its text; an edit
// inside a paragraph parses only its stretch.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "../fuzz/edit_check.hpp"
#include "morvane/syntax/edit.hpp"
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
  std::size_t edits = 0;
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
      Source next = cur.edited(text);
      const Source fresh(FileId::from_raw(1), text);
      ASSERT_EQ(next.text(), fresh.text());
      ASSERT_TRUE(fuzz::same_tree(next.root(), fresh.root()))
          << "edit at " << at << " cutting " << cut << " inserting '" << insert << "'";
      ASSERT_TRUE(fuzz::same_diagnostics(next.root(), fresh.root()));
      ASSERT_EQ(next.lines().entries(), fresh.lines().entries());
      for (std::size_t b = 0; b <= text.size(); b += 13)
        ASSERT_EQ(next.lines().byte_to_column(b), fresh.lines().byte_to_column(b)) << b;
      cur = next;
      ++edits;
    }
  }
  // Many edits land inside one stretch between paragraph breaks and make no error
  // (the test documents are dense with code and errors).
  EXPECT_GT(incremental_parses() - before, edits / 10);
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
    // An ill-formed edit still gives the source a fresh parse of the text makes.
    EXPECT_EQ(old.edited(text).hash128(), Source(FileId::from_raw(1), text).hash128());
  }
}

}  // namespace
}  // namespace morvane::syntax
