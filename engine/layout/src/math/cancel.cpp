// Cancel strokes: one slanted line through the body's centre, or two that cross. The
// struck-through body keeps its own measures for scripts and accents.

#include <cmath>

#include "measure.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout::math {

namespace {

// An automatic angle gives the fallback and a fixed one is used as it is. A function is called
// with the fallback as its argument; a result that is no angle becomes an error at `span`.
SourceResult<double> angle_of(library::Engine& engine, const ir::CancelItem& item, double fallback,
                              Span span) {
  if (item.angle.is_auto()) return fallback;
  const auto& angle = item.angle.custom_value();
  if (const auto* fixed = std::get_if<library::Angle>(&angle.v)) return fixed->rad;
  const auto& f = std::get<library::Func>(angle.v);
  auto value = library::call_func(engine, f, {library::Value(library::Angle{fallback})}, span);
  if (!value) return std::unexpected(std::move(value.error()));
  auto cast = library::Cast<library::Angle>::from(*value);
  if (!cast)
    return std::unexpected(
        library::Diagnostics({library::SourceDiagnostic::error(span, cast.error().message())}));
  return cast->rad;
}

}  // namespace

// A frame of the body's size holding one line, turned about the frame's origin.
SourceResult<Frame> draw_cancel_line(library::Engine& engine, const ir::CancelItem& item,
                                     bool inverted, Abs w, Abs h, Span span) {
  const double width = w.to_raw(), height = h.to_raw();
  // The line is drawn upright and then turned, so the angle is measured from the vertical, hence
  // width before height. A body 30 wide and 40 high gives about 0.64 radians, the slant of its
  // diagonal.
  const double fallback = std::atan2(width, height);
  auto angle = angle_of(engine, item, std::isfinite(fallback) ? fallback : 0.0, span);
  if (!angle) return std::unexpected(std::move(angle.error()));
  // Inverting comes after the angle is settled, so an angle from the user's function is mirrored
  // too.
  double turn = inverted ? -*angle : *angle;
  if (!std::isfinite(turn)) turn = 0;
  const double diagonal = item.length.rel.v * std::sqrt(width * width + height * height);
  // The relative part counts against the diagonal: for 30 by 40 that is 50, so 100% plus 6 gives
  // 56.
  const double length = (std::isfinite(diagonal) ? diagonal : 0.0) + item.length.abs.to_raw();
  const Abs half = finite_abs(length / 2);
  Frame frame = Frame::soft(Size{w, h});
  library::Shape shape;
  shape.geometry = library::Geometry::line(Point{Abs::zero(), finite_abs(-length)});
  shape.stroke = item.stroke;
  // Starting half the length below the origin and running up the full length puts the line's
  // middle on the origin, so turning does not shift it: a length of 56 runs from 28 to -28.
  frame.push(Point{Abs::zero(), half},
             library::FrameItem{library::ShapeItem{std::move(shape), span}});
  frame.transform(library::Transform::rotate(turn));
  return frame;
}

SourceResult<void> layout_cancel(const ir::CancelItem& item, MathContext& ctx,
                                 const StyleChain& styles, const ir::MathProperties& props) {
  const timing::TimingScope scope("math cancel layout", props.span.into_raw());
  auto laid = ctx.layout_into_fragment(item.body, styles);
  if (!laid) return std::unexpected(std::move(laid.error()));
  // These must be read before the fragment is turned into a frame; the new fragment made at the
  // end gets them back.
  const Abs italics = laid->italics();
  const auto accent = laid->accent();
  const bool text_like = laid->text_like();
  Frame body = std::move(*laid).into_frame();
  const Abs w = body.width(), h = body.height();
  const Point centre{finite_abs(w.to_raw() / 2), finite_abs(h.to_raw() / 2)};
  auto first = draw_cancel_line(ctx.engine, item, item.inverted, w, h, props.span);
  if (!first) return std::unexpected(std::move(first.error()));
  // The line's frame has its middle at its origin, so placing that origin at the centre centres
  // the stroke.
  body.push_frame(centre, std::move(*first));
  if (item.cross) {
    // The angle is settled afresh here, so an angle function runs once per stroke.
    auto second = draw_cancel_line(ctx.engine, item, true, w, h, props.span);
    if (!second) return std::unexpected(std::move(second.error()));
    body.push_frame(centre, std::move(*second));
  }
  FrameFragment f = FrameFragment::make(props.size, props.class_, styles, std::move(body));
  f.italics = italics;
  f.accent = accent;
  f.text_like = text_like;
  ctx.push(std::move(f));
  return {};
}

}  // namespace morvane::layout::math
