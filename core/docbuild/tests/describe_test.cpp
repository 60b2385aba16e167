// Change descriptions: the section and the spoken excerpt of each change.

#include <gtest/gtest.h>

#include "quarnel/docbuild/describe.hpp"

namespace quarnel::docbuild {
namespace {

using render::BlockChange;
using render::BlockChangeKind;

// Fixes the format to Markdown and leaves the third argument empty, so the tests vary only text
// and changes.
std::vector<ChangeDescription> describe(std::string_view text, std::vector<BlockChange> changes) {
  return describe_changes_with(text, util::format::Format::Markdown, {}, changes);
}

// at() throws if no description comes back, which fails the test instead of reading past the end.
ChangeDescription one(std::string_view text, BlockChange change) {
  return describe(text, {change}).at(0);
}

// The numbers at the right are source lines, and the cases below depend on them. A line added here
// shifts every range after it.
constexpr const char* kDoc =
    "Intro text.\n"  // 1
    "\n"
    "# First\n"  // 3
    "\n"
    "- one\n- two\n- three\n"  // 5-7
    "\n"
    "## Table\n"  // 9
    "\n"
    "| A | B |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n"  // 11-14
    "\n"
    "```sh\necho hi\n```\n";  // 16-18

TEST(DescribeTest, SectionsAndExcerpts) {
  struct Case {
    const char* what;
    BlockChange change;
    const char* section;
    const char* excerpt;
  };
  const Case cases[] = {
      {"on the heading's line", {BlockChangeKind::Modified, 3, 3}, "First", "First"},
      {"above the first heading", {BlockChangeKind::Added, 1, 1}, "", "Intro text."},
      {"removed", {BlockChangeKind::Removed, 5, 5}, "First", ""},
      {"a list of three", {BlockChangeKind::Modified, 5, 7}, "First", "one · two · three"},
      {"one table row",
       {BlockChangeKind::Modified, 14, 14},
       "Table",
       "Table, 2 rows. Columns: A, B. · Row 2. A: 3, B: 4."},
      {"whole table",
       {BlockChangeKind::Added, 11, 14},
       "Table",
       "Table, 2 rows. Columns: A, B. · Row 1. A: 1, B: 2. · Row 2. A: 3, B: 4."},
      {"code is read", {BlockChangeKind::Added, 16, 18}, "Table", "echo hi"},
      {"past the end", {BlockChangeKind::Added, 40, 41}, "Table", ""},
  };
  for (const Case& c : cases) {
    ChangeDescription d = one(kDoc, c.change);
    EXPECT_EQ(d.section, c.section) << c.what;
    EXPECT_EQ(d.excerpt, c.excerpt) << c.what;
    // Kind and lines must come back exactly as given, even where the range lies outside the
    // document.
    EXPECT_EQ(d.kind, c.change.kind) << c.what;
    EXPECT_EQ(d.start_line, c.change.start_line) << c.what;
    EXPECT_EQ(d.end_line, c.change.end_line) << c.what;
  }
}

TEST(DescribeTest, ExcerptsAreCutAtTheirLastSpaceWithin140Characters) {
  std::string exact;
  while (exact.size() < 140) exact += "word ";
  // The loop ends at 28 times "word ", which is 140 characters with a space last. That space is
  // swapped for an "x", so the text has no trailing white space to lose.
  exact.resize(139);
  exact += "x";  // 140 characters
  ASSERT_EQ(exact.size(), 140u);
  EXPECT_EQ(one(exact + "\n", {BlockChangeKind::Added, 1, 1}).excerpt, exact);

  std::string longer = exact + "y";  // 141: the last word is cut off
  // The last space is at index 134, so 134 characters remain and the ellipsis follows.
  std::string cut = exact.substr(0, exact.rfind(' ')) + "\u2026";
  EXPECT_EQ(one(longer + "\n", {BlockChangeKind::Added, 1, 1}).excerpt, cut);

  // Characters, not bytes: 140 two-byte letters stay whole.
  std::string wide;
  // 280 bytes in UTF-8, so a limit counted in bytes would cut this text.
  for (int i = 0; i < 140; ++i) wide += "\u00E9";
  EXPECT_EQ(one(wide + "\n", {BlockChangeKind::Added, 1, 1}).excerpt, wide);
  std::string no_space = one(wide + "\u00E9\n", {BlockChangeKind::Added, 1, 1}).excerpt;
  EXPECT_EQ(no_space, wide + "\u2026") << "no space: cut at 140 characters";

  std::string table = "| Name |\n|---|\n";
  // Header, delimiter and 30 rows make 32 lines, the range of the change below.
  for (int i = 0; i < 30; ++i) table += "| somebody |\n";
  std::string excerpt = one(table, {BlockChangeKind::Added, 1, 32}).excerpt;
  EXPECT_TRUE(excerpt.starts_with("Table, 30 rows. Columns: Name. · Row 1. Name: somebody."))
      << excerpt;
  EXPECT_TRUE(excerpt.ends_with("\u2026")) << excerpt;
}

TEST(DescribeTest, EveryBlockOfALargeDocumentChanged) {
  std::string text;
  std::vector<BlockChange> changes;
  for (std::uint64_t i = 0; i < 20000; ++i) {
    text += i % 10 == 0 ? "# Chapter " + std::to_string(i) + "\n\n"
                        : "Line " + std::to_string(i) + ".\n\n";
    changes.push_back({BlockChangeKind::Modified, 2 * i + 1, 2 * i + 1});
  }
  auto out = describe(text, changes);
  ASSERT_EQ(out.size(), changes.size());
  // Every tenth block is a heading, so block 12 belongs to "Chapter 10" and block 19999 to
  // "Chapter 19990".
  EXPECT_EQ(out[12].section, "Chapter 10");
  EXPECT_EQ(out[12].excerpt, "Line 12.");
  EXPECT_EQ(out[19999].section, "Chapter 19990");
}

TEST(DescribeTest, OneDescriptionPerChangeInOrder) {
  EXPECT_TRUE(describe(kDoc, {}).empty());
  // Even an empty document gives one description per change, with blank section and excerpt.
  auto many = describe("", {{BlockChangeKind::Added, 1, 1}, {BlockChangeKind::Removed, 2, 2}});
  ASSERT_EQ(many.size(), 2u);
  EXPECT_EQ(many[0].section, "");
  EXPECT_EQ(many[0].excerpt, "");
  EXPECT_EQ(many[1].kind, BlockChangeKind::Removed);
}

}  // namespace
}  // namespace quarnel::docbuild
