/*
 * Turns one piece of math text into glyphs by trying fonts one at a time until one can shape the
 * whole of it. shape_text walks the families in order, then an optional fallback, and keeps its
 * state in the context: tried fonts gather in `used`, and a success appends to `glyphs` and sets
 * `font`. load refuses fonts already in `used`, so a font has to be recorded before the next
 * attempt. When no candidate is left, shape_tofus adds placeholders measured from the first
 * recorded font.
 */
#include "shaping.hpp"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>

#include "morvane/library/text/book.hpp"
#include "morvane/utils/utf8.hpp"

namespace morvane::layout::math {

namespace {

using library::text::FontInstance;

// Owning the HarfBuzz buffer here frees it on every way out of the loop body in shape_text, be it
// `continue` or a return.
struct Buffer {
  hb_buffer_t* b = hb_buffer_create();
  ~Buffer() { hb_buffer_destroy(b); }
};

// Font units to em: 500 units at 1000 units per em give 0.5. NaN, as from 0/0, becomes zero.
library::Em em_of(double units, double upem) {
  const double v = units / upem;
  return library::Em(std::isnan(v) ? 0.0 : v);
}

// Each glyph is given the range of the whole text, not of its own cluster. The bounds are 16-bit,
// so longer texts are clamped to 65535.
std::pair<std::uint16_t, std::uint16_t> whole(std::string_view text) {
  return {0, static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), 65535))};
}

bool is_used(const MathShapingContext& ctx, const FontInstance& f) {
  return std::find(ctx.used.begin(), ctx.used.end(), f) != ctx.used.end();
}

// Yields nothing both when the font cannot be loaded and when it was tried before, so the caller
// moves on to its next candidate either way.
std::optional<FontInstance> load(MathShapingContext& ctx, std::size_t index) {
  auto font = library::world_font(ctx.world, index);
  if (!font) return std::nullopt;
  FontInstance inst = font->instantiate(ctx.variant, ctx.variations, ctx.size);
  if (is_used(ctx, inst)) return std::nullopt;
  return inst;
}

// Needs a non-empty `used`. Adds one placeholder per decoded character, not per byte: a three-byte
// character gives one glyph, as wide as glyph 0.
void shape_tofus(MathShapingContext& ctx, std::string_view text) {
  const FontInstance& first = ctx.used.front();
  const library::Em advance = first.x_advance(0).value_or(library::Em());
  for (std::size_t at = 0; at < text.size();) {
    const auto d = utils::decode_utf8(text, at);
    library::text::Glyph g;
    g.x_advance = advance;
    g.range = whole(text);
    g.span = {library::Span::detached(), 0};
    ctx.glyphs.push_back(g);
    at += d.length;
  }
  ctx.font = first;
}

}  // namespace

void shape_text(MathShapingContext& ctx, std::string_view text,
                const std::vector<library::text::FontFamily>& families) {
  const library::text::FontBook& book = library::world_book(ctx.world);
  // Families are tried in order; a rejected font hands over to the next one, never back.
  std::size_t next = 0;
  for (;;) {
    std::optional<FontInstance> font;
    const library::Regex* covers = nullptr;
    while (!font && next < families.size()) {
      const auto& family = families[next++];
      const auto index = book.select(family.as_str(), ctx.variant);
      if (!index) continue;
      font = load(ctx, *index);
      covers = family.covers();
    }
    // After the increment `next` is past families.size(), so neither this branch nor the loop
    // above runs again; a rejected fallback leads to the placeholders.
    if (!font && ctx.fallback && next == families.size()) {
      ++next;  // the fallback is asked once
      const library::text::FontInfo* like =
          ctx.used.empty() ? nullptr : &ctx.used.front().font().info();
      if (const auto index = book.select_fallback(like, ctx.variant, text))
        font = load(ctx, *index);
      covers = nullptr;
    }
    if (!font) {
      if (!ctx.used.empty()) shape_tofus(ctx, text);
      return;
    }
    // A font restricted by `covers` is not recorded: it may fail for its coverage alone, and a
    // later family or the fallback may offer it again without the restriction.
    if (covers == nullptr) ctx.used.push_back(*font);

    Buffer buffer;
    hb_buffer_add_utf8(buffer.b, text.data(), static_cast<int>(text.size()), 0,
                       static_cast<int>(text.size()));
    hb_buffer_set_language(
        buffer.b,
        hb_language_from_string(ctx.language.data(), static_cast<int>(ctx.language.size())));
    const hb_tag_t math = HB_TAG('M', 'a', 't', 'h');
    hb_buffer_set_script(buffer.b, hb_script_from_iso15924_tag(math));
    hb_buffer_set_direction(buffer.b, HB_DIRECTION_LTR);
    hb_buffer_set_flags(buffer.b, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
    auto plan = par::shaping::create_shape_plan(*font, false, math, ctx.language, ctx.features);
    std::vector<hb_feature_t> features;
    features.reserve(ctx.features.size());
    for (const auto& f : ctx.features) features.push_back({f.tag, f.value, f.start, f.end});
    hb_shape_plan_execute(plan.get(), font->hb_font(), buffer.b, features.data(),
                          static_cast<unsigned int>(features.size()));
    unsigned int n = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.b, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.b, &n);
    bool missing = false;
    // After shaping, `codepoint` holds a glyph index, and 0 means the font lacks the glyph. A
    // single one rejects the font for the whole text, so one piece never mixes fonts.
    for (unsigned int i = 0; i < n; ++i) missing = missing || infos[i].codepoint == 0;
    if (missing || (covers != nullptr && !covers->matcher().find(text))) continue;
    // Text that shapes to no glyphs at all ends the search here, with `font` left unset.
    if (n == 0) return;
    const double upem = font->metrics().units_per_em;
    ctx.glyphs.reserve(ctx.glyphs.size() + n);
    for (unsigned int i = 0; i < n; ++i) {
      library::text::Glyph g;
      g.id = static_cast<std::uint16_t>(infos[i].codepoint);
      g.x_advance = em_of(pos[i].x_advance, upem);
      g.x_offset = em_of(pos[i].x_offset, upem);
      g.y_advance = em_of(pos[i].y_advance, upem);
      g.y_offset = em_of(pos[i].y_offset, upem);
      g.range = whole(text);
      g.span = {library::Span::detached(), 0};
      ctx.glyphs.push_back(g);
    }
    ctx.font = std::move(font);
    return;
  }
}

}  // namespace morvane::layout::math
