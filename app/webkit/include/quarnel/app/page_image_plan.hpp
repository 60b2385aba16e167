#pragma once
// How a tall picture of a part of the page is made: the page names a region, the web
// view photographs it one viewport-sized strip at a time, and the strips fill one bitmap
// at 2 pixels per CSS pixel times the zoom, never taller than 16,384 pixels. The plan is
// pure arithmetic, checked before anything is allocated.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/page_value.hpp"

namespace quarnel::app::webkit {

enum class PageImageError { section_missing, empty, snapshot_failed, busy, cancelled };

// The message shown for a failure (nothing for a cancellation).
std::string describe(PageImageError error);

namespace page_image {
inline constexpr double scale = 2.0;
inline constexpr std::int64_t max_pixel_height = 16'384;
// The bitmap is at most this big: a region wider than it allows fails before allocating.
inline constexpr std::uint64_t max_bitmap_bytes = 256ull * 1024 * 1024;
inline constexpr const char* capped_message =
    "This section is taller than 16,384 pixels, so the image stops partway. Scroll to a subsection and export it for the rest.";
}  // namespace page_image

struct SnapshotRegion {
  std::int64_t token = 0;
  double left = 0, width = 0, top = 0, height = 0;

  // A region when the value is an object whose "left", "width", "top" and "height" are numbers.
  static std::optional<SnapshotRegion> from(const page_bridge::PageValue& value);
};

struct PageImagePlan {
  struct Tile {
    double page_y = 0;
    double height = 0;
    std::int64_t dest_y = 0;
    std::int64_t dest_height = 0;
    friend bool operator==(const Tile&, const Tile&) = default;
  };
  std::int64_t pixel_width = 0;
  std::int64_t pixel_height = 0;
  bool is_capped = false;
  std::vector<Tile> tiles;
  friend bool operator==(const PageImagePlan&, const PageImagePlan&) = default;

  // The strip height in CSS pixels whose height in pixels is whole.
  static double tile_step(double viewport_css, double pixels_per_css);

  // `empty` for no width, no tiles, sizes that are not finite or a bitmap over the budget.
  static std::expected<PageImagePlan, PageImageError> make(const SnapshotRegion& region,
                                                           double zoom,
                                                           double viewport_height_points);
};

}  // namespace quarnel::app::webkit
