#pragma once
// What the constructs read of laid-out fragments and of their fonts, and the stretch
// requests of glyph items that layout fills in before it lays the glyphs out.

#include <optional>

#include "context.hpp"

namespace morvane::layout::math {

// The value as a length; a value that is not finite is 0.
Abs finite_abs(double v);
// An em value at a font size; 0 when the product is not finite.
Abs em_at(library::Em em, Abs size);

// A glyph's own font and size; for anything else the context's current font, with a
// frame's recorded size or else the text size of `styles`.
struct FontAndSize {
  const library::text::FontInstance& font;
  Abs size;
};
FontAndSize font_of(const MathFragment& f, const MathContext& ctx, const StyleChain& styles);

// The item's own styles when it is a component, else `given`.
const StyleChain& styles_of(const ir::MathItem& item, const StyleChain& given);

// The glyph item behind `item`, open for writing its stretch request: the item tree is
// owned by the equation being laid out and its requests are completed during layout.
ir::GlyphItem* writable_glyph(const ir::MathItem& item);
// Gives an open request along `axis` the reference size (and the font size its shortfall
// is measured in), unless it names them already. No request: nothing happens.
void refer(const ir::MathItem& item, Axis axis, Abs size,
           std::optional<Abs> font_size = std::nullopt);

// Base ascent and descent as scripts see them: an accent's frame reports its base's.
Abs base_ascent(const MathFragment& f);
Abs base_descent(const MathFragment& f);

// The stroke a rule or a box edge gets: the text's fill as decoration, at `thickness`.
library::FixedStroke rule_stroke(const StyleChain& styles, Abs thickness);
// A rule of `length` and `thickness` whose band starts at `top`, in the text's fill: a
// stroked line through the band's middle, or a filled rectangle outlined with the text's
// stroke when the text has one.
void push_rule(Frame& frame, Point top, Abs length, Abs thickness, const StyleChain& styles,
               Span span);

}  // namespace morvane::layout::math
