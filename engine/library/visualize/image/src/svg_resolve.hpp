#pragma once
// What an SVG build takes from the world, each behind its own lock since the builder
// may call its callbacks from shared references: faces of the font book as they are
// asked for, and linked raster files of the project.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "morvane/library/loading/load_error.hpp"
#include "morvane/library/text/book.hpp"
#include "morvane/library/text/font.hpp"
#include "morvane/library/world.hpp"
#include "morvane/svg/svg.hpp"

namespace morvane::library::image::svg_detail {

struct FontResolver {
  const text::FontBook* book = nullptr;
  const memo::Tracked<World>* world = nullptr;
  std::vector<std::string> families;
  std::map<std::size_t, svg::FaceId> face_by_index;
  std::map<svg::FaceId, text::Font> font_by_face;
  utils::StableHasher font_hasher;

  // The face the font at book index `index` has in `db`, registering it on first use.
  std::optional<svg::FaceId> get_or_load(std::size_t index, svg::SharedFontDatabase& db);
  std::optional<svg::FaceId> select(const svg::FontRequest& request, svg::SharedFontDatabase& db);
  std::optional<svg::FaceId> fallback(char32_t c, std::span<const svg::FaceId> tried,
                                      svg::SharedFontDatabase& db);
};

struct ImageResolver {
  const memo::Tracked<World>* world = nullptr;
  std::optional<syntax::FileId> base_file;
  std::optional<LoadError> first_error;
  std::size_t files_read = 0;

  std::optional<svg::NestedImage> resolve(std::string_view href);
};

svg::FontStretch stretch_keyword(std::uint16_t per_mille);
text::FontStretch stretch_ratio(svg::FontStretch keyword);
svg::Options base_options();
LoadError format_svg_error(const svg::Error& error);

}  // namespace morvane::library::image::svg_detail
