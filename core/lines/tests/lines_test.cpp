/*
 * Pins down the helpers that take a text apart by line: cutting off line endings, measuring
 * indentation in bytes and columns, finding the last line of an indented block and tracking code
 * fences. The first three are called directly, one input at a time. The fence cases pass whole
 * texts through `fenced`, so each expected mark depends on the lines before it.
 */
#include "quarnel/lines/lines.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quarnel::lines {
namespace {

TEST(TabLineUtilities, SplitEndingAndSkipSpace) {
  EXPECT_EQ(split_ending("ab\r\n"),
            std::make_pair(std::string_view("ab"), std::string_view("\r\n")));
  // The whole run of trailing break characters is the ending, not just the last break: two bytes
  // of text, three of ending.
  EXPECT_EQ(split_ending("ab\n\r\n"),
            std::make_pair(std::string_view("ab"), std::string_view("\n\r\n")));
  EXPECT_EQ(split_ending("ab"), std::make_pair(std::string_view("ab"), std::string_view("")));
  EXPECT_EQ(skip_space("  x", 0, 0), std::make_pair(std::size_t{2}, std::size_t{2}));
  // The result is the byte index and the column reached: the space goes to column 1, the tab on to
  // the stop at 4.
  EXPECT_EQ(skip_space(" \tx", 0, 0), std::make_pair(std::size_t{2}, std::size_t{4}));
  EXPECT_EQ(skip_space("\tx", 0, 5), std::make_pair(std::size_t{1}, std::size_t{8}));
  // Already on a stop, a tab still advances a full four columns.
  EXPECT_EQ(skip_space("\tx", 0, 4), std::make_pair(std::size_t{1}, std::size_t{8}));
}

TEST(TabLineUtilities, BlockEnd) {
  std::vector<std::string_view> lines = {"h\n", "    a\n", "\n", "\tb\n", "\n", "\n", "c\n"};
  EXPECT_EQ(block_end(lines, 0), 3u) << "blank lines after the block do not belong to it";
  EXPECT_EQ(block_end(lines, 4), 4u) << "no indented line before the first plain one";
  EXPECT_EQ(block_end(lines, 6), 6u);
  std::vector<std::string_view> only_blank = {"h\n", "   \n", "\n"};
  EXPECT_EQ(block_end(only_blank, 0), 0u);
}

// Which lines of a text `in_fence` reports as fence lines or inside a fence.
std::string fenced(std::vector<std::string_view> lines) {
  // One state for the whole text, since `in_fence` updates it line by line; a fresh one per call
  // keeps the cases independent.
  Fence f;
  std::string marks;
  for (std::string_view l : lines) marks += in_fence(f, l) ? 'F' : '.';
  return marks;
}

TEST(TabLineUtilities, Fences) {
  EXPECT_EQ(fenced({"```", "x", "```", "y"}), "FFF.");
  EXPECT_EQ(fenced({"````", "```", "````", "y"}), "FFF.") << "a shorter run does not close";
  EXPECT_EQ(fenced({"~~~", "```", "~~~ x", "~~~"}), "FFFF") << "text after the run does not close";
  EXPECT_EQ(fenced({"   ```", "x", "    ```", "```"}), "FFFF")
      << "a closing fence indented four is content";
  EXPECT_EQ(fenced({"    ```", "x"}), "..") << "indented code";
  EXPECT_EQ(fenced({"``", "x"}), "..");
  // A backtick after the opening run rules out a backtick fence, but not a tilde fence.
  EXPECT_EQ(fenced({"```a`", "x"}), "..");
  EXPECT_EQ(fenced({"~~~a`", "x"}), "FF");
  EXPECT_EQ(fenced({"- ```", "  x", "", "  ```", "y"}), "FFFF.");
  EXPECT_EQ(fenced({"- ```", "  x", "y", "```"}), "FF.F")
      << "the item ends, then a new fence opens";
  // The content starts at column 5, so two spaces before `y` leave the inner item and end its
  // fence.
  EXPECT_EQ(fenced({"1. - ```", "     x", "  y"}), "FF.") << "two markers on one line";
  EXPECT_EQ(fenced({"-```", "x"}), "..") << "no space after the marker";
  EXPECT_EQ(fenced({"-      ```", "  x"}), "..")
      << "five spaces after a marker start indented code";
  EXPECT_EQ(fenced({"1234567890. ```", "x"}), "..") << "ten digits are no list marker";
}

}  // namespace
}  // namespace quarnel::lines
