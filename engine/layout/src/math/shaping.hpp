#pragma once
// Shaping a piece of math text in the first family that has every glyph for it.

#include <optional>
#include <string_view>
#include <vector>

#include "morvane/layout/par.hpp"
#include "morvane/library/text/family.hpp"
#include "morvane/library/text/font.hpp"
#include "morvane/library/text/item.hpp"
#include "morvane/library/world.hpp"

namespace morvane::layout::math {

struct MathShapingContext {
  const memo::Tracked<library::World>& world;
  std::vector<library::text::FontInstance> used;
  std::string language;
  std::vector<par::shaping::PlanFeature> features;
  library::text::FontVariations variations;
  library::text::FaceVariant variant;
  library::Abs size;
  bool fallback = true;
  std::optional<library::text::FontInstance> font;
  std::vector<library::text::Glyph> glyphs;
};

// Leaves `font` unset and `glyphs` empty when nothing could shape the text.
void shape_text(MathShapingContext& ctx, std::string_view text,
                const std::vector<library::text::FontFamily>& families);

}  // namespace morvane::layout::math
