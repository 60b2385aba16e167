#include <gtest/gtest.h>

#include "quarnel/app/document_window.hpp"
#include "quarnel/app/find_bar.hpp"
#include "quarnel/app/notice_bars.hpp"
#include "quarnel/app/zoom_badge.hpp"

namespace quarnel::app::gtk {
namespace {

TEST(ZoomLabel, RoundsToTheNearestPercent) {
  const std::pair<double, const char*> cases[] = {
      {1.0, "100%"}, {0.67, "67%"}, {1.15, "115%"}, {0.5, "50%"},
      {3.0, "300%"}, {0.75, "75%"}, {2.5, "250%"},
  };
  for (auto [zoom, text] : cases) EXPECT_EQ(zoom_label(zoom), text) << zoom;
}

TEST(SwipeDirection, GoesOnlyFarEnoughAndOnlyWhereThereIsSomewhereToGo) {
  struct Case {
    double travel;
    bool back, forward;
    int expected;
  };
  const Case cases[] = {
      {-kSwipeDistance, true, true, -1},
      {kSwipeDistance, true, true, +1},
      {-kSwipeDistance + 1, true, true, 0},
      {kSwipeDistance - 1, true, true, 0},
      {-500, false, true, 0},
      {500, true, false, 0},
      {500, false, true, +1},
      {-500, true, false, -1},
      {0, true, true, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(swipe_direction(c.travel, c.back, c.forward), c.expected)
        << c.travel << " " << c.back << c.forward;
}

TEST(NoticeTexts, RemoteImagesAndUnreadPosition) {
  EXPECT_EQ(remote_images_title(1), "1 remote image is blocked.");
  EXPECT_EQ(remote_images_title(2), "2 remote images are blocked.");
  EXPECT_EQ(remote_images_title(1000), "1000 remote images are blocked.");
  EXPECT_EQ(unread_position(0, 5), "");
  EXPECT_EQ(unread_position(1, 5), "1 of 5");
  EXPECT_EQ(unread_position(-3, 5), "");
  EXPECT_EQ(folder_access_links_title(files::Url::directory("/home/ann/Docs")),
            "This link opens another file in or near \u201cDocs\u201d.");
  EXPECT_EQ(folder_access_links_title(files::Url::file("/srv/with space")),
            "This link opens another file in or near \u201cwith space\u201d.");
  EXPECT_EQ(folder_access_links_title(files::Url::directory("/srv/" + std::string(300, 'f'))),
            "This link opens another file in or near \u201c" + std::string(40, 'f') + "\u2026" +
                std::string(39, 'f') + "\u201d.");
}

TEST(NoticeTexts, TheFolderAccessBarWordsEachReason) {
  using R = files::FolderAccessReason;
  struct Case {
    R reason;
    const char* title;
    const char* detail;
  };
  const files::Url docs = files::Url::directory("/home/ann/Docs");
  for (const Case& c : std::vector<Case>{
           {R::images, "This document shows images from \u201cDocs\u201d.",
            "Allow access to the folder to display them."},
           {R::notes, "Review notes are saved beside the document, in \u201cDocs\u201d.",
            "Allow access to the folder to save your note."},
           {R::links, "This link opens another file in or near \u201cDocs\u201d.",
            "Allow access to the folder (or the repository) to follow links between documents."},
           {R::documents, "The next document is in \u201cDocs\u201d.",
            "Allow access to the folder to move between its documents."},
       }) {
    EXPECT_EQ(folder_access_title(c.reason, docs), c.title);
    EXPECT_EQ(folder_access_detail(c.reason), c.detail);
  }
  // The root has no last component but itself.
  EXPECT_EQ(folder_access_title(R::images, files::Url::directory("/")),
            "This document shows images from \u201c/\u201d.");
}

TEST(FindStatusLabel, ReadsAsTheBarShowsIt) {
  EXPECT_EQ(find_status_label({0, 0, std::nullopt, false}), "No matches");
  EXPECT_EQ(find_status_label({3, 1, std::nullopt, false}), "1 of 3");
  EXPECT_EQ(find_status_label({12, 3, std::nullopt, true}), "3 of 12+");
  EXPECT_EQ(find_status_label({12, 3, std::string("bad"), false}), "Invalid pattern");
}

TEST(DocumentTitle, IsTheFirstTopHeadingElseTheFileName) {
  const std::vector<core_api::OutlineEntry> outline = {
      {2, "Intro", "intro", 1}, {1, "Guide", "guide", 3}, {1, "Two", "two", 9}};
  EXPECT_EQ(document_title(outline, "/d/notes.md"), "Guide");
  EXPECT_EQ(document_title({{2, "Only second", "x", 1}}, "/d/notes.md"), "notes.md");
  EXPECT_EQ(document_title({}, "/d/with space.md"), "with space.md");
}

}  // namespace
}  // namespace quarnel::app::gtk
