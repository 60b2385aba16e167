// Transforms of a laid-out body. Every quantity a zero size, a zero factor or an
// unbounded region could turn into NaN is taken as zero on the way.

#include "morvane/layout/transforms.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "../flow/flow_internal.hpp"
#include "morvane/library/generated/layout.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout {

using library::Axes;
using library::Point;
using library::Region;
using library::ResolvedAlignment;
using library::Transform;

namespace {

// Replaces NaN alone; an infinity passes through, so a caller that needs a finite number has to
// test for that itself.
double nan0(double v) { return std::isnan(v) ? 0.0 : v; }

Axes<ResolvedAlignment> origin_of(library::Alignment origin, const StyleChain& styles) {
  return resolve_alignment(origin, text_rtl(styles));
}

// Gives the distance from the frame's zero edge to the fixed point on one axis: for an extent of
// 40pt it is 0, 20pt or 40pt.
Abs origin_along(ResolvedAlignment a, Abs extent) {
  switch (a) {
    case ResolvedAlignment::Start:
      return Abs::zero();
    case ResolvedAlignment::Center:
      return Abs::raw(nan0(extent.to_raw() / 2));
    case ResolvedAlignment::End:
      return extent;
  }
  return Abs::zero();
}

// p ↦ t(p − origin) + origin.
Transform about(const Transform& t, Axes<ResolvedAlignment> origin, Size size) {
  // The factors apply from right to left: the origin is moved to zero, then t acts, then the
  // origin is moved back. With a centre origin in a frame 40pt wide and a scale of 2, x = 0 goes
  // to −20, −40 and finally −20pt, and x = 40 ends at 60pt.
  const Abs x = origin_along(origin.x, size.x);
  const Abs y = origin_along(origin.y, size.y);
  return Transform::translate(x, y).pre_concat(t).pre_concat(Transform::translate(-x, -y));
}

// One unbounded axis is enough, because a rotation or skew mixes the two axes.
bool infinite(Size s) { return !s.x.is_finite() || !s.y.is_finite(); }

}  // namespace

// Maps the four corners of a rectangle placed at zero and takes their extremes. The returned
// offset is the negated minimum, so adding it to the transformed content puts the box's corner
// back at zero. A width of 100pt scaled by −1 covers −100 to 0, which gives an offset of 100pt and
// a size of 100pt.
BoundingBox compute_bounding_box(const Transform& t, Abs width, Abs height) {
  const Point corners[] = {library::transform(Point{}, t), library::transform({width, {}}, t),
                           library::transform({{}, height}, t),
                           library::transform({width, height}, t)};
  // Starting from a mapped corner and not from zero matters once t carries a translation, since
  // the box need not contain zero then.
  Point lo = corners[0], hi = corners[0];
  for (const Point& c : corners) {
    lo = library::min(lo, c);
    hi = library::max(hi, c);
  }
  // Infinite corners can subtract to NaN, which becomes an extent of zero here.
  const auto magnitude = [](Abs a) { return Abs::raw(nan0(std::fabs(a.to_raw()))); };
  return BoundingBox{Point{-lo.x, -lo.y}, Size{magnitude(hi.x - lo.x), magnitude(hi.y - lo.y)}};
}

// Without reflow the body is laid out once in the region and transformed in place; base and
// keep_baseline then play no part. With reflow it is laid out twice, first in base to learn its
// natural size and then in exactly that size with expansion on, and wrapped in a frame as large as
// its transformed bounding box.
SourceResult<Frame> measure_and_layout(library::Engine& engine, const library::Locator& locator,
                                       Region region, Size base, const StyleChain& styles,
                                       const Content& body, const Transform& t,
                                       Axes<ResolvedAlignment> origin, bool reflow,
                                       bool keep_baseline) {
  if (!reflow) {
    auto frame = layout_frame(engine, body, locator, styles, region);
    if (!frame) return frame;
    frame->transform(about(t, origin, frame->size()));
    return frame;
  }
  auto measured = layout_frame(engine, body, locator, styles, Region{base, {false, false}});
  if (!measured) return measured;
  auto frame = layout_frame(engine, body, locator, styles, Region{measured->size(), {true, true}});
  if (!frame) return frame;

  const Transform ts = about(t, origin, frame->size());
  // A slanted transform gives the baseline a different height at every x, so the point at the
  // middle of the width speaks for it. It is read before the frame is transformed.
  std::optional<Abs> baseline_y;
  if (keep_baseline && frame->baseline()) {
    const Point at{origin_along(ResolvedAlignment::Center, frame->width()), *frame->baseline()};
    baseline_y = library::transform(at, ts).y;
  }
  const BoundingBox box = compute_bounding_box(ts, frame->width(), frame->height());
  frame->transform(ts);
  // The offset is measured in transformed coordinates, so this shift has to follow the transform.
  frame->translate_visual(box.offset);
  // A fresh frame of the box's size, so that a dropped baseline is gone.
  Frame out = frame->hardness() == library::FrameHardness::Hard ? Frame::hard(box.size)
                                                                : Frame::soft(box.size);
  // A frame 40pt high with its baseline at 30pt, scaled by 0.5 about its centre, has the baseline
  // at 25pt and a box from 10pt to 30pt. The offset of −10pt brings the baseline to 15pt in the
  // new frame.
  if (baseline_y) out.set_baseline(*baseline_y + box.offset.y);
  out.push_frame({}, std::move(*frame));
  return out;
}

SourceResult<Frame> layout_move(const Content& elem, library::Engine& engine,
                                const library::Locator& locator, const StyleChain& styles,
                                Region region) {
  const timing::TimingScope scope("layout_move", elem.span());
  const auto& move = elem.elem_data<library::MoveElem>();
  auto frame = layout_frame(engine, move.body, locator, styles, region);
  if (!frame) return frame;
  // An infinite displacement would put the content nowhere: it counts as none.
  const auto finite = [](Abs a) { return a.is_finite() ? a : Abs::zero(); };
  // Relative parts refer to the region and not to the body's own frame. Each axis is checked
  // alone, so an infinite dx leaves dy in force.
  const Abs dx = relative_to(resolve_rel(move.get_dx(styles), styles), region.size.x);
  const Abs dy = relative_to(resolve_rel(move.get_dy(styles), styles), region.size.y);
  frame->translate_visual({finite(dx), finite(dy)});
  return frame;
}

SourceResult<Frame> layout_scale(const Content& elem, library::Engine& engine,
                                 const library::Locator& locator, const StyleChain& styles,
                                 Region region) {
  const timing::TimingScope scope("layout_scale", elem.span());
  const auto& scale = elem.elem_data<library::ScaleElem>();
  // One measurement for both axes, made only when an axis asks for a length.
  std::optional<SourceResult<Size>> measured;
  // A failed layout is stored as well, so the second axis gets the same error without laying out
  // the body again. The reference points into the local above and holds until the function
  // returns.
  const auto measure = [&]() -> const SourceResult<Size>& {
    if (!measured) {
      auto f =
          layout_frame(engine, scale.body, locator, styles, Region{region.size, {false, false}});
      measured = f ? SourceResult<Size>(f->size()) : SourceResult<Size>(std::unexpected(f.error()));
    }
    return *measured;
  };
  // None: automatic.
  const auto factor = [&](const library::Smart<library::ScaleAmount>& amount,
                          library::Axis axis) -> SourceResult<std::optional<double>> {
    if (amount.is_auto()) return std::optional<double>();
    const library::ScaleAmount& a = amount.custom_value();
    // A factor without end, given or from a body without extent, scales to nothing, as
    // an infinite transform must not reach a frame.
    const auto finite = [](double f) { return std::isfinite(f) ? f : 0.0; };
    if (const auto* r = std::get_if<library::Ratio>(&a.v))
      return std::optional<double>(finite(r->v));
    const auto& size = measure();
    if (!size) return std::unexpected(size.error());
    const Abs want = resolve_length(std::get<library::Length>(a.v), styles);
    // A wanted 50pt for a body 200pt wide gives 0.25. A body of zero width gives infinity or NaN,
    // and both become 0.
    return std::optional<double>(finite(want / size->get(axis)));
  };
  auto x = factor(scale.get_x(styles), library::Axis::X);
  if (!x) return std::unexpected(std::move(x.error()));
  auto y = factor(scale.get_y(styles), library::Axis::Y);
  if (!y) return std::unexpected(std::move(y.error()));
  if (!*x && !*y) {
    return std::unexpected(library::Diagnostics({library::SourceDiagnostic::error(
        elem.span(), library::SharedString("x and y cannot both be auto"))}));
  }
  // An automatic axis copies the other: 200% and auto give 2 and 2, auto and 50% give 0.5 and 0.5.
  // The final 1 is never used, as the case of two automatic axes has already returned.
  const double fx = x->value_or(y->value_or(1));
  const double fy = y->value_or(fx);

  // Undoes the factor, so that the scaled body is measured against the room it will fill: 100pt
  // gives 50pt for a factor of 2 and 200pt for −0.5. A factor of 0 gives 0, and an unbounded
  // extent stays unbounded whatever the factor.
  const auto base_along = [](double f, Abs extent) {
    if (!extent.is_finite()) return extent;
    const double v = nan0(1 / f) * extent.to_raw();
    return Abs::raw(std::isfinite(v) ? nan0(std::fabs(v)) : 0.0);
  };
  const Size base{base_along(fx, region.size.x), base_along(fy, region.size.y)};
  // When the body is reflowed, its baseline is kept for a vertical factor of zero or more and
  // dropped for a negative one, which turns the body upside down.
  return measure_and_layout(engine, locator, region, base, styles, scale.body,
                            Transform::scale(library::Ratio{fx}, library::Ratio{fy}),
                            origin_of(scale.get_origin(styles), styles), scale.get_reflow(styles),
                            fy >= 0);
}

SourceResult<Frame> layout_rotate(const Content& elem, library::Engine& engine,
                                  const library::Locator& locator, const StyleChain& styles,
                                  Region region) {
  const timing::TimingScope scope("layout_rotate", elem.span());
  const auto& rotate = elem.elem_data<library::RotateElem>();
  const double angle = nan0(rotate.get_angle(styles).rad);
  // The region is turned back by the angle and its bounding box measured, so a quarter turn
  // measures the body of a 100pt by 50pt region in about 50pt by 100pt. An unbounded region skips
  // this, since infinity times a zero sine or cosine is NaN.
  const Size base =
      infinite(region.size)
          ? Size{Abs::inf(), Abs::inf()}
          : compute_bounding_box(Transform::rotate(-angle), region.size.x, region.size.y).size;
  return measure_and_layout(engine, locator, region, base, styles, rotate.body,
                            Transform::rotate(angle), origin_of(rotate.get_origin(styles), styles),
                            rotate.get_reflow(styles), false);
}

SourceResult<Frame> layout_skew(const Content& elem, library::Engine& engine,
                                const library::Locator& locator, const StyleChain& styles,
                                Region region) {
  const timing::TimingScope scope("layout_skew", elem.span());
  const auto& skew = elem.elem_data<library::SkewElem>();
  const Transform t = Transform::skew(skew.get_ax(styles).rad, skew.get_ay(styles).rad);
  // The body is measured in the box around the skewed region: 100pt by 50pt skewed by 45 degrees
  // along x gives 150pt by 50pt.
  const Size base = infinite(region.size)
                        ? Size{Abs::inf(), Abs::inf()}
                        : compute_bounding_box(t, region.size.x, region.size.y).size;
  return measure_and_layout(engine, locator, region, base, styles, skew.body, t,
                            origin_of(skew.get_origin(styles), styles), skew.get_reflow(styles),
                            true);
}

}  // namespace morvane::layout
