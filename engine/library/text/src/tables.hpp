#pragma once
// The few fields of OS/2, post, hhea, fvar and cmap the engine reads, each table
// checked against its length; a table too short for its version counts as absent.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "morvane/library/text/info.hpp"
#include "morvane/library/text/metrics.hpp"
#include "morvane/library/text/sfnt.hpp"

namespace morvane::library::text {

struct Os2Table {
  std::uint16_t version = 0;
  std::uint16_t weight_class = 0, width_class = 0, fs_selection = 0;
  std::int16_t typo_ascender = 0, typo_descender = 0;
  std::int16_t strikeout_size = 0, strikeout_position = 0;
  std::int16_t sub_x_size = 0, sub_y_size = 0, sub_x_offset = 0, sub_y_offset = 0;
  std::int16_t sup_x_size = 0, sup_y_size = 0, sup_x_offset = 0, sup_y_offset = 0;
  std::optional<std::int16_t> x_height, cap_height;  // version 2 on
};
std::optional<Os2Table> read_os2(const SfntFace& face);

struct PostTable {
  std::int16_t underline_position = 0, underline_thickness = 0;
  bool fixed_pitch = false;
};
std::optional<PostTable> read_post(const SfntFace& face);

struct HheaTable {
  std::int16_t ascender = 0, descender = 0;
};
std::optional<HheaTable> read_hhea(const SfntFace& face);

// What the metrics of every instance of a face start from, read once per face.
struct StoredMetrics {
  std::uint16_t units_per_em = 1000;
  std::optional<Os2Table> os2;
  std::optional<PostTable> post;
  std::optional<HheaTable> hhea;
  // The metrics the MVAR table varies, sorted: only those are asked of HarfBuzz, whose
  // answer for any other is no delta. A table whose records cannot be read is asked for
  // every metric.
  std::vector<std::uint32_t> mvar_tags;
  bool mvar_unread = false;
  bool varies(std::uint32_t tag) const;
  static StoredMetrics read(const SfntFace& face);
};
// The stored values with the MVAR deltas of `font`'s coordinates (none: as stored).
FontMetrics metrics_of(const StoredMetrics& stored, hb_font_t* font);

// Every axis record in table order, each range widened to hold its default; reading
// stops at the first record that does not fit.
std::vector<FontAxis> read_fvar(const SfntFace& face);

// The union of the code points of every Unicode cmap subtable (platform 0; Windows
// Unicode BMP; Windows full Unicode in formats 12 and 13).
Coverage read_cmap_coverage(const SfntFace& face);

}  // namespace morvane::library::text
