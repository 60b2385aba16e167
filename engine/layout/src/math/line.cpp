// Over- and underlines, spaced by the font's bar constants.

#include "measure.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout::math {

// Lays out the body, then stacks it with a rule in a new frame whose baseline is still the body's.
// A failed body layout is returned before anything is pushed.
SourceResult<void> layout_line(const ir::LineItem& item, MathContext& ctx, const StyleChain& styles,
                               const ir::MathProperties& props) {
  const timing::TimingScope scope("math line layout", props.span.into_raw());
  auto laid = ctx.layout_into_fragment(item.body, styles);
  if (!laid) return std::unexpected(std::move(laid.error()));
  const FontAndSize fs = font_of(*laid, ctx, styles_of(item.body, styles));
  const auto& m = fs.font.math();
  const auto c = [&](library::Em em) { return em_at(em, fs.size).to_raw(); };
  const double g = c(item.under ? m.underbar_vertical_gap : m.overbar_vertical_gap);
  const double t = c(item.under ? m.underbar_rule_thickness : m.overbar_rule_thickness);
  const double e = c(item.under ? m.underbar_extra_descender : m.overbar_extra_ascender);
  // Every measurement is read before the body is moved into the frame further down.
  const double h = laid->height().to_raw(), a = laid->ascent().to_raw();
  const Abs italics = laid->italics();
  const bool text_like = laid->text_like();
  // The rule under a slanted letter stops short of its italic overhang.
  const double length =
      item.under ? laid->width().to_raw() - italics.to_raw() : laid->width().to_raw();
  // Offsets run down from the frame's top. With h = 10, a = 8, g = 1 and t = e = 0.5, an underline
  // puts the rule at 11 with baseline 8; an overline puts it at 0.5, the body at 2 and the
  // baseline at 10. Both frames are 12 high.
  double base_y = 0, rule_top = 0, height = 0, baseline = 0;
  if (item.under) {
    rule_top = h + g;
    height = h + g + t + e;
    baseline = a;
  } else {
    rule_top = e;
    base_y = e + t + g;
    height = base_y + h;
    baseline = base_y + a;
  }
  Frame frame = Frame::soft(Size{finite_abs(length), finite_abs(height)});
  frame.set_baseline(finite_abs(baseline));
  frame.push_frame(Point{Abs::zero(), finite_abs(base_y)}, std::move(*laid).into_frame());
  push_rule(frame, Point{Abs::zero(), finite_abs(rule_top)}, finite_abs(length), finite_abs(t),
            styles, props.span);
  FrameFragment f = FrameFragment::make(props.size, props.class_, styles, std::move(frame));
  // Passed on from the body, so that later layout treats the lined fragment like what it holds.
  f.italics = italics;
  f.text_like = text_like;
  ctx.push(std::move(f));
  return {};
}

}  // namespace morvane::layout::math
