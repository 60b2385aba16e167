/*
 * Checks two functions as tables: one turns the state flags of a folder window into the kind of
 * content to show, the other gives the placeholder for that kind. They meet in the content value,
 * which the first returns and the second takes.
 */
#include <gtest/gtest.h>

#include "quarnel/app/folder_window_content.hpp"

using namespace quarnel::app;
using namespace quarnel::app::model;

namespace {

TEST(FolderContent, Table) {
  struct Case {
    const char* what;
    FolderContentState state;
    FolderContent shown;
  };
  // Rows with several flags set fix the precedence: a document beats an error, and a folder that
  // is gone beats the error that came with it.
  const std::vector<Case> cases = {
      {"a document wins over an error",
       {true, true, true, true, false, true},
       FolderContent::document},
      {"error", {false, true, false, false, false, false}, FolderContent::cant_open},
      {"gone wins over its error", {false, true, true, true, false, false}, FolderContent::gone},
      {"not read yet", {false, false, false, false, false, false}, FolderContent::loading},
      {"page error", {false, false, false, true, false, true}, FolderContent::cant_show},
      {"empty folder", {false, false, false, true, true, false}, FolderContent::empty_folder},
      {"items but nothing open yet",
       {false, false, false, true, false, false},
       FolderContent::loading},
  };
  for (const auto& c : cases) EXPECT_EQ(folder_content(c.state), c.shown) << c.what;
}

TEST(FolderContent, PlaceholderTexts) {
  // A shown document and a folder still loading have no placeholder at all, so the result is empty
  // rather than a blank text.
  EXPECT_FALSE(folder_placeholder(FolderContent::document));
  EXPECT_FALSE(folder_placeholder(FolderContent::loading));
  EXPECT_EQ(folder_placeholder(FolderContent::empty_folder)->title,
            "No Markdown or AsciiDoc files in this folder");
  EXPECT_EQ(folder_placeholder(FolderContent::cant_open)->title, "Can't open this folder");
  EXPECT_EQ(folder_placeholder(FolderContent::cant_show)->title, "Can't show this page");
  EXPECT_NE(folder_placeholder(FolderContent::gone)->title,
            folder_placeholder(FolderContent::cant_open)->title);
}

}  // namespace
