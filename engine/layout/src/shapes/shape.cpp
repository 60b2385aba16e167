// The closed shapes of the paged target: sized from their body (inset, kept square for
// squares and circles) or from defaults, then filled and stroked; and the background and
// border painted behind any frame.

#include <bit>
#include <cmath>

#include "../flow/flow_internal.hpp"
#include "morvane/layout/inset.hpp"
#include "morvane/layout/layout.hpp"
#include "morvane/layout/shapes.hpp"
#include "morvane/library/generated/shapes.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout::shapes {

using library::Axes;
using library::FrameItem;
using library::ResolvedStroke;
using library::ShapeItem;
using library::Smart;
using library::Stroke;
using library::StyleChain;

Sides<std::optional<FixedStroke>> fixed_strokes(
    const Sides<std::optional<std::optional<ResolvedStroke>>>& sides) {
  return sides.map([](const std::optional<std::optional<ResolvedStroke>>& s) {
    std::optional<FixedStroke> out;
    if (s && *s) out = library::unwrap_or_default(**s);
    return out;
  });
}

namespace {

void write_raw(utils::StableHasher& h, double v) { h.write_u64(std::bit_cast<std::uint64_t>(v)); }

void write_stroke(utils::StableHasher& h, const std::optional<FixedStroke>& s) {
  h.write_u8(s.has_value());
  if (!s) return;
  s->paint.hash(h);
  write_raw(h, s->thickness.to_raw());
  h.write_u8(static_cast<std::uint8_t>(s->cap));
  h.write_u8(static_cast<std::uint8_t>(s->join));
  h.write_u8(s->dash.has_value());
  if (s->dash) {
    h.write_usize(s->dash->array.size());
    for (Abs a : s->dash->array) write_raw(h, a.to_raw());
    write_raw(h, s->dash->phase.to_raw());
  }
  write_raw(h, s->miter_limit.get());
}

// Boxes drawn alike (cards, cells, callouts) repeat one background and border, whose runs
// and outlines cost far more than hashing what they are made from: the last one is kept
// per thread, keyed by the exact bits of its inputs.
const std::vector<Shape>& styled_rect_once(Size size, const Corners<RelAbs>& radius,
                                           const std::optional<Paint>& fill,
                                           const Sides<std::optional<FixedStroke>>& strokes) {
  struct Last {
    utils::Hash128 key{};
    bool valid = false;
    std::vector<Shape> shapes;
  };
  thread_local Last last;
  utils::StableHasher h;
  write_raw(h, size.x.to_raw());
  write_raw(h, size.y.to_raw());
  for (const RelAbs& r :
       {radius.top_left, radius.top_right, radius.bottom_right, radius.bottom_left}) {
    write_raw(h, r.rel.v);
    write_raw(h, r.abs.to_raw());
  }
  h.write_u8(fill.has_value());
  if (fill) fill->hash(h);
  write_stroke(h, strokes.left);
  write_stroke(h, strokes.top);
  write_stroke(h, strokes.right);
  write_stroke(h, strokes.bottom);
  const utils::Hash128 key = h.finish128();
  if (!last.valid || last.key != key) {
    last.valid = false;
    last.shapes = styled_rect(size, radius, fill, strokes);
    last.key = key;
    last.valid = true;
  }
  return last.shapes;
}

// `uniform` tells that the strokes are known to be alike, sparing their comparison.
void paint_box(Frame& frame, const std::optional<Paint>& fill,
               const Sides<std::optional<FixedStroke>>& stroke, bool uniform,
               const Sides<RelAbs>& outset, const Corners<RelAbs>& radius, library::Span span) {
  const Sides<Abs> out = finite_sides(outset, frame.size());
  const Size size{frame.width() + out.left + out.right, frame.height() + out.top + out.bottom};
  const Point pos{-out.left, -out.top};
  // The common plain rectangle: one shape, no list.
  if (radius.top_left.is_zero() && radius.top_right.is_zero() && radius.bottom_right.is_zero() &&
      radius.bottom_left.is_zero() && (uniform || stroke.is_uniform())) {
    frame.prepend(pos, FrameItem{ShapeItem{Shape{library::Geometry::rect(size), fill,
                                                 library::FillRule::NonZero, stroke.top},
                                           span}});
    return;
  }
  const std::vector<Shape>& shapes = styled_rect_once(size, radius, fill, stroke);
  // The first shape goes furthest back: in order into an empty frame, else prepended
  // from the last.
  if (frame.is_empty()) {
    frame.reserve(shapes.size());
    for (const Shape& shape : shapes) frame.push(pos, FrameItem{ShapeItem{shape, span}});
    return;
  }
  for (auto it = shapes.rbegin(); it != shapes.rend(); ++it)
    frame.prepend(pos, FrameItem{ShapeItem{*it, span}});
}

}  // namespace

void fill_and_stroke(Frame& frame, const std::optional<Paint>& fill,
                     const Sides<std::optional<FixedStroke>>& stroke, const Sides<RelAbs>& outset,
                     const Corners<RelAbs>& radius, library::Span span) {
  paint_box(frame, fill, stroke, false, outset, radius, span);
}

namespace {

bool quadratic(ShapeForm f) { return f == ShapeForm::Square || f == ShapeForm::Circle; }
bool curved(ShapeForm f) { return f == ShapeForm::Circle || f == ShapeForm::Ellipse; }

// Half the side less half the diagonal: the share of a circle's size its body keeps off
// each side to stay inside the curve.
constexpr double kCurveInset = 0.1464466094067262;

Abs side_of_square(const library::Region& pod, Abs fallback) {
  if (pod.expand.x && pod.expand.y) return pod.size.x.min(pod.size.y);
  if (pod.expand.x) return pod.size.x;
  if (pod.expand.y) return pod.size.y;
  return fallback;
}

}  // namespace

SourceResult<Frame> layout_shape(library::Engine& engine, const library::Locator& locator,
                                 const StyleChain& styles, library::Region region, ShapeForm form,
                                 const std::optional<library::Content>& body,
                                 const std::optional<Paint>& fill, const ShapeStroke& stroke,
                                 const Sides<std::optional<RelAbs>>& inset_in,
                                 const Sides<std::optional<RelAbs>>& outset,
                                 const Corners<std::optional<RelAbs>>& radius, library::Span span) {
  Frame frame;
  if (body) {
    Sides<RelAbs> inset =
        inset_in.map([](const std::optional<RelAbs>& s) { return s.value_or(RelAbs{}); });
    if (curved(form)) {
      inset = inset.map([](RelAbs s) {
        return RelAbs{library::Ratio{s.rel.v + kCurveInset}, s.abs};
      });
    }
    const bool has_inset = !library::is_zero(inset);
    library::Region pod = region;
    if (has_inset) pod.size = shrink_by_inset(region.size, inset);
    if (quadratic(form)) {
      Abs side;
      if (pod.expand.x || pod.expand.y) {
        side = side_of_square(pod, Abs::zero());
      } else {
        auto measured = layout_frame(engine, *body, locator, styles, pod);
        if (!measured) return std::unexpected(std::move(measured.error()));
        side = measured->width().max(measured->height()).min(pod.size.x.min(pod.size.y));
      }
      pod = library::Region{Size{side, side}, Axes<bool>{true, true}};
    }
    auto laid = layout_frame(engine, *body, locator, styles, pod);
    if (!laid) return std::unexpected(std::move(laid.error()));
    frame = std::move(*laid);
    if (has_inset) grow_by_inset(frame, inset);
  } else {
    const Abs default_w = region.size.x.min(Abs::pt(45));
    const Abs default_h = region.size.y.min(Abs::pt(30));
    if (quadratic(form)) {
      const Abs side = side_of_square(region, default_w.min(default_h));
      frame = Frame::soft(Size{side, side});
    } else {
      frame = Frame::soft(Size{region.expand.x ? region.size.x : default_w,
                               region.expand.y ? region.size.y : default_h});
    }
  }

  Sides<std::optional<FixedStroke>> strokes;
  if (stroke.is_auto()) {
    if (!fill) strokes = Sides<std::optional<FixedStroke>>::splat(library::default_fixed_stroke());
  } else {
    strokes = fixed_strokes(stroke.custom_value());
  }
  const bool stroked = strokes.left || strokes.top || strokes.right || strokes.bottom;
  if (!fill && !stroked) return frame;

  const Sides<RelAbs> out =
      outset.map([](const std::optional<RelAbs>& s) { return s.value_or(RelAbs{}); });
  if (curved(form)) {
    const Sides<Abs> o = finite_sides(out, frame.size());
    const Size size{frame.width() + o.left + o.right, frame.height() + o.top + o.bottom};
    Shape shape{library::Geometry::curve(Curve::ellipse(size)), fill, library::FillRule::NonZero,
                strokes.left};
    frame.prepend({-o.left, -o.top}, FrameItem{ShapeItem{std::move(shape), span}});
  } else {
    // An automatic stroke is the default one on every side, or none at all.
    paint_box(frame, fill, strokes, stroke.is_auto(), out,
              radius.map([](const std::optional<RelAbs>& r) { return r.value_or(RelAbs{}); }),
              span);
  }
  return frame;
}

// ---- The element routines ----

namespace {

Sides<std::optional<RelAbs>> resolve_sides(const Sides<std::optional<library::Rel>>& s,
                                           const StyleChain& styles) {
  return s.map([&](const std::optional<library::Rel>& r) -> std::optional<RelAbs> {
    if (!r) return std::nullopt;
    return resolve_rel(*r, styles);
  });
}

Corners<std::optional<RelAbs>> resolve_corners(const Corners<std::optional<library::Rel>>& c,
                                               const StyleChain& styles) {
  return c.map([&](const std::optional<library::Rel>& r) -> std::optional<RelAbs> {
    if (!r) return std::nullopt;
    return resolve_rel(*r, styles);
  });
}

ResolvedStroke resolve_stroke(const Stroke& s, const StyleChain& styles) {
  return library::resolve(s, [&] { return text_size(styles); });
}

ShapeStroke resolve_side_strokes(const Smart<Sides<std::optional<std::optional<Stroke>>>>& s,
                                 const StyleChain& styles) {
  if (s.is_auto()) return ShapeStroke{};
  using Side = std::optional<std::optional<ResolvedStroke>>;
  return ShapeStroke::custom(
      s.custom_value().map([&](const std::optional<std::optional<Stroke>>& side) -> Side {
        if (!side) return std::nullopt;
        if (!*side) return Side(std::optional<ResolvedStroke>());
        return Side(std::optional<ResolvedStroke>(resolve_stroke(**side, styles)));
      }));
}

ShapeStroke resolve_one_stroke(const Smart<std::optional<Stroke>>& s, const StyleChain& styles) {
  if (s.is_auto()) return ShapeStroke{};
  using Side = std::optional<std::optional<ResolvedStroke>>;
  Side side = Side(std::optional<ResolvedStroke>());
  if (s.custom_value())
    side = Side(std::optional<ResolvedStroke>(resolve_stroke(*s.custom_value(), styles)));
  return ShapeStroke::custom(Sides<Side>::splat(side));
}

template <class E>
SourceResult<Frame> with_sides(const library::Content& content, library::Engine& engine,
                               const library::Locator& locator, const StyleChain& styles,
                               library::Region region, ShapeForm form, ShapeStroke stroke,
                               Corners<std::optional<RelAbs>> radius) {
  const E& elem = content.elem_data<E>();
  std::optional<std::optional<library::Content>> chained;
  const auto& body = own_or_styled(elem.body, chained, [&] { return elem.get_body(styles); });
  return layout_shape(engine, locator, styles, region, form, body, elem.get_fill(styles), stroke,
                      resolve_sides(elem.get_inset(styles), styles),
                      resolve_sides(elem.get_outset(styles), styles), radius, content.span());
}

}  // namespace

SourceResult<Frame> layout_rect(const library::Content& content, library::Engine& engine,
                                const library::Locator& locator, const StyleChain& styles,
                                library::Region region) {
  const timing::TimingScope scope("layout_rect", content.span());
  const auto& elem = content.elem_data<library::RectElem>();
  return with_sides<library::RectElem>(content, engine, locator, styles, region, ShapeForm::Rect,
                                       resolve_side_strokes(elem.get_stroke(styles), styles),
                                       resolve_corners(elem.get_radius(styles), styles));
}

SourceResult<Frame> layout_square(const library::Content& content, library::Engine& engine,
                                  const library::Locator& locator, const StyleChain& styles,
                                  library::Region region) {
  const timing::TimingScope scope("layout_square", content.span());
  const auto& elem = content.elem_data<library::SquareElem>();
  return with_sides<library::SquareElem>(content, engine, locator, styles, region,
                                         ShapeForm::Square,
                                         resolve_side_strokes(elem.get_stroke(styles), styles),
                                         resolve_corners(elem.get_radius(styles), styles));
}

SourceResult<Frame> layout_circle(const library::Content& content, library::Engine& engine,
                                  const library::Locator& locator, const StyleChain& styles,
                                  library::Region region) {
  const timing::TimingScope scope("layout_circle", content.span());
  const auto& elem = content.elem_data<library::CircleElem>();
  return with_sides<library::CircleElem>(content, engine, locator, styles, region,
                                         ShapeForm::Circle,
                                         resolve_one_stroke(elem.get_stroke(styles), styles), {});
}

SourceResult<Frame> layout_ellipse(const library::Content& content, library::Engine& engine,
                                   const library::Locator& locator, const StyleChain& styles,
                                   library::Region region) {
  const timing::TimingScope scope("layout_ellipse", content.span());
  const auto& elem = content.elem_data<library::EllipseElem>();
  return with_sides<library::EllipseElem>(content, engine, locator, styles, region,
                                          ShapeForm::Ellipse,
                                          resolve_one_stroke(elem.get_stroke(styles), styles), {});
}

}  // namespace morvane::layout::shapes
