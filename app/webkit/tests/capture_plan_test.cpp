/*
 * Checks the arithmetic and naming behind a page image without a web view. The first tests turn a
 * region, a zoom and a viewport height into strips and pixel sizes, up to the limits where a plan
 * is capped or refused. The others cover reading a region from a page reply, building file names,
 * and mapping errors to outcomes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quarnel/app/page_image_export.hpp"
#include "quarnel/app/page_image_plan.hpp"

namespace quarnel::app::webkit {
namespace {

using Tile = PageImagePlan::Tile;

TEST(capture_plan, five_strips_in_the_right_rows) {
  const SnapshotRegion region{1, 0, 800, 100, 3000};
  auto plan = PageImagePlan::make(region, 1.0, 700);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->pixel_width, 1600);
  EXPECT_EQ(plan->pixel_height, 6000);
  EXPECT_FALSE(plan->is_capped);
  // Each strip gives its top and height on the page, then its first row and row count in the
  // image. The 3,000 CSS pixels split into four strips of 700 and one of 200, which fills 400 rows
  // from 5,600 and ends at 6,000.
  const std::vector<Tile> tiles{
      {100, 700, 0, 1400},     {800, 700, 1400, 1400}, {1500, 700, 2800, 1400},
      {2200, 700, 4200, 1400}, {2900, 200, 5600, 400},
  };
  EXPECT_EQ(plan->tiles, tiles);

  auto zoomed = PageImagePlan::make(region, 1.5, 700 * 1.5);
  ASSERT_TRUE(zoomed);
  EXPECT_EQ(zoomed->pixel_width, 2400);
  EXPECT_EQ(zoomed->pixel_height, 9000);
}

// 10,000 CSS pixels would need 20,000 rows. The cap of 16,384 leaves the first 8,192 CSS pixels,
// and the last strip must end exactly there.
TEST(capture_plan, a_tall_region_is_capped_at_16384_pixels) {
  auto plan = PageImagePlan::make({1, 0, 800, 0, 10'000}, 1.0, 700);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->pixel_height, 16'384);
  EXPECT_TRUE(plan->is_capped);
  const Tile& last = plan->tiles.back();
  EXPECT_DOUBLE_EQ(last.page_y + last.height, 8192);
  EXPECT_EQ(last.dest_y + last.dest_height, 16'384);
}

// A strip is a whole number of CSS pixels that is also whole in image pixels, and at least 1. At
// zoom 0.67 the scale is 1.34: 733 would give 982.22 rows, so the strip drops to 700, which gives
// 938.
TEST(capture_plan, strip_heights_are_whole_in_pixels) {
  struct Case {
    double viewport, zoom, strip;
  } cases[] = {{733, 1, 733}, {733, 0.67, 700}, {733, 1.15, 730}, {700.5, 1, 700}, {0.2, 1, 1}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(PageImagePlan::tile_step(c.viewport, c.zoom * 2), c.strip)
        << c.viewport << " " << c.zoom;
}

// Width is refused where height is capped: 2,049 CSS pixels make 4,098 image pixels, too many even
// for a region 100 high.
TEST(capture_plan, regions_outside_what_a_capture_handles_fail_before_allocating) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    SnapshotRegion region;
    double zoom;
  } cases[] = {
      {{1, 0, 0, 0, 100}, 1},     {{1, 0, 0.2, 0, 100}, 1},   {{1, 0, 800, 0, 0}, 1},
      {{1, 0, inf, 0, 100}, 1},   {{1, 0, 800, 0, nan}, 1},   {{1, nan, 800, 0, 100}, 1},
      {{1, 0, 800, 0, 100}, 0},   {{1, 0, 800, 0, 1e300}, 1}, {{1, 0, 2049, 0, 100}, 1},
      {{1, 0, 800, 0, 100}, nan},
  };
  for (const auto& c : cases) {
    auto plan = PageImagePlan::make(c.region, c.zoom, 700);
    ASSERT_FALSE(plan) << c.region.width << " x " << c.region.height;
    EXPECT_EQ(plan.error(), PageImageError::empty);
  }
  // 2,048 CSS pixels at zoom 1 is 4,096 pixels: 4,096 × 16,384 × 4 bytes is the whole budget.
  EXPECT_TRUE(PageImagePlan::make({1, 0, 2048, 0, 100}, 1, 700));
}

TEST(capture_plan, regions_are_read_from_numbers_only) {
  EXPECT_TRUE(
      SnapshotRegion::from({{"token", 3}, {"left", 0}, {"width", 1}, {"top", 2.5}, {"height", 4}}));
  // A missing token reads as 0, but a measure given as text is refused, as the next line shows.
  EXPECT_EQ(SnapshotRegion::from({{"left", 0}, {"width", 1}, {"top", 2}, {"height", 4}})->token, 0);
  EXPECT_FALSE(SnapshotRegion::from({{"left", "0"}, {"width", 1}, {"top", 2}, {"height", 4}}));
  EXPECT_FALSE(SnapshotRegion::from({{"busy", true}}));
  EXPECT_FALSE(SnapshotRegion::from(nullptr));
}

TEST(capture_names, file_names_from_the_document_and_heading) {
  const std::vector<core_api::OutlineEntry> outline{{2, "Install: Linux", "install", 3},
                                                    {2, "", "empty", 9},
                                                    {2, std::string(300, 'h'), "long", 12}};
  EXPECT_EQ(image_file_name({"install"}, "/home/a/Guide.md", outline),
            "Guide \u2013 Install - Linux.png");
  // An unknown section or an empty heading falls back to the document's name alone.
  EXPECT_EQ(image_file_name({"missing"}, "/home/a/Guide.md", outline), "Guide.png");
  EXPECT_EQ(image_file_name({"empty"}, "/home/a/Guide.md", outline), "Guide.png");
  EXPECT_EQ(image_file_name({}, std::nullopt, outline), "Untitled.png");
  const std::string longer = image_file_name({"long"}, "/home/a/Guide.md", outline);
  // The 4 is for ".png": the limit of 200 bytes applies to the name before it.
  EXPECT_LE(longer.size() - 4, 200u);
  EXPECT_TRUE(longer.starts_with("Guide \u2013 hhh"));

  EXPECT_EQ(safe_file_name("\x01\x02  \t \u200b", 200), "Image");
  EXPECT_EQ(safe_file_name("a/b:c", 200), "a-b -c");
  // The limit counts UTF-8 bytes: the first word and the space take 6 and the next character 3,
  // which makes 9; one more character would need 12.
  EXPECT_EQ(safe_file_name("caf\u00e9 \u65e5\u672c", 9),
            "caf\u00e9 \u65e5");                              // whole characters only
  EXPECT_EQ(safe_file_name("e\u0301e\u0301", 4), "e\u0301");  // a cluster is one character
  EXPECT_EQ(safe_file_name("  padded  ", 200), "padded");
}

// A cancelled capture counts as handled and not as failed, and a busy page as refused, so these
// three stay distinct for the window.
TEST(capture_outcomes, failures_become_what_the_window_shows) {
  EXPECT_EQ(image_outcome_after(PageImageError::cancelled).kind, PageImageOutcome::Kind::handled);
  EXPECT_EQ(image_outcome_after(PageImageError::snapshot_failed).kind,
            PageImageOutcome::Kind::failed);
  EXPECT_EQ(image_outcome_after(PageImageError::snapshot_failed).message,
            "The page couldn't be captured.");
  EXPECT_EQ(image_outcome_after(PageImageError::busy).kind, PageImageOutcome::Kind::refused);
  EXPECT_EQ(image_outcome_after(PageImageError::section_missing).message,
            "The section is no longer in the document.");
}

}  // namespace
}  // namespace quarnel::app::webkit
