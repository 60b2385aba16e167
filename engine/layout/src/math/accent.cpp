// Accents over and under a base, and the spreaders (braces, brackets, shells) that grow
// to its width. The result keeps the base's measures, so scripts attach to the base.

#include <algorithm>

#include "measure.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout::math {

// The base is laid out first because the accent needs its width to grow to. Both are then placed
// in one new frame, positioned by their attachment points across and by the base's ascent or
// bottom edge down.
SourceResult<void> layout_accent(const ir::AccentItem& item, MathContext& ctx,
                                 const StyleChain& styles, const ir::MathProperties& props) {
  const timing::TimingScope scope("math accent layout", props.span.into_raw());
  auto base_laid = ctx.layout_into_fragment(item.base, styles);
  if (!base_laid) return std::unexpected(std::move(base_laid.error()));
  MathFragment base = std::move(*base_laid);
  const FontAndSize fs = font_of(base, ctx, styles_of(item.base, styles));
  const Abs s = fs.size;
  // The pair holds the attachment points for an accent above and one below. It is read now because
  // the base is moved into the frame later.
  const auto pair = base.accent();
  const double w = base.width().to_raw();
  const double ba = base.ascent().to_raw(), bh = base.height().to_raw();

  // The flag must be set before the accent is laid out, or the flatter form for tall bases would
  // not be picked up.
  if (!item.below && ba > em_at(fs.font.math().flattened_accent_base_height, s).to_raw())
    if (ir::GlyphItem* g = writable_glyph(item.accent)) g->flattened = true;
  refer(item.accent, Axis::X, base.width(), s);

  auto accent_laid = ctx.layout_into_fragment(item.accent, styles);
  if (!accent_laid) return std::unexpected(std::move(accent_laid.error()));
  const double a = accent_laid->accent().first.to_raw();
  Frame accent = std::move(*accent_laid).into_frame();
  const double b = (item.below ? pair.second : pair.first).to_raw();
  const double aw = accent.width().to_raw();
  // An accent without a baseline counts as all ascent, which makes `ad` zero.
  const double aa = accent.baseline().value_or(accent.height()).to_raw();
  const double ad = accent.height().to_raw() - aa;

  // Puts the accent's attachment point over the base's: b = 5 and a = 8 give accent_x = -3. The
  // width stays the base's, so the accent may stick out.
  double width = w, base_x = 0, accent_x = b - a;
  // A spreader widens the frame instead. With w = 10, b = 5, aw = 14 and a = 7, both sides gain 2,
  // so the width is 14, base_x 2 and accent_x 0.
  if (item.spreader) {
    const double d = a - b;
    const double left = std::max(d, 0.0);
    const double right = std::max((aw - a) - (w - b), 0.0);
    width = left + w + right;
    base_x = d < 0 ? 0 : d;
    accent_x = d < 0 ? -d : 0;
  }
  double base_y = 0, accent_y = 0, height = 0;
  if (item.below) {
    // The accent's baseline lies on the base's bottom edge, so only its descent adds height.
    accent_y = bh - aa;
    height = bh + ad;
  } else {
    // A base lower than the font's accent base height pulls the accent down with it; a higher one
    // lifts it by the difference.
    const double low = std::min(ba, em_at(fs.font.math().accent_base_height, s).to_raw());
    base_y = aa - low;
    height = base_y + bh;
  }

  FrameFragment kept;
  kept.italics = base.italics();
  kept.text_like = !item.spreader && base.text_like();
  // A base that is already a frame may carry the measures of an inner base, and those are passed
  // on.
  if (const auto* f = std::get_if<FrameFragment>(&base.v)) {
    kept.base_ascent = f->base_ascent;
    kept.base_descent = f->base_descent;
  } else {
    kept.base_ascent = base.ascent();
    kept.base_descent = base.descent();
  }
  Frame frame = Frame::soft(Size{finite_abs(width), finite_abs(height)});
  frame.set_baseline(finite_abs(base_y + ba));
  frame.push_frame(Point{finite_abs(base_x), finite_abs(base_y)}, std::move(base).into_frame());
  frame.push_frame(Point{finite_abs(accent_x), finite_abs(accent_y)}, std::move(accent));
  FrameFragment f = FrameFragment::make(props.size, props.class_, styles, std::move(frame));
  f.base_ascent = kept.base_ascent;
  f.base_descent = kept.base_descent;
  f.italics = kept.italics;
  f.accent = pair;
  f.text_like = kept.text_like;
  ctx.push(std::move(f));
  return {};
}

}  // namespace morvane::layout::math
