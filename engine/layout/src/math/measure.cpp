/*
 * Answers small measuring questions for the math constructs: lengths forced to be finite, the font
 * and size behind a fragment, the ascent and descent a script should see, and the drawing of
 * rules. A construct calls font_of on a laid-out fragment, scales font constants with em_at, and
 * may hand the resulting length to refer, which completes a glyph item's stretch request ahead of
 * that item's next layout. No state is kept here between calls; what refer changes lives in the
 * item tree.
 */
#include "measure.hpp"

#include <cmath>

#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/library/visualize/geometry.hpp"
#include "morvane/library/visualize/paint.hpp"

namespace morvane::layout::math {

Abs finite_abs(double v) { return std::isfinite(v) ? Abs::raw(v) : Abs::zero(); }

Abs em_at(library::Em em, Abs size) { return finite_abs(em.get() * size.to_raw()); }

FontAndSize font_of(const MathFragment& f, const MathContext& ctx, const StyleChain& styles) {
  // The font is handed back by reference through the fragment, so a caller has to finish reading
  // it before moving the fragment away.
  if (const GlyphFragment* g = f.glyph()) return {g->item.font, g->item.size};
  if (const auto* frame = std::get_if<FrameFragment>(&f.v)) return {ctx.font(), frame->font_size};
  return {ctx.font(), library::text::text_size(styles)};
}

const StyleChain& styles_of(const ir::MathItem& item, const StyleChain& given) {
  const ir::Component* c = item.component();
  return c ? c->styles : given;
}

ir::GlyphItem* writable_glyph(const ir::MathItem& item) {
  const ir::Component* c = item.component();
  if (c == nullptr) return nullptr;
  return const_cast<ir::Component*>(c)->glyph();
}

void refer(const ir::MathItem& item, Axis axis, Abs size, std::optional<Abs> font_size) {
  ir::GlyphItem* g = writable_glyph(item);
  if (g == nullptr) return;
  if (!g->stretch.get().axis(axis)) return;
  // The item is opened for writing only once get() has shown that a request exists. Values already
  // present win, so a second call with another size changes nothing.
  auto& request = g->stretch.set().axis(axis);
  if (!request->base) request->base = size;
  if (font_size && !request->em_size) request->em_size = *font_size;
}

Abs base_ascent(const MathFragment& f) {
  if (const auto* frame = std::get_if<FrameFragment>(&f.v)) return frame->base_ascent;
  return f.glyph() ? f.ascent() : Abs::zero();
}

Abs base_descent(const MathFragment& f) {
  if (const auto* frame = std::get_if<FrameFragment>(&f.v)) return frame->base_descent;
  return f.glyph() ? f.descent() : Abs::zero();
}

library::FixedStroke rule_stroke(const StyleChain& styles, Abs thickness) {
  library::FixedStroke s;
  s.paint = library::paint_as_decoration(library::TextElem::get_fill(styles));
  s.thickness = thickness;
  return s;
}

void push_rule(Frame& frame, Point top, Abs length, Abs thickness, const StyleChain& styles,
               Span span) {
  const library::Paint paint = library::paint_as_decoration(library::TextElem::get_fill(styles));
  library::Shape shape;
  const auto text_stroke = library::TextElem::get_stroke(styles);
  if (!text_stroke) {
    shape.geometry = library::Geometry::line(Point{length, Abs::zero()});
    shape.stroke = rule_stroke(styles, thickness);
    // A stroke spreads equally to both sides of its line, hence the half thickness: top 10 and
    // thickness 2 put the line at y = 11, covering 10 to 12.
    frame.push(Point{top.x, finite_abs(top.y.to_raw() + thickness.to_raw() / 2)},
               library::FrameItem{library::ShapeItem{std::move(shape), span}});
    return;
  }
  shape.geometry = library::Geometry::rect(Size{length, thickness});
  shape.fill = paint;
  shape.stroke = library::unwrap_or_default(
      library::resolve(*text_stroke, [&] { return library::text::text_size(styles); }));
  frame.push(top, library::FrameItem{library::ShapeItem{std::move(shape), span}});
}

}  // namespace morvane::layout::math
