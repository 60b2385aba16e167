// Roots: the sign grown to the radicand with its gap and rule, the vinculum over the
// radicand, and the degree in the sign's crook.

#include <algorithm>

#include "measure.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/library/visualize/paint.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout::math {

namespace {

// A frame without a baseline counts its whole height as ascent, which leaves it no depth.
double asc(const Frame& f) { return f.baseline().value_or(f.height()).to_raw(); }

}  // namespace

SourceResult<void> layout_radical(const ir::RadicalItem& item, MathContext& ctx,
                                  const StyleChain& styles, const ir::MathProperties& props) {
  const timing::TimingScope scope("math radical layout", props.span.into_raw());
  auto radicand_laid = ctx.layout_into_fragment(item.radicand, styles);
  if (!radicand_laid) return std::unexpected(std::move(radicand_laid.error()));
  Frame radicand = std::move(*radicand_laid).into_frame();

  const StyleChain& sign_styles = styles_of(item.sign, styles);
  const bool display = library::EquationElem::get_size(sign_styles) == MathSize::Display;
  {
    // The sign's font and size are known only from a first layout of it.
    auto probe = ctx.layout_into_fragment(item.sign, styles);
    if (!probe) return std::unexpected(std::move(probe.error()));
    const FontAndSize fs = font_of(*probe, ctx, sign_styles);
    const auto& m = fs.font.math();
    const double theta = em_at(m.radical_rule_thickness, fs.size).to_raw();
    const double gap =
        em_at(display ? m.radical_display_style_vertical_gap : m.radical_vertical_gap, fs.size)
            .to_raw();
    // The sign has to span radicand, gap and rule together: heights 13, 2 and 1 ask for 16. The
    // request must be filled before the second layout below, whose result is the one drawn.
    refer(item.sign, Axis::Y, finite_abs(radicand.height().to_raw() + theta + gap));
  }
  auto sign_laid = ctx.layout_into_fragment(item.sign, styles);
  if (!sign_laid) return std::unexpected(std::move(sign_laid.error()));
  const FontAndSize fs = font_of(*sign_laid, ctx, sign_styles);
  // The constants are taken again from the sign as drawn. All of them are read before into_frame()
  // moves the sign, because the font is referred to through that fragment.
  const auto& m = fs.font.math();
  const auto c = [&](library::Em em) { return em_at(em, fs.size).to_raw(); };
  const double theta = c(m.radical_rule_thickness);
  const double gap = c(display ? m.radical_display_style_vertical_gap : m.radical_vertical_gap);
  const double extra = c(m.radical_extra_ascender);
  const double kb = c(m.radical_kern_before_degree), ka = c(m.radical_kern_after_degree);
  const double raise = m.radical_degree_bottom_raise_percent;
  // Glyph runs carry a fill and no stroke of their own: the rule is a stroked line.
  const library::Paint paint =
      sign_laid->glyph() ? sign_laid->glyph()->item.fill
                         : library::paint_as_decoration(library::TextElem::get_fill(sign_styles));
  Frame sign = std::move(*sign_laid).into_frame();
  std::optional<Frame> index;
  if (item.index) {
    auto laid = ctx.layout_into_fragment(*item.index, styles);
    if (!laid) return std::unexpected(std::move(laid.error()));
    index = std::move(*laid).into_frame();
  }

  const double sh = sign.height().to_raw(), rh = radicand.height().to_raw();
  // A sign taller than needed shares its spare height between the space above and below the
  // radicand. With gap 2, sign 20, rule 1 and radicand 13, the spare is 20 - 1 - 13 - 2 = 4, so 4
  // units go above, (2 + 20 - 1 - 13) / 2, and 2 remain below. For a sign that is too short the
  // font's gap is the floor.
  const double used = std::max(gap, (gap + sh - theta - rh) / 2);
  const double sign_ascent = asc(radicand) + used + theta;
  const double descent = sh - sign_ascent;
  double a = sign_ascent + extra;
  double q = 0, r = 0;
  if (index) {
    q = kb + index->width().to_raw() + ka;
    // The raise is measured to the bottom of the degree, so its own depth is added to get its
    // baseline: 0.6 * (15 - 6) lifts the bottom by 5.4. The ascent used here is the one without
    // the degree; only afterwards does it grow if the degree reaches higher.
    r = raise * (a - descent) + (index->height().to_raw() - asc(*index));
    a = std::max(a, r + asc(*index));
  }
  // A strongly negative kern after the degree can make q negative. The sign then stays at 0 and
  // the degree moves right instead: kerns 1 and -6 around a width of 3 give q = -2, so the degree
  // starts at 1 + 2 = 3.
  const double o = std::max(q, 0.0);
  const double sw = sign.width().to_raw(), rw = radicand.width().to_raw();
  Frame frame = Frame::soft(Size{finite_abs(o + sw + rw), finite_abs(a + descent)});
  frame.set_baseline(finite_abs(a));
  const double xr = o + sw, yr = a - asc(radicand);
  if (index) {
    const double ia = asc(*index);
    frame.push_frame(Point{finite_abs(kb - std::min(q, 0.0)), finite_abs(a - r - ia)},
                     std::move(*index));
  }
  frame.push_frame(Point{finite_abs(o), finite_abs(yr - used - theta)}, std::move(sign));
  library::Shape rule;
  rule.geometry = library::Geometry::line(Point{finite_abs(rw), Abs::zero()});
  library::FixedStroke stroke;
  stroke.paint = paint;
  stroke.thickness = finite_abs(theta);
  rule.stroke = stroke;
  // The line runs through the middle of the rule's band, so the band's upper edge is level with
  // the top of the sign.
  frame.push(Point{finite_abs(xr), finite_abs(yr - used - theta / 2)},
             library::FrameItem{library::ShapeItem{std::move(rule), props.span}});
  frame.push_frame(Point{finite_abs(xr), finite_abs(yr)}, std::move(radicand));
  ctx.push(FrameFragment::make(props.size, props.class_, styles, std::move(frame)));
  return {};
}

}  // namespace morvane::layout::math
