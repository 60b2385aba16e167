#pragma once
// Per-glyph readings of a face's OpenType MATH table that the shaper's accessors do not
// tell apart: whether a glyph is covered at all, and its constructions as stored.
// Every read is bounds-checked; what does not parse counts as absent.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "morvane/library/text/font.hpp"

namespace morvane::layout::math {

struct GlyphVariant {
  std::uint16_t glyph = 0;
  std::uint16_t advance = 0;
};

struct GlyphPart {
  std::uint16_t glyph = 0;
  std::uint16_t start_connector = 0;
  std::uint16_t end_connector = 0;
  std::uint16_t full_advance = 0;
  bool extender = false;
};

struct GlyphAssembly {
  std::int16_t italics = 0;
  std::vector<GlyphPart> parts;
};

struct GlyphConstruction {
  std::vector<GlyphVariant> variants;
  std::optional<GlyphAssembly> assembly;
};

// The top accent attachment in font units, when the table lists the glyph.
std::optional<std::int16_t> top_accent_attachment(const library::text::FontInstance& font,
                                                  std::uint16_t glyph);
// The construction of the glyph in one direction, when there is a readable one.
std::optional<GlyphConstruction> construction(const library::text::FontInstance& font,
                                              std::uint16_t glyph, bool horizontal);
std::uint16_t min_connector_overlap(const library::text::FontInstance& font);

}  // namespace morvane::layout::math
