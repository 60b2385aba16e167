// Comparing versions: the old HTML and the block changes, in the document's format.

#include <gtest/gtest.h>

#include "quarnel/history/compare.hpp"
#include "quarnel/render/render.hpp"
#include "quarnel/site/render_document.hpp"
#include "scratch_dir.hpp"

namespace quarnel::history {
namespace {

TEST(CompareVersions, IdenticalTextsGiveTheOldHtmlAndNoChanges) {
  const std::string text = "# Title\n\nOne.\n\nTwo.\n";
  // Without a document path the text is treated as Markdown, as the comparison with the plain
  // renderer shows.
  auto c = compare_versions(text, text, std::nullopt);
  EXPECT_TRUE(c.changes.empty());
  EXPECT_EQ(c.old_html, render::render(text).html);
}

TEST(CompareVersions, ChangedBlocksCarryTheirOldLines) {
  auto c = compare_versions("# Title\n\nOne.\n\nTwo.\n", "# Title\n\nOne!\n\nTwo.\n\nThree.\n",
                            std::nullopt);
  ASSERT_EQ(c.changes.size(), 2u);
  EXPECT_EQ(c.changes[0], (render::ComparedChange{render::BlockChangeKind::Modified, 3, 3, 3, 3}));
  EXPECT_EQ(c.changes[1].kind, render::BlockChangeKind::Added);
  EXPECT_EQ(c.changes[1].start_line, 7u);
  EXPECT_EQ(c.old_html, render::render("# Title\n\nOne.\n\nTwo.\n").html);
}

TEST(CompareVersions, TheDocumentPathChoosesTheFormat) {
  history::test::ScratchDir dir;
  const std::string text = "= Title\n\nOne.\n";
  const auto markdown = compare_versions(text, text, std::nullopt).old_html;
  // The upper-case extension must select the same format as the lower-case one used for the
  // expected value. The test creates no file at these paths: the text is passed in and the name
  // alone decides.
  const auto asciidoc = compare_versions(text, text, dir / "doc.ADOC").old_html;
  EXPECT_EQ(asciidoc, site::render_document(text, dir / "doc.adoc").html);
  EXPECT_EQ(markdown, render::render(text).html);
  EXPECT_EQ(compare_versions(text, text, dir / "doc.md").old_html, markdown);
}

TEST(CompareBlocks, IsTheBlockDiffUnchanged) {
  // The first blocks match and the second differ in hash and in end line, so the comparison has
  // both an unchanged and a changed block to handle.
  const std::vector<render::Block> a = {{"1", 1, 1}, {"2", 3, 3}};
  const std::vector<render::Block> b = {{"1", 1, 1}, {"3", 3, 4}};
  EXPECT_EQ(compare_blocks(a, b), render::diff_blocks_paired(a, b));
}

}  // namespace
}  // namespace quarnel::history
