// Fractions: a numerator over a denominator with a rule on the math axis, the ruleless
// stack of a binomial, and the skewed form with a slash between the two.

#include <algorithm>

#include "measure.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout::math {

namespace {

// A frame without a baseline counts as standing wholly above it, so its descent is 0.
double asc(const Frame& f) { return f.baseline().value_or(f.height()).to_raw(); }
double desc(const Frame& f) { return f.height().to_raw() - asc(f); }

SourceResult<Frame> frame_of(const ir::MathItem& item, MathContext& ctx, const StyleChain& styles) {
  auto f = ctx.layout_into_fragment(item, styles);
  if (!f) return std::unexpected(std::move(f.error()));
  return std::move(*f).into_frame();
}

}  // namespace

// Works out all distances as plain numbers at the current text size, places both parts in one
// frame and pushes that as a single fragment. Display size selects its own set of font constants
// for shifts and least gaps.
SourceResult<void> layout_fraction(const ir::FractionItem& item, MathContext& ctx,
                                   const StyleChain& styles, const ir::MathProperties& props) {
  const timing::TimingScope scope("math fraction layout", props.span.into_raw());
  auto num = frame_of(item.num, ctx, styles);
  if (!num) return std::unexpected(std::move(num.error()));
  auto denom = frame_of(item.denom, ctx, styles);
  if (!denom) return std::unexpected(std::move(denom.error()));
  const Abs size = library::text::text_size(styles);
  const auto& m = ctx.font().math();
  const auto c = [&](library::Em em) { return em_at(em, size).to_raw(); };
  const bool display = props.size == MathSize::Display;
  const double p = em_at(item.around, size).to_raw();
  // Widths and heights are read up front because both frames are moved into the result below.
  const double nw = num->width().to_raw(), dw = denom->width().to_raw();
  const double nh = num->height().to_raw(), dh = denom->height().to_raw();
  const double line = std::max(nw, dw);
  // The padding `p` widens the frame on both sides but not the rule, which is as long as the wider
  // part.
  const double w = line + 2 * p;

  Frame frame;
  if (item.line) {
    const double axis = c(m.axis_height), theta = c(m.fraction_rule_thickness);
    const double num_shift =
        c(display ? m.fraction_numerator_display_style_shift_up : m.fraction_numerator_shift_up);
    const double num_min =
        c(display ? m.fraction_num_display_style_gap_min : m.fraction_numerator_gap_min);
    const double denom_shift = c(display ? m.fraction_denominator_display_style_shift_down
                                         : m.fraction_denominator_shift_down);
    const double denom_min =
        c(display ? m.fraction_denom_display_style_gap_min : m.fraction_denominator_gap_min);
    // Space between the numerator's bottom and the rule's top, which lies at axis + theta / 2 over
    // the baseline. With a shift of 7, axis 2.5, theta 0.4 and descent 2 it is 7 - 2.5 - 0.2 - 2 =
    // 2.3. A descent of 5 would give -0.7, and the font's least gap takes over.
    const double g1 = std::max(num_shift - axis - theta / 2 - desc(*num), num_min);
    // The same below the rule: its lower edge is at axis - theta / 2, and the denominator's
    // baseline is `denom_shift` under the main one.
    const double g2 = std::max(axis - theta / 2 + denom_shift - asc(*denom), denom_min);
    const double h = nh + g1 + theta + g2 + dh;
    frame = Frame::soft(Size{finite_abs(w), finite_abs(h)});
    // Goes down to the middle of the rule and then by the axis height. For nh 8 and the numbers
    // above it is 8 + 2.3 + 0.2 + 2.5 = 13, which is 7 below the numerator's baseline at 6, just
    // the shift.
    frame.set_baseline(finite_abs(nh + g1 + theta / 2 + axis));
    frame.push_frame(Point{finite_abs((w - nw) / 2), Abs::zero()}, std::move(*num));
    frame.push_frame(Point{finite_abs((w - dw) / 2), finite_abs(h - dh)}, std::move(*denom));
    push_rule(frame, Point{finite_abs(p), finite_abs(nh + g1)}, finite_abs(line), finite_abs(theta),
              styles, props.span);
  } else {
    const double top_shift = c(display ? m.stack_top_display_style_shift_up : m.stack_top_shift_up);
    const double bottom_shift =
        c(display ? m.stack_bottom_display_style_shift_down : m.stack_bottom_shift_down);
    const double least = c(display ? m.stack_display_style_gap_min : m.stack_gap_min);
    // Without a rule, the gap is what the two shifts leave between the parts. It is negative where
    // they would overlap.
    const double gap = (top_shift - desc(*num)) + (bottom_shift - asc(*denom));
    const double g = std::max(gap, least);
    // What the gap lacks is split evenly. If the gap is 2 and the least is 3, the deficit of 1
    // sets the baseline 0.5 lower, so the numerator rises by 0.5 and the denominator sinks by 0.5.
    const double deficit = std::max(0.0, least - gap);
    const double h = nh + g + dh;
    const double baseline = asc(*num) + top_shift + deficit / 2;
    frame = Frame::soft(Size{finite_abs(w), finite_abs(h)});
    frame.set_baseline(finite_abs(baseline));
    frame.push_frame(Point{finite_abs((w - nw) / 2), Abs::zero()}, std::move(*num));
    frame.push_frame(Point{finite_abs((w - dw) / 2), finite_abs(h - dh)}, std::move(*denom));
  }
  ctx.push(FrameFragment::make(props.size, props.class_, styles, std::move(frame)));
  return {};
}

// Sets the numerator at the upper left, the denominator at the lower right and a slash across the
// gap between them. The two parts are laid out first, since the slash is stretched relative to
// their stacked height.
SourceResult<void> layout_skewed_fraction(const ir::SkewedFractionItem& item, MathContext& ctx,
                                          const StyleChain& styles,
                                          const ir::MathProperties& props) {
  const timing::TimingScope scope("math skewed fraction layout", props.span.into_raw());
  const Abs size = library::text::text_size(styles);
  const auto& m = ctx.font().math();
  const auto c = [&](library::Em em) { return em_at(em, size).to_raw(); };
  const double v = c(m.skewed_fraction_vertical_gap), hg = c(m.skewed_fraction_horizontal_gap);
  const double axis = c(m.axis_height);
  auto num = frame_of(item.num, ctx, styles);
  if (!num) return std::unexpected(std::move(num.error()));
  auto denom = frame_of(item.denom, ctx, styles);
  if (!denom) return std::unexpected(std::move(denom.error()));
  const double nw = num->width().to_raw(), nh = num->height().to_raw();
  const double dw = denom->width().to_raw(), dh = denom->height().to_raw();
  const double stack = nh + dh + v;
  refer(item.slash, Axis::Y, finite_abs(stack));
  auto slash = frame_of(item.slash, ctx, styles);
  if (!slash) return std::unexpected(std::move(slash.error()));
  const double sw = slash->width().to_raw(), sh = slash->height().to_raw();
  // A slash taller than the stack sets the frame's height, and half of the surplus goes above the
  // numerator to keep the stack centred on it.
  const double extra = std::max(0.0, sh - stack);
  const double h = std::max(stack, sh);
  // Centres the slash in the horizontal gap. A wide one can start left of the numerator: nw 4, hg
  // 2 and sw 14 give x0 = -2, so `left` is 2 and moves all three parts right. With dw 4, `right`
  // is max(10, 12) and the frame is 14 wide.
  const double x0 = nw + hg / 2 - sw / 2;
  const double right = std::max(nw + hg + dw, x0 + sw);
  const double left = std::max(0.0, -x0);
  Frame frame = Frame::soft(Size{finite_abs(right + left), finite_abs(h)});
  // The middle of the frame lies on the math axis, which puts the baseline one axis height below
  // it.
  frame.set_baseline(finite_abs(h / 2 + axis));
  frame.push_frame(Point{finite_abs(left), finite_abs(extra / 2)}, std::move(*num));
  frame.push_frame(Point{finite_abs(nw + hg + left), finite_abs(nh + extra / 2 + v)},
                   std::move(*denom));
  frame.push_frame(Point{finite_abs(x0 + left), finite_abs(h / 2 - sh / 2)}, std::move(*slash));
  ctx.push(FrameFragment::make(props.size, props.class_, styles, std::move(frame)));
  return {};
}

}  // namespace morvane::layout::math
