// Large inputs finish with bounded work: many pages, a large attachment, long outlines.

#include <gtest/gtest.h>

#include "support.hpp"

namespace {

using namespace morvane::pdfw;
using namespace pdfw_test;

TEST(PdfBounds, AHundredThousandPagesMakeABalancedTree) {
  Settings settings;
  settings.conformance = *PdfConformance::build(PdfVersion::Pdf14, std::nullopt, false);
  Document doc(settings);
  std::vector<OutlineItem> outline;
  for (std::size_t i = 0; i < 100000; ++i) {
    ASSERT_TRUE(doc.start_page({100, 100, std::nullopt, PageLabel{LabelStyle::Decimal, "p", 1}}));
    doc.surface().set_fill(solid(0, 0, 0));
    doc.surface().draw_path(rect(10, 10, 5, 5));
    // One page in ten gets a name, which makes the 10,000 destinations.
    if (i % 10 == 0) {
      ASSERT_TRUE(doc.add_destination("page-" + std::to_string(i), {i, {0, 0}}));
    }
  }
  // A deep outline is written without recursion.
  OutlineItem deep{"root", {0, {0, 0}}, {}};
  // Follows the innermost item. Each children vector is pushed to just once, so it never
  // reallocates while this points into it.
  OutlineItem* at = &deep;
  for (int i = 0; i < 20000; ++i) {
    at->children.push_back(
        {"level " + std::to_string(i), {static_cast<std::size_t>(i), {0, 0}}, {}});
    at = &at->children.back();
  }
  // Moved, because copying 20,000 nested levels would itself recurse that deep.
  outline.push_back(std::move(deep));
  doc.set_outline(std::move(outline));
  auto bytes = std::move(doc).finish();
  // PDF 1.4's limits hold: no array past 8,191 elements even with 100,000 pages and 10,000 names.
  ASSERT_TRUE(bytes) << bytes.error().message;
  const auto file = write_temp("many.pdf", *bytes);
  if (have("pdfinfo")) {
    const auto info = run("pdfinfo '" + file.string() + "'").output;
    EXPECT_NE(info.find("Pages:           100000"), std::string::npos) << info;
  }
}

TEST(PdfBounds, ATenMegabyteAttachmentRoundTrips) {
  // 10u << 20 is 10,485,760 bytes.
  std::vector<std::uint8_t> data(10u << 20);
  std::uint32_t x = 12345;
  for (auto& b : data) {
    // A linear congruential generator with a fixed seed: every run gets the same bytes, and
    // unsigned overflow wraps by definition. The top byte is taken because the low bits of such a
    // generator repeat after short periods.
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  Document doc;
  ASSERT_TRUE(doc.start_page({100, 100}));
  EmbeddedFile f;
  f.name = "big.bin";
  f.data = std::make_shared<std::vector<std::uint8_t>>(data);
  ASSERT_EQ(doc.embed_file(f), EmbedResult::Added);
  auto bytes = std::move(doc).finish();
  ASSERT_TRUE(bytes);
  // Such noise hardly compresses, so the file may exceed the data by less than 1 MiB; an
  // attachment stored twice or as hex digits would fail. This comes before the skip, so it is
  // checked even without poppler.
  EXPECT_LT(bytes->size(), data.size() + (1u << 20));
  if (!have("pdfdetach")) GTEST_SKIP() << "poppler-utils is not installed";
  const auto file = write_temp("big.pdf", *bytes);
  const auto out = file.parent_path() / "big.bin";
  ASSERT_EQ(run("pdfdetach -save 1 -o '" + out.string() + "' '" + file.string() + "'").status, 0);
  EXPECT_EQ(*read_file(out), data);
}

}  // namespace
