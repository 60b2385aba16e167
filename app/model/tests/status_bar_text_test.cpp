/*
 * Pins the status bar's wording for reading time, word count, project and branch, including when a
 * label is absent rather than empty.
 */
#include <gtest/gtest.h>

#include "quarnel/app/status_bar_text.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;

namespace {

TEST(StatusBarText, ReadingTimeRoundsHalvesUp) {
  // The limits fit 230 words a minute: 115 is half a minute and becomes 1, 344 stays just under
  // 1.5, and 575 is exactly 2.5 and becomes 3, where rounding to even would give 2. The largest
  // value has no expected text; it must only yield something, even where adding a half before
  // dividing would overflow.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "under a minute"}, {114, "under a minute"}, {115, "1 min read"},   {344, "1 min read"},
      {345, "2 min read"},   {575, "3 min read"},     {UINT64_MAX, nullptr},
  };
  for (auto [words, expected] : cases) {
    if (expected)
      EXPECT_EQ(status_bar::reading_time(words), expected) << words;
    else
      EXPECT_FALSE(status_bar::reading_time(words).empty());
  }
}

TEST(StatusBarText, WordCountGroupsDigits) {
  EXPECT_EQ(status_bar::word_count(0), "0 words");
  EXPECT_EQ(status_bar::word_count(1), "1 word");
  EXPECT_EQ(status_bar::word_count(999), "999 words");
  EXPECT_EQ(status_bar::word_count(12345), "12,345 words");
  EXPECT_EQ(status_bar::word_count(1234567), "1,234,567 words");
}

TEST(StatusBarText, ProjectAndBranch) {
  // One status is filled step by step, so each expectation also depends on the fields set above
  // it.
  core_api::DocumentStatus s;
  EXPECT_EQ(status_bar::project_label(s), std::nullopt);
  s.project_version = "";
  EXPECT_EQ(status_bar::project_label(s), "");  // empty is still a value
  s.project_name = "quarnel";
  s.project_version = "1.2";
  EXPECT_EQ(status_bar::project_label(s), "quarnel 1.2");
  EXPECT_EQ(status_bar::project_tooltip(s), "Where the project version comes from");
  EXPECT_EQ(status_bar::project_accessible_label(s), "quarnel 1.2");
  // A drift text replaces the default tooltip and adds the mismatch to the accessible label.
  s.drift = "package.json says 1.3";
  EXPECT_EQ(status_bar::project_tooltip(s), "package.json says 1.3");
  EXPECT_EQ(status_bar::project_accessible_label(s), "quarnel 1.2, version mismatch");

  EXPECT_EQ(status_bar::branch_label(s), std::nullopt);
  s.branch = "main";
  EXPECT_EQ(status_bar::branch_label(s), "main");
  EXPECT_EQ(status_bar::branch_tooltip(s), std::nullopt);
  s.dirty = true;
  s.file_dirty = true;
  EXPECT_EQ(status_bar::branch_label(s), "main (modified)");
  EXPECT_EQ(status_bar::branch_tooltip(s), "This document has uncommitted changes");
}

}  // namespace
