#include <gtest/gtest.h>

#include "quarnel/doc/build.hpp"

namespace quarnel::doc {
namespace {

TEST(BuildTest, ParagraphAndHeading) {
  auto d = build::from_source("# Title\n\nSome *text*.\n", format::Format::Markdown, std::nullopt, {});
  ASSERT_EQ(d.blocks.size(), 2u);
  EXPECT_EQ(d.title, "Title");
  EXPECT_EQ(d.blocks[0].kind.index(), 1u);
  EXPECT_EQ(std::get<block::Heading>(d.blocks[0].kind).id, "title");
}

}  // namespace
}  // namespace quarnel::doc
