// The memory of the parse tree: pieces given back as the tree is freed, in any order and
// on any thread, and trees made or copied outside a parse.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "quarnel/asciidoc/parser.hpp"

namespace quarnel::asciidoc {
namespace {

// Enough paragraphs and list items to fill many pieces.
std::string many_blocks() {
  std::string text;
  for (int k = 0; k < 20000; ++k)
    text += "A *paragraph* with `code` and _marks_.\n\n* an item\n* another\n\n";
  return text;
}

TEST(TreeMemory, PiecesComeBackAsTheTreeIsFreedBlockByBlock) {
  const std::size_t before = memory::live_pieces();
  {
    Document d = parse(many_blocks());
    const std::size_t whole = memory::live_pieces();
    ASSERT_GT(whole, before + 4);
    // Freed in document order, as the conversion frees it: the early pieces go first.
    for (std::size_t k = 0; k < d.blocks.size() / 2; ++k) d.blocks[k] = Block();
    EXPECT_LT(memory::live_pieces(), whole - 2);
  }
  EXPECT_EQ(memory::live_pieces(), before);
}

TEST(TreeMemory, ATreeMayBeFreedOnAnotherThread) {
  const std::size_t before = memory::live_pieces();
  Document d = parse(many_blocks());
  std::thread([moved = std::move(d)]() mutable { moved = Document(); }).join();
  EXPECT_EQ(memory::live_pieces(), before);
}

// The nodes' vectors, not their texts: those view into the document's.
TEST(TreeMemory, CopiesOutsideAParseOutliveIt) {
  Blocks kept;
  {
    const Document d = parse("= T\n\nSome *strong* text.\n\n* one\n* two\n");
    for (const Block& b : d.blocks) {
      Block copy;
      copy.kind = b.kind;
      copy.inlines = b.inlines;
      kept.push_back(std::move(copy));
    }
    kept.front().inlines.emplace_back();
  }
  ASSERT_EQ(kept.size(), 2u);
  ASSERT_EQ(kept[0].inlines.size(), 4u);
  EXPECT_EQ(kept[0].inlines[1].style, Style::Strong);
  ASSERT_EQ(kept[0].inlines[1].children.size(), 1u);
  EXPECT_EQ(kept[0].inlines[1].children[0].location.column, 7u);
}

}  // namespace
}  // namespace quarnel::asciidoc
