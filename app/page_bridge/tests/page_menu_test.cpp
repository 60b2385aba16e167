#include <gtest/gtest.h>

#include "quarnel/app/page_menu.hpp"

using namespace quarnel::app;
using namespace quarnel::app::page_bridge;
using I = PageMenuItem;
using page_menu::Layout;

namespace {

const PageValue kNote{{"quote", "text"}, {"startLine", 4}, {"endLine", 6}};

TEST(page_bridge_menu, EmptyTargetOffersDocumentItemsOnly) {
  const auto t = PageMenuTarget::from(PageValue::object(), 1);
  EXPECT_EQ(t, PageMenuTarget{});
  EXPECT_FALSE(t.line());
  EXPECT_EQ(page_menu::layout(t, false), (Layout{{}, {I::read_document}, {I::print, I::reload}}));
  EXPECT_EQ(page_menu::layout(t, true),
            (Layout{{}, {I::read_document, I::stop_reading}, {I::print, I::reload}}));
  // Not even an object: still a target.
  EXPECT_EQ(PageMenuTarget::from(PageValue("x"), 1), PageMenuTarget{});
}

TEST(page_bridge_menu, LayoutsForSelectionsAndBlocks) {
  struct Case {
    PageValue body;
    bool reading;
    Layout layout;
  };
  const PageValue section{{"id", "usage"}, {"line", 4}};
  const Case cases[] = {
      // A selection inside a heading: the heading plays no part.
      {{{"selection", kNote}, {"block", kNote}, {"heading", true}, {"section", section}},
       false,
       {{I::highlight_for_agent, I::copy_reference, I::copy_markdown},
        {I::read_from_here, I::read_section, I::read_document},
        {I::open_in_editor, I::print, I::reload}}},
      {{{"block", kNote}, {"heading", true}, {"section", section}},
       true,
       {{I::annotate_block, I::copy_block_markdown, I::copy_reference, I::copy_section_markdown},
        {I::read_from_here, I::read_section, I::read_document, I::stop_reading},
        {I::open_in_editor, I::print, I::reload}}},
      // No section id, an empty one, or no line: no "This Section".
      {{{"block", kNote}, {"heading", "yes"}, {"section", "usage"}},
       false,
       {{I::annotate_block, I::copy_block_markdown, I::copy_reference},
        {I::read_from_here, I::read_document},
        {I::open_in_editor, I::print, I::reload}}},
      {{{"block", kNote}, {"section", {{"id", ""}, {"line", 4}}}},
       false,
       {{I::annotate_block, I::copy_block_markdown, I::copy_reference},
        {I::read_from_here, I::read_document},
        {I::open_in_editor, I::print, I::reload}}},
      {{{"block", kNote}, {"section", {{"id", "usage"}}}},
       false,
       {{I::annotate_block, I::copy_block_markdown, I::copy_reference},
        {I::read_from_here, I::read_document},
        {I::open_in_editor, I::print, I::reload}}},
      // Links, images and diagrams leave the layout alone.
      {{{"link", "a.md"}, {"image", true}, {"diagram", true}},
       false,
       {{}, {I::read_document}, {I::print, I::reload}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(page_menu::layout(PageMenuTarget::from(c.body, 1), c.reading), c.layout)
        << c.body.dump();
}

TEST(page_bridge_menu, TargetFieldsDecode) {
  std::string link;
  for (int i = 0; i < 10'000; ++i) link += i % 2 ? "a" : "\xC3\xA9";
  const auto t =
      PageMenuTarget::from({{"block", {{"quote", "b"}, {"startLine", 9}, {"kind", "block"}}},
                            {"section", {{"id", "s"}, {"line", 2.5}}},
                            {"link", link},
                            {"image", 1},
                            {"diagram", true}},
                           1.5);
  ASSERT_TRUE(t.block);
  EXPECT_EQ(t.line(), 9u);
  EXPECT_EQ(t.section, (PageMenuSection{"s", 2}));
  ASSERT_TRUE(t.link);
  EXPECT_EQ(t.link->size(), 4096u * 3);  // 8,192 characters, half of them two bytes
  EXPECT_FALSE(t.image);
  EXPECT_TRUE(t.diagram);
  // Decoded note requests are new requests: two decodings differ.
  EXPECT_NE(t, PageMenuTarget::from({{"block", {{"quote", "b"}, {"startLine", 9}}}}, 1.5));
  EXPECT_EQ(title(I::highlight_for_agent), "Highlight for Agent\u2026");
  EXPECT_EQ(title(I::open_in_editor), "Open in Editor at This Line");
}

TEST(page_bridge_menu, SourceLines) {
  struct Case {
    std::string text;
    std::uint64_t start, end;
    std::string expected;
  };
  const Case cases[] = {
      {"1\n2\n3\n4\n5\n6", 3, 5, "3\n4\n5"},
      {"1\r\n2\r\n3\r\n4", 2, 3, "2\n3"},
      {"1\r2\r3", 1, 3, "1\n2\n3"},
      {"1\n2\n3", 3, 1, "3"},      // reversed: the start line alone
      {"1\n2\n3", 2, 99, "2\n3"},  // cut at the last line
      {"1\n2\n3", 4, 9, ""},       // past the end
      {"1\n2\n\n\n5", 2, 4, "2"},  // trailing blank lines lose their breaks
      {"1\n2\n", 3, 3, ""},        // the final empty line exists, and is empty
      {"only", 0, 1, "only"},
      {"only", 0, 0, ""},
      {"", 1, 1, ""},
      {"a\n\r\nb", 1, 3, "a\n\nb"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(page_menu::source_lines(c.text, c.start, c.end), c.expected)
        << c.start << "-" << c.end;
  // Huge line numbers cost no more than the text.
  EXPECT_EQ(page_menu::source_lines("a\nb", UINT64_MAX, UINT64_MAX), "");
  EXPECT_EQ(page_menu::source_lines("a\nb", 2, UINT64_MAX), "b");
}

TEST(page_bridge_menu, SectionEnd) {
  const std::vector<page_menu::OutlineLine> outline = {{2, 1},  {1, 5},  {2, 10}, {3, 14},
                                                       {2, 20}, {1, 30}, {2, 40}};
  EXPECT_EQ(page_menu::section_end(10, outline), 19u);
  EXPECT_EQ(page_menu::section_end(14, outline), 19u);
  EXPECT_EQ(page_menu::section_end(5, outline), 29u);
  // An earlier entry of a higher rank never ends the section.
  EXPECT_EQ(page_menu::section_end(1, outline), 4u);
  EXPECT_FALSE(page_menu::section_end(30, outline));  // last of its rank
  EXPECT_FALSE(page_menu::section_end(40, outline));
  EXPECT_FALSE(page_menu::section_end(11, outline));  // not a heading line
  EXPECT_FALSE(page_menu::section_end(1, {}));
}

}  // namespace
