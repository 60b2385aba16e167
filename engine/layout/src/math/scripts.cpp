// Attachments of a base: limits stacked over and under it, scripts at its four corners
// tucked in by the font's cut-in kerns, and rows of primes.

#include <algorithm>

#include "measure.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout::math {

namespace {

bool is_top(Corner c) { return c == Corner::TopLeft || c == Corner::TopRight; }

// Names the corner of the script that faces the given corner of the base: a script at the top
// right touches the base with its own bottom left.
Corner opposite(Corner c) {
  switch (c) {
    case Corner::TopLeft:
      return Corner::BottomRight;
    case Corner::TopRight:
      return Corner::BottomLeft;
    case Corner::BottomRight:
      return Corner::TopLeft;
    default:
      return Corner::TopRight;
  }
}

using Slot = std::optional<MathFragment>;

// An absent script measures 0 in these three helpers, so it can take part in the maxima below
// without a separate test.
double width(const Slot& f) { return f ? f->width().to_raw() : 0; }
double ascent(const Slot& f) { return f ? f->ascent().to_raw() : 0; }
double descent(const Slot& f) { return f ? f->descent().to_raw() : 0; }

SourceResult<Slot> lay(const ir::Part<ir::MathItem>& item, MathContext& ctx,
                       const StyleChain& styles) {
  // An absent part gives an empty slot, which callers can tell from a failed layout, returned as
  // an error.
  if (!item) return Slot{};
  auto f = ctx.layout_into_fragment(*item, styles);
  if (!f) return std::unexpected(std::move(f.error()));
  return Slot{std::move(*f)};
}

}  // namespace

// The kern is looked up at two heights, the larger of the two sums taken; base and script
// are read at the same height values, in their own coordinates.
Abs math_kern(const MathFragment& base, const MathFragment& script, Abs shift, Corner corner) {
  double h1 = 0, h2 = 0;
  // For a top corner, h1 is the base's top seen from the script's baseline and h2 the script's
  // bottom seen from the base's baseline: base ascent 10, shift 6 and script descent 1 give 4 and
  // 5. For a bottom corner the roles of base and script are swapped.
  if (is_top(corner)) {
    h1 = base.ascent().to_raw() - shift.to_raw();
    h2 = shift.to_raw() - script.descent().to_raw();
  } else {
    h1 = script.ascent().to_raw() - shift.to_raw();
    h2 = shift.to_raw() - base.descent().to_raw();
  }
  const Corner other = opposite(corner);
  const auto at = [&](double h) {
    const Abs a = finite_abs(h);
    return base.kern_at_height(corner, a).to_raw() + script.kern_at_height(other, a).to_raw();
  };
  return finite_abs(std::max(at(h1), at(h2)));
}

SourceResult<void> layout_scripts(const ir::ScriptsItem& item, MathContext& ctx,
                                  const StyleChain& styles, const ir::MathProperties& props) {
  const timing::TimingScope scope("math scripts layout", props.span.into_raw());
  // The limits are laid out before the base because the wider of them is the width a stretchable
  // base is asked to reach. The corner scripts have no say in that and follow later.
  auto top = lay(item.t, ctx, styles);
  if (!top) return std::unexpected(std::move(top.error()));
  auto bottom = lay(item.b, ctx, styles);
  if (!bottom) return std::unexpected(std::move(bottom.error()));
  refer(item.base, Axis::X, finite_abs(std::max(width(*top), width(*bottom))));
  auto base_laid = ctx.layout_into_fragment(item.base, styles);
  if (!base_laid) return std::unexpected(std::move(base_laid.error()));
  MathFragment base = std::move(*base_laid);
  auto tl = lay(item.tl, ctx, styles);
  if (!tl) return std::unexpected(std::move(tl.error()));
  auto tr = lay(item.tr, ctx, styles);
  if (!tr) return std::unexpected(std::move(tr.error()));
  auto bl = lay(item.bl, ctx, styles);
  if (!bl) return std::unexpected(std::move(bl.error()));
  auto br = lay(item.br, ctx, styles);
  if (!br) return std::unexpected(std::move(br.error()));

  const StyleChain& base_styles = styles_of(item.base, styles);
  const FontAndSize fs = font_of(base, ctx, base_styles);
  const auto& m = fs.font.math();
  // Reads through the base's font, so it must not be used once the base has been moved into the
  // frame below.
  const auto c = [&](library::Em em) { return em_at(em, fs.size).to_raw(); };
  const bool cramped = library::EquationElem::get_cramped(base_styles);
  const double rise = c(cramped ? m.superscript_shift_up_cramped : m.superscript_shift_up);
  const bool text_like = base.text_like();

  double u = 0;
  // One shift serves both superscripts, so left and right share a baseline; the largest demand
  // wins. A rise of 4, a base ascent of 12 with a permitted drop of 3, and a bottom minimum of 1
  // over a descent of 2 give max(4, 9, 3) = 9. A text-like base leaves out the middle term.
  if (*tl || *tr) {
    u = std::max(0.0, rise);
    if (!text_like)
      u = std::max(u, base_ascent(base).to_raw() - c(m.superscript_baseline_drop_max));
    u = std::max(u, c(m.superscript_bottom_min) + descent(*tl));
    u = std::max(u, c(m.superscript_bottom_min) + descent(*tr));
  }
  double d = 0;
  if (*bl || *br) {
    d = std::max(0.0, c(m.subscript_shift_down));
    if (!text_like) d = std::max(d, c(m.subscript_baseline_drop_min) + base_descent(base).to_raw());
    d = std::max(d, ascent(*bl) - c(m.subscript_top_max));
    d = std::max(d, ascent(*br) - c(m.subscript_top_max));
  }
  const auto open_gap = [&](const Slot& sup, const Slot& sub) {
    if (!sup || !sub) return;
    const double sup_bottom = u - descent(sup);
    const double sub_top = ascent(sub) - d;
    const double gap = sup_bottom - sub_top;
    const double least = c(m.sub_superscript_gap_min);
    if (!(gap < least)) return;
    // The missing space is gained first by raising the superscript up to its limit, and the rest
    // is split evenly. With u 6, d 4, superscript descent 1 and subscript ascent 5 the gap is 4;
    // if 6 is wanted and the limit is 6, up is 1 and the other 1 is halved, giving u 7.5, d 4.5
    // and a gap of 6.
    const double increase = least - gap;
    const double room = c(m.superscript_bottom_max_with_subscript) - sup_bottom;
    const double up = std::clamp(room, 0.0, std::max(increase, 0.0));
    u += up + (increase - up) / 2;
    d += (increase - up) / 2;
  };
  // The second call sees the shifts left by the first. As neither shift can shrink, the left pair
  // keeps the gap it has gained.
  open_gap(*tl, *bl);
  open_gap(*tr, *br);

  const double base_a = base.ascent().to_raw(), base_d = base.descent().to_raw();
  // Distance from the base's baseline to the upper limit's. With base ascent 8, minimum rise 3,
  // minimum gap 2 and limit descent 2 it is 8 + max(3, 4) = 12, which leaves exactly 2 between the
  // two.
  const double t = *top ? base_a + std::max(c(m.upper_limit_baseline_rise_min),
                                            c(m.upper_limit_gap_min) + descent(*top))
                        : 0;
  const double b = *bottom ? base_d + std::max(c(m.lower_limit_baseline_drop_min),
                                               c(m.lower_limit_gap_min) + ascent(*bottom))
                           : 0;
  const double A = std::max({base_a, ascent(*tr) + u, ascent(*tl) + u, ascent(*top) + t});
  const double D = std::max({base_d, descent(*br) + d, descent(*bl) + d, descent(*bottom) + b});

  const double delta = base.italics().to_raw() / 2;
  const double w0 = base.width().to_raw();
  const double top_half = *top ? (width(*top) - w0) / 2 : 0;
  const double bottom_half = *bottom ? (width(*bottom) - w0) / 2 : 0;
  // These are overhangs past the base's edges. Half the italics correction moves the upper limit
  // right and the lower one left, following the slant: a limit 30 wide over a base 20 wide with
  // correction 4 hangs out 3 on the left and 7 on the right.
  const double top_left = *top ? top_half - delta : 0, top_right = *top ? top_half + delta : 0;
  const double bottom_left = *bottom ? bottom_half + delta : 0;
  const double bottom_right = *bottom ? bottom_half - delta : 0;

  const double s = c(m.space_after_script);
  const auto kern = [&](const Slot& f, double shift, Corner corner) {
    return f ? math_kern(base, *f, finite_abs(shift), corner).to_raw() : 0.0;
  };
  const double tl_total = *tl ? kern(*tl, u, Corner::TopLeft) + width(*tl) + s : 0;
  const double bl_total = *bl ? kern(*bl, d, Corner::BottomLeft) + width(*bl) + s : 0;
  const double kr = kern(*tr, u, Corner::TopRight);
  const double tr_total = *tr ? kr + width(*tr) + s : 0;
  // The subscript is pulled back by the italics correction, since the base's width counts the
  // slant at the top; the superscript is not.
  const double o = *br ? kern(*br, d, Corner::BottomRight) - base.italics().to_raw() : 0;
  const double br_total = *br ? o + width(*br) + s : 0;
  const double pre = std::max({top_left, bottom_left, tl_total, bl_total});
  const double post = std::max({top_right, bottom_right, tr_total, br_total});

  Frame frame = Frame::soft(Size{finite_abs(pre + w0 + post), finite_abs(A + D)});
  frame.set_baseline(finite_abs(A));
  const auto place = [&](Slot& f, double x, double y) {
    if (!f) return;
    frame.push_frame(Point{finite_abs(x), finite_abs(y)}, std::move(*f).into_frame());
  };
  {
    // The base goes into a slot so that place() can take it like the others. Its ascent is read
    // first, because place() consumes the fragment.
    Slot b0{std::move(base)};
    const double y = A - b0->ascent().to_raw();
    place(b0, pre, y);
  }
  // Adding s back puts the script space on the outer left side, so the script itself ends exactly
  // its kern away from the base.
  place(*tl, pre - tl_total + s, A - u - ascent(*tl));
  place(*bl, pre - bl_total + s, A + d - ascent(*bl));
  place(*tr, pre + w0 + kr, A - u - ascent(*tr));
  place(*br, pre + w0 + o, A + d - ascent(*br));
  place(*top, pre - top_left, A - t - ascent(*top));
  place(*bottom, pre - bottom_left, A + b - ascent(*bottom));

  FrameFragment f = FrameFragment::make(props.size, props.class_, base_styles, std::move(frame));
  f.text_like = false;
  // The correction has already been spent on placing the scripts, so the finished fragment carries
  // none.
  f.italics = Abs::zero();
  ctx.push(std::move(f));
  return {};
}

void layout_primes(const ir::PrimesKind& item, MathContext& ctx, const StyleChain& styles,
                   const ir::MathProperties& props) {
  const timing::TimingScope scope("math primes layout", props.span.into_raw());
  auto prime = GlyphFragment::synthetic(ctx.engine, styles, U'\u2032', props.span);
  // Without a prime glyph nothing is pushed and no error is raised.
  if (!prime) return;
  const Frame one = MathFragment{std::move(*prime)}.into_frame();
  const double p = one.width().to_raw();
  const double n = static_cast<double>(item.count);
  // Each prime starts half a prime after the one before. Three primes 4 wide start at 0, 2 and 4,
  // and the width (3 + 1) * 4 / 2 = 8 is where the last one ends.
  Frame frame = Frame::soft(Size{finite_abs((n + 1) * p / 2), one.height()});
  frame.set_baseline(one.baseline().value_or(one.height()));
  for (std::uint64_t i = 0; i < item.count; ++i)
    frame.push_frame(Point{finite_abs(static_cast<double>(i) * p / 2), Abs::zero()}, one);
  FrameFragment f = FrameFragment::make(props.size, props.class_, styles, std::move(frame));
  f.text_like = true;
  ctx.push(std::move(f));
}

}  // namespace morvane::layout::math
