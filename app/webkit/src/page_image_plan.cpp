/*
 * Checks the region reported by the page and divides it into strips, each paired with the bitmap
 * rows it fills. The page's JSON becomes a SnapshotRegion through from(), and make() then rejects
 * sizes that cannot be handled, caps the height and lays out the tiles with the step chosen by
 * tile_step(). Page lengths are in CSS pixels, and p, which is zoom times scale, converts them to
 * bitmap pixels.
 */
#include "quarnel/app/page_image_plan.hpp"

#include <algorithm>
#include <cmath>

namespace quarnel::app::webkit {

std::string describe(PageImageError error) {
  switch (error) {
    case PageImageError::section_missing:
      return "The section is no longer in the document.";
    case PageImageError::empty:
      return "There is nothing to capture.";
    case PageImageError::snapshot_failed:
      return "The page couldn't be captured.";
    case PageImageError::busy:
      return "An image of this page is already being made.";
    case PageImageError::cancelled:
      return {};
  }
  return {};
}

std::optional<SnapshotRegion> SnapshotRegion::from(const page_bridge::PageValue& value) {
  if (!value.is_object()) return std::nullopt;
  for (const char* key : {"left", "width", "top", "height"})
    if (!value.contains(key) || !value[key].is_number()) return std::nullopt;
  SnapshotRegion r;
  if (value.contains("token")) {
    const page_bridge::PageValue& t = value["token"];
    if (t.is_number_integer()) {
      r.token = t.get<std::int64_t>();
    } else if (t.is_number_float()) {
      const double d = t.get<double>();
      // The bound keeps the cast within int64 range, as converting a larger double would be
      // undefined. A token that fails here leaves the default in place.
      if (std::isfinite(d) && std::fabs(d) < 9.0e18) r.token = static_cast<std::int64_t>(d);
    }
  }
  r.left = value["left"].get<double>();
  r.width = value["width"].get<double>();
  r.top = value["top"].get<double>();
  r.height = value["height"].get<double>();
  return r;
}

// Looks for the largest whole step, from the viewport height down, that covers a whole number of
// bitmap pixels, so strip edges fall between rows. With a viewport of 801 and p = 2.5, 801 gives
// 2002.5 and is passed over, while 800 gives 2000 and is returned. The search stops after going
// down by 400 or at 1, and then falls back to the full height.
double PageImagePlan::tile_step(double viewport_css, double p) {
  double v = std::isfinite(viewport_css) ? std::floor(viewport_css) : 1;
  if (v < 1) v = 1;
  for (double c = v;; c -= 1) {
    const double px = c * p;
    if (std::fabs(px - std::round(px)) <= 0.000001) return c;
    if (!(c > 1 && v - c < 400)) return v;
  }
}

std::expected<PageImagePlan, PageImageError> PageImagePlan::make(const SnapshotRegion& region,
                                                                 double zoom,
                                                                 double viewport_height_points) {
  const auto empty = std::unexpected(PageImageError::empty);
  const double p = zoom * page_image::scale;
  // Anything not finite, or too large for whole numbers, is outside what a capture handles.
  constexpr double limit = 9.0e15;
  for (double x :
       {region.left, region.width, region.top, region.height, zoom, viewport_height_points})
    if (!std::isfinite(x) || std::fabs(x) > limit) return empty;
  if (!(p > 0)) return empty;
  const double raw_width = std::round(region.width * p);
  const double full_height = std::round(region.height * p);
  if (!std::isfinite(raw_width) || !std::isfinite(full_height) || std::fabs(raw_width) > limit ||
      std::fabs(full_height) > limit)
    return empty;

  PageImagePlan plan;
  plan.pixel_width = raw_width < 1 ? 0 : static_cast<std::int64_t>(raw_width);
  plan.is_capped = full_height > static_cast<double>(page_image::max_pixel_height);
  plan.pixel_height =
      static_cast<std::int64_t>(std::clamp(full_height, 0.0, double(page_image::max_pixel_height)));
  if (raw_width < 1) return empty;
  // Checked before any tile or bitmap: the widest bitmap the budget allows at full height.
  if (static_cast<std::uint64_t>(plan.pixel_width) >
      page_image::max_bitmap_bytes / (static_cast<std::uint64_t>(page_image::max_pixel_height) * 4))
    return empty;
  if (full_height < 1) return empty;

  // A capped page is cut at the CSS height that fills exactly the maximum number of rows.
  const double css_height =
      plan.is_capped ? double(page_image::max_pixel_height) / p : region.height;
  const double s = tile_step(viewport_height_points / zoom, p);
  // Every strip but the last fills at least one row, so the strips are bounded by the rows.
  if (css_height / s > double(page_image::max_pixel_height) + 2) return empty;
  // Each strip's end is rounded from the same position as the next one's start, so the rows join
  // without gap or overlap. With p = 2, height 1000 and step 400, the tiles cover rows 0–800,
  // 800–1600 and 1600–2000, the last from a strip of 200. A strip that rounds to no rows is left
  // out.
  for (double o = 0; o < css_height; o += s) {
    const double strip = std::min(s, css_height - o);
    const auto first = static_cast<std::int64_t>(std::round(p * o));
    const auto end =
        std::min(static_cast<std::int64_t>(std::round(p * (o + strip))), plan.pixel_height);
    if (end > first) plan.tiles.push_back({region.top + o, strip, first, end - first});
  }
  if (plan.tiles.empty()) return empty;
  return plan;
}

}  // namespace quarnel::app::webkit
