#include <gtest/gtest.h>

#include "quarnel/app/document_window.hpp"
#include "quarnel/app/find_bar.hpp"
#include "quarnel/app/zoom_badge.hpp"

namespace quarnel::app {
namespace {

TEST(ZoomLabel, RoundsToTheNearestPercent) {
    const std::pair<double, const char*> cases[] = {
        {1.0, "100%"}, {0.67, "67%"}, {1.15, "115%"}, {0.5, "50%"}, {3.0, "300%"}, {0.75, "75%"}, {2.5, "250%"},
    };
    for (auto [zoom, text] : cases) EXPECT_EQ(zoom_label(zoom), text) << zoom;
}

TEST(ZoomStep, WalksTheLadderAndStopsAtItsEnds) {
    EXPECT_DOUBLE_EQ(zoom_step(1.0, +1), 1.15);
    EXPECT_DOUBLE_EQ(zoom_step(1.0, -1), 0.85);
    EXPECT_DOUBLE_EQ(zoom_step(0.85, -1), 0.75);
    // A zoom between the steps goes to the neighbouring step.
    EXPECT_DOUBLE_EQ(zoom_step(0.9, +1), 1.0);
    EXPECT_DOUBLE_EQ(zoom_step(0.9, -1), 0.85);
    // Within 0.001 of a step counts as that step.
    EXPECT_DOUBLE_EQ(zoom_step(1.0005, +1), 1.15);
    EXPECT_DOUBLE_EQ(zoom_step(3.0, +1), 3.0);
    EXPECT_DOUBLE_EQ(zoom_step(0.5, -1), 0.5);
}

TEST(FindStatusLabel, ReadsAsTheBarShowsIt) {
    EXPECT_EQ(find_status_label({0, 0, std::nullopt, false}), "No matches");
    EXPECT_EQ(find_status_label({3, 1, std::nullopt, false}), "1 of 3");
    EXPECT_EQ(find_status_label({12, 3, std::nullopt, true}), "3 of 12+");
    EXPECT_EQ(find_status_label({12, 3, std::string("bad"), false}), "Invalid pattern");
}

TEST(DocumentTitle, IsTheFirstTopHeadingElseTheFileName) {
    const std::vector<OutlineEntry> outline = {{2, "Intro", "intro", 1}, {1, "Guide", "guide", 3}, {1, "Two", "two", 9}};
    EXPECT_EQ(document_title(outline, "/d/notes.md"), "Guide");
    EXPECT_EQ(document_title({{2, "Only second", "x", 1}}, "/d/notes.md"), "notes.md");
    EXPECT_EQ(document_title({}, "/d/with space.md"), "with space.md");
}

}  // namespace
}  // namespace quarnel::app
