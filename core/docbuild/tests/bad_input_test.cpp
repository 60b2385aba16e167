// Hostile and degenerate texts: no crash, bounded time and a tree of bounded depth.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <utility>

#include "quarnel/docbuild/build.hpp"
#include "quarnel/docbuild/describe.hpp"
#include "quarnel/doc/lower.hpp"
#include "quarnel/docbuild/speech.hpp"
#include "quarnel/structure/outline.hpp"

namespace quarnel::doc {
namespace {

// This dialect turns on each extension named here, so a short marker such as "++" or "!!!" in a
// test text can reach the code of its extension.
Document md(std::string_view text) {
  structure::dialect::Dialect all{.tabbed = true,
                                  .details = true,
                                  .emoji = true,
                                  .icons = true,
                                  .attr_list = true,
                                  .md_in_html = true,
                                  .keys = true,
                                  .superfences = true,
                                  .highlight = true};
  return docbuild::from_source(text, util::format::Format::Markdown, std::nullopt, all);
}

// The children of a block or inline, as pointers, for a walk without recursion.
struct Depths {
  // The deepest block level met. A top-level block counts as 1, so 0 means the document has no
  // blocks.
  std::size_t blocks = 0;
  // The deepest inline level, counted from 1 again for each inline list that a block holds. The
  // depth of the block itself isn't added.
  std::size_t inlines = 0;
  std::size_t text_bytes = 0;
};

// Two vectors serve as stacks, so a tree that came out far too deep fails a test's limit instead
// of exhausting the call stack in this walk.
Depths depths(const Document& d) {
  Depths out;
  std::vector<std::pair<const Block*, std::size_t>> blocks;
  std::vector<std::pair<const Inline*, std::size_t>> inlines;
  for (const Block& b : d.blocks) blocks.emplace_back(&b, 1);
  auto add_blocks = [&](const Blocks& list, std::size_t depth) {
    for (const Block& b : list) blocks.emplace_back(&b, depth + 1);
  };
  auto add_inlines = [&](const Inlines& list) {
    for (const Inline& i : list) inlines.emplace_back(&i, 1);
  };
  // Blocks are used up first, because visiting them fills the inline stack. The last in, first out
  // order doesn't matter: only maxima and a sum are kept.
  while (!blocks.empty()) {
    // The pair is copied, not bound by reference: pop_back ends the stored element, and the visit
    // below may grow the vector.
    auto [b, depth] = blocks.back();
    blocks.pop_back();
    out.blocks = std::max(out.blocks, depth);
    std::visit(
        [&](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          // The requires tests compile a branch just for alternatives that have the member, so one
          // lambda can visit the whole variant.
          if constexpr (requires { k.blocks; }) add_blocks(k.blocks, depth);
          if constexpr (requires { k.inlines; }) add_inlines(k.inlines);
          // An item adds no level of its own: the blocks in an item of a list at depth 2 count as
          // depth 3.
          if constexpr (std::is_same_v<K, block::List>)
            for (const Item& i : k.items) add_blocks(i.blocks, depth);
          if constexpr (std::is_same_v<K, block::Definitions>)
            for (const DefinitionItem& e : k.items) {
              add_inlines(e.term);
              for (const Definition& def : e.definitions) add_blocks(def.blocks, depth);
            }
          if constexpr (std::is_same_v<K, block::Table>)
            for (const Row& r : k.rows)
              for (const Cell& c : r.cells) add_inlines(c.inlines);
        },
        b->kind);
  }
  while (!inlines.empty()) {
    auto [in, depth] = inlines.back();
    inlines.pop_back();
    out.inlines = std::max(out.inlines, depth);
    std::visit(
        [&](const auto& k) {
          // A child counts one level deeper than its parent, whatever kind the parent is.
          if constexpr (requires { k.children; })
            for (const Inline& c : k.children) inlines.emplace_back(&c, depth + 1);
          if constexpr (requires { k.text; }) out.text_bytes += k.text.size();
        },
        in->kind);
  }
  return out;
}

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The limit of 40 is what the test accepts, set against texts that open up to 10000 levels. A cap
// on depth may flatten the tree but must keep the innermost word.
TEST(BadInputTest, DeepNestingIsCappedAndNothingIsLost) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"quotes", repeat("> ", 10000) + "deep\n"},
      {"bullets", repeat("- ", 10000) + "deep\n"},
      {"ordered", repeat("1. ", 10000) + "deep\n"},
      {"quote and list", repeat("> - ", 5000) + "deep\n"},
      {"emphasis", repeat("*", 10000) + "deep" + repeat("*", 10000) + "\n"},
      {"links", repeat("[", 10000) + "deep" + repeat("](u)", 10000) + "\n"},
      {"strong and strike", repeat("**~~", 2500) + "deep" + repeat("~~**", 2500) + "\n"},
      {"admonitions",
       [] {
         // Line i is indented by 4 * i spaces, which puts each note in the body of the one before.
         // The last marker has 796 spaces, so "deep" at 800 is the body of the innermost note.
         std::string s;
         for (int i = 0; i < 200; ++i)
           s += std::string(4 * static_cast<std::size_t>(i), ' ') + "!!! note\n";
         return s + std::string(800, ' ') + "deep\n";
       }()},
      {"raw divs", repeat("<div>", 10000) + "\ndeep\n"},
      {"footnotes",
       [] {
         // A chain rather than a nesting: note 0 refers to note 1, and so on up to note 999, whose
         // reference to 1000 has no definition.
         std::string s = "x[^0]\n\n";
         for (int i = 0; i < 1000; ++i)
           s += "[^" + std::to_string(i) + "]: see[^" + std::to_string(i + 1) + "]\n";
         return s;
       }()},
  };
  for (const Case& c : cases) {
    Document d = md(c.text);
    Depths got = depths(d);
    EXPECT_LE(got.blocks, 40u) << c.what;
    EXPECT_LE(got.inlines, 40u) << c.what;
    // The script is made from the source text, not from the tree above, so it has to cope with the
    // nesting by itself.
    auto script = docbuild::speech_script(c.text, {});
    // Two cases skip this check: the footnotes have no such word, and the divs place it after raw
    // HTML tags.
    if (c.text.find("deep") != std::string::npos && c.text.find("<div>") == std::string::npos) {
      bool spoken = false;
      for (const auto& s : script) spoken |= s.text.find("deep") != std::string::npos;
      EXPECT_TRUE(spoken) << c.what << ": the text survives the cap";
    }
  }
}

// Seeded random edits of a document that uses every extension: whatever the parse makes of
// them, the tree builds, lowers and builds back the same, and the script and descriptions run.
TEST(BadInputTest, RandomEditsOfARichDocument) {
  // Binary mode keeps the line ends of the file as they are on platforms that would translate
  // them.
  std::ifstream in(std::string(QUARNEL_SOURCE_DIR) + "/core/docbuild/tests/data/speech/guide.md",
                   std::ios::binary);
  // The extra parentheses around the first iterator keep this line from being read as a function
  // declaration.
  std::string base((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that can't be opened reads as an empty string. Stopping here also matters for the
  // modulo by text.size() below, which needs a text with bytes in it.
  ASSERT_FALSE(base.empty());
  // The zero byte needs its explicit length, since a plain literal would end before it. The last
  // piece is the lead byte of a two-byte UTF-8 sequence, so inserting it can make the text
  // invalid.
  const std::string_view pieces[] = {"\n",
                                     "> ",
                                     "- ",
                                     "1. ",
                                     "    ",
                                     "```",
                                     "|",
                                     "*",
                                     "[",
                                     "]",
                                     "(",
                                     ")",
                                     "<div>",
                                     "</div>",
                                     "!!! note\n",
                                     "=== \"T\"\n",
                                     "++",
                                     ":",
                                     "{: .annotate }",
                                     "# (1)",
                                     "$",
                                     "\\",
                                     "[^1]",
                                     "\r",
                                     std::string_view("\0", 1),
                                     "\xC3"};
  // The fixed seed repeats the same edits in each run of the same build, so the round number in a
  // failure message is enough to find the text again.
  std::mt19937 rng(20261216);
  for (int round = 0; round < 300; ++round) {
    // Each round starts from the unedited text and makes 1 to 8 edits, so damage doesn't pile up
    // over the rounds.
    std::string text = base;
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      // The position may equal the size, which appends on insert and removes nothing on erase. One
      // further would make std::string throw.
      std::size_t at = rng() % (text.size() + 1);
      switch (rng() % 3) {
        case 0:
          text.insert(at, pieces[rng() % std::size(pieces)]);
          break;
        case 1:
          text.erase(at, rng() % 16);
          break;
        default:
          // substr returns a copy, so the string can take in a part of itself. Offsets count
          // bytes, so a cut may split a UTF-8 character.
          text.insert(at, text.substr(rng() % text.size(), rng() % 64));
          break;
      }
    }
    Document d = md(text);
    markdown::Arena arena;
    markdown::Node* root = lower::node(arena, markdown::Node{}, d.pos);
    for (const Block& b : d.blocks) markdown::append_child(root, lower::lower_block(arena, b));
    docbuild::Builder builder;
    // The ids come from the outline of the lowered tree and must be set before blocks() builds the
    // headings that are compared with d.
    builder.name_headings(
        structure::outline::headings(root, structure::outline::SlugStyle::Default));
    EXPECT_TRUE(builder.blocks(root) == d.blocks) << round << ":\n" << text;
    EXPECT_LE(depths(d).blocks, 40u) << round;
    auto script = docbuild::speech_script(text, {.read_code = round % 2 == 0});
    for (const auto& s : script) EXPECT_LE(s.start_line, s.end_line) << round;
    // The line ranges stay fixed while the edits change the number of lines, so they need not fit
    // the text. Each change must still give one description.
    auto described = docbuild::describe_changes_with(
        text, util::format::Format::Markdown, {},
        std::vector<render::BlockChange>{{render::BlockChangeKind::Added, 1, 30},
                                         {render::BlockChangeKind::Modified, 30, 60}});
    EXPECT_EQ(described.size(), 2u);
  }
}

TEST(BadInputTest, EmptyAndDegenerateDocuments) {
  const std::string_view texts[] = {"",
                                    "\n",
                                    "\n\n\n",
                                    "   \t  ",
                                    "\r\r\r",
                                    "---\ntitle: x\n---\n",
                                    "---\ntitle: x\n",
                                    std::string_view("\0\0\0", 3),
                                    "\xFF\xFE\xFD",
                                    "<!--",
                                    "[^x]:",
                                    "|",
                                    "```",
                                    "$$",
                                    "> [!NOTE]"};
  for (std::string_view text : texts) {
    Document d = md(text);
    EXPECT_LE(depths(d).blocks, 3u) << text;
    EXPECT_NO_FATAL_FAILURE(docbuild::speech_script(text, {}));
    auto changes = docbuild::describe_changes_with(
        text, util::format::Format::Markdown, {},
        std::vector<render::BlockChange>{{render::BlockChangeKind::Modified, 1, 3}});
    EXPECT_EQ(changes.size(), 1u);
  }
  EXPECT_TRUE(md("").blocks.empty());
  EXPECT_TRUE(md("---\ntitle: x\n---\n").blocks.empty()) << "front matter gives no block";
  EXPECT_TRUE(docbuild::speech_script("", {}).empty());
}

TEST(BadInputTest, InvalidUtf8BecomesReplacementCharacters) {
  // The literal is split because a hex escape takes in all hex digits that follow: in one piece,
  // the "b" would become part of the escape.
  Document d =
      md("a\xFF"
         "b\n");
  ASSERT_EQ(d.blocks.size(), 1u);
  const auto& text =
      std::get<inl::Text>(std::get<block::Paragraph>(d.blocks[0].kind).inlines.at(0).kind).text;
  EXPECT_EQ(text, "a\uFFFDb");
}

TEST(BadInputTest, AsciiDocTextGivesItsTree) {
  Document d =
      docbuild::from_source("= Title\n\nText\n", util::format::Format::AsciiDoc, std::nullopt, {});
  EXPECT_EQ(d.pos, (Pos{1, 1, 3, 4}));
  EXPECT_EQ(d.title, "Title");
  // The title line gives a block as well as d.title, so the paragraph is the second block.
  ASSERT_EQ(d.blocks.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<block::Paragraph>(d.blocks[1].kind));
}

}  // namespace
}  // namespace quarnel::doc
