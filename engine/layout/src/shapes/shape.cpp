// The closed shapes of the paged target: sized from their body (inset, kept square for
// squares and circles) or from defaults, then filled and stroked; and the background and
// border painted behind any frame.

#include <bit>
#include <cmath>

#include "../flow/flow_internal.hpp"
#include "morvane/layout/containers.hpp"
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

bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
bool same_bits(Abs a, Abs b) { return same_bits(a.to_raw(), b.to_raw()); }

// Equal to the last bit, so that what was built from one serves the other unchanged.
// Gradients and tilings count as equal only when they share their definition.
bool same_paint(const Paint& a, const Paint& b) {
  if (a.v.index() != b.v.index()) return false;
  if (const auto* x = std::get_if<library::Color>(&a.v)) {
    const auto& y = std::get<library::Color>(b.v);
    if (x->space != y.space || x->spot != y.spot || !same_bits(x->tint, y.tint)) return false;
    for (int i = 0; i < 4; ++i)
      if (std::bit_cast<std::uint32_t>(x->components[i]) !=
          std::bit_cast<std::uint32_t>(y.components[i]))
        return false;
    return true;
  }
  if (const auto* x = std::get_if<library::Gradient>(&a.v))
    return x->p == std::get<library::Gradient>(b.v).p;
  return std::get<library::Tiling>(a.v).p == std::get<library::Tiling>(b.v).p;
}

bool same_paint(const std::optional<Paint>& a, const std::optional<Paint>& b) {
  return a.has_value() == b.has_value() && (!a || same_paint(*a, *b));
}

bool same_stroke(const std::optional<FixedStroke>& a, const std::optional<FixedStroke>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (!same_bits(a->thickness, b->thickness) || a->cap != b->cap || a->join != b->join ||
      !same_bits(a->miter_limit.get(), b->miter_limit.get()) ||
      a->dash.has_value() != b->dash.has_value())
    return false;
  if (a->dash) {
    if (a->dash->array.size() != b->dash->array.size() ||
        !same_bits(a->dash->phase, b->dash->phase))
      return false;
    for (std::size_t i = 0; i < a->dash->array.size(); ++i)
      if (!same_bits(a->dash->array[i], b->dash->array[i])) return false;
  }
  return same_paint(a->paint, b->paint);
}

bool same_corner(const RelAbs& a, const RelAbs& b) {
  return same_bits(a.rel.v, b.rel.v) && same_bits(a.abs, b.abs);
}

// Sides of +0 resolve to +0 against any size, so the common box without an outset skips
// the products.
bool zero_bits(const RelAbs& s) {
  return std::bit_cast<std::uint64_t>(s.rel.v) == 0 &&
         std::bit_cast<std::uint64_t>(s.abs.to_raw()) == 0;
}

Sides<Abs> outset_sides(const Sides<RelAbs>& outset, Size size) {
  if (zero_bits(outset.left) && zero_bits(outset.top) && zero_bits(outset.right) &&
      zero_bits(outset.bottom))
    return {};
  return finite_sides(outset, size);
}

// Boxes drawn alike (cards, cells, callouts) repeat one background and border, whose runs
// and outlines cost far more than comparing what they are made from: the last one is
// kept per thread with its inputs.
const std::vector<Shape>& styled_rect_once(Size size, const Corners<RelAbs>& radius,
                                           const std::optional<Paint>& fill,
                                           const Sides<std::optional<FixedStroke>>& strokes) {
  struct Last {
    Size size;
    Corners<RelAbs> radius;
    std::optional<Paint> fill;
    Sides<std::optional<FixedStroke>> strokes;
    std::vector<Shape> shapes;
    bool valid = false;
  };
  thread_local Last last;
  const bool hit = last.valid && same_bits(last.size.x, size.x) && same_bits(last.size.y, size.y) &&
                   same_corner(last.radius.top_left, radius.top_left) &&
                   same_corner(last.radius.top_right, radius.top_right) &&
                   same_corner(last.radius.bottom_right, radius.bottom_right) &&
                   same_corner(last.radius.bottom_left, radius.bottom_left) &&
                   same_paint(last.fill, fill) && same_stroke(last.strokes.left, strokes.left) &&
                   same_stroke(last.strokes.top, strokes.top) &&
                   same_stroke(last.strokes.right, strokes.right) &&
                   same_stroke(last.strokes.bottom, strokes.bottom);
  if (!hit) {
    last.valid = false;
    last.shapes = styled_rect(size, radius, fill, strokes);
    last.size = size;
    last.radius = radius;
    last.fill = fill;
    last.strokes = strokes;
    last.valid = true;
  }
  return last.shapes;
}

}  // namespace

void fill_and_stroke(Frame& frame, const std::optional<Paint>& fill,
                     const Sides<std::optional<FixedStroke>>& stroke, const Sides<RelAbs>& outset,
                     const Corners<RelAbs>& radius, library::Span span) {
  const Sides<Abs> out = outset_sides(outset, frame.size());
  const Size size{frame.width() + out.left + out.right, frame.height() + out.top + out.bottom};
  const Point pos{-out.left, -out.top};
  // The common plain rectangle: one shape, no list.
  if (radius.top_left.is_zero() && radius.top_right.is_zero() && radius.bottom_right.is_zero() &&
      radius.bottom_left.is_zero() && stroke.is_uniform()) {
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

  // An automatic stroke is the default one on every side, or none at all: a box with
  // square corners is then one rectangle with that one stroke, without the four sides.
  if (stroke.is_auto() && !curved(form)) {
    const Corners<RelAbs> corners =
        radius.map([](const std::optional<RelAbs>& r) { return r.value_or(RelAbs{}); });
    if (corners.top_left.is_zero() && corners.top_right.is_zero() &&
        corners.bottom_right.is_zero() && corners.bottom_left.is_zero()) {
      const Sides<Abs> o = outset_sides(
          outset.map([](const std::optional<RelAbs>& s) { return s.value_or(RelAbs{}); }),
          frame.size());
      const Size size{frame.width() + o.left + o.right, frame.height() + o.top + o.bottom};
      // Built where the frame takes it: a shape is large, and every move of one costs
      // as much again as a step of this layout.
      const auto item = [&] {
        std::optional<FixedStroke> one;
        if (!fill) one = library::default_fixed_stroke();
        return FrameItem{ShapeItem{
            Shape{library::Geometry::rect(size), fill, library::FillRule::NonZero, std::move(one)},
            span}};
      };
      // Into an empty frame the item goes in place, without the move an insertion makes.
      if (frame.is_empty()) {
        frame.push({-o.left, -o.top}, item());
      } else {
        frame.prepend({-o.left, -o.top}, item());
      }
      return frame;
    }
  }

  Sides<std::optional<FixedStroke>> auto_strokes;
  if (stroke.is_auto() && !fill)
    auto_strokes = Sides<std::optional<FixedStroke>>::splat(library::default_fixed_stroke());
  const Sides<std::optional<FixedStroke>>& strokes =
      stroke.is_auto() ? auto_strokes : stroke.custom_value();
  const bool stroked = strokes.left || strokes.top || strokes.right || strokes.bottom;
  if (!fill && !stroked) return frame;

  const Sides<RelAbs> out =
      outset.map([](const std::optional<RelAbs>& s) { return s.value_or(RelAbs{}); });
  if (curved(form)) {
    const Sides<Abs> o = outset_sides(out, frame.size());
    const Size size{frame.width() + o.left + o.right, frame.height() + o.top + o.bottom};
    Shape shape{library::Geometry::curve(Curve::ellipse(size)), fill, library::FillRule::NonZero,
                strokes.left};
    frame.prepend({-o.left, -o.top}, FrameItem{ShapeItem{std::move(shape), span}});
  } else {
    fill_and_stroke(frame, fill, strokes, out,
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

// A written stroke straight to what frames carry: its lengths against the text size
// (asked for only when an em part is not zero), every open part from the default
// stroke, "dot" dash entries as long as the thickness.
FixedStroke fix_stroke(const Stroke& s, const StyleChain& styles) {
  const FixedStroke& fallback = library::default_fixed_stroke();
  const auto abs_of = [&](library::Length l) {
    return library::resolve(l, [&] { return text_size(styles); });
  };
  FixedStroke out;
  out.thickness = s.thickness.is_custom() ? abs_of(s.thickness.custom_value()) : fallback.thickness;
  if (s.dash.is_auto()) {
    out.dash = fallback.dash;
  } else if (const auto& d = s.dash.custom_value()) {
    library::FixedDash fixed;
    fixed.array.reserve(d->array.size());
    for (const auto& e : d->array)
      fixed.array.push_back(e.line_width ? out.thickness : abs_of(e.length));
    fixed.phase = abs_of(d->phase);
    out.dash = std::move(fixed);
  }
  out.paint = s.paint.is_custom() ? s.paint.custom_value() : fallback.paint;
  out.cap = s.cap.is_custom() ? s.cap.custom_value() : fallback.cap;
  out.join = s.join.is_custom() ? s.join.custom_value() : fallback.join;
  out.miter_limit = s.miter_limit.is_custom() ? s.miter_limit.custom_value() : fallback.miter_limit;
  return out;
}

ShapeStroke resolve_side_strokes(const Smart<Sides<std::optional<std::optional<Stroke>>>>& s,
                                 const StyleChain& styles) {
  if (s.is_auto()) return ShapeStroke{};
  const auto& sides = s.custom_value();
  const auto fix = [&](const std::optional<std::optional<Stroke>>& side) {
    std::optional<FixedStroke> out;
    if (side && *side) out = fix_stroke(**side, styles);
    return out;
  };
  return ShapeStroke::custom(Sides<std::optional<FixedStroke>>{
      fix(sides.left), fix(sides.top), fix(sides.right), fix(sides.bottom)});
}

ShapeStroke resolve_one_stroke(const Smart<std::optional<Stroke>>& s, const StyleChain& styles) {
  if (s.is_auto()) return ShapeStroke{};
  std::optional<FixedStroke> side;
  if (s.custom_value()) side = fix_stroke(*s.custom_value(), styles);
  return ShapeStroke::custom(Sides<std::optional<FixedStroke>>::splat(side));
}

// The resolved defaults of a shape's inset and outset and whether its stroke is automatic
// by default, for shapes that set none of them under a chain that sets no field of the
// shape. A default with an em part is left out and resolved each time.
struct ShapeDefaults {
  std::optional<Sides<std::optional<RelAbs>>> inset, outset;
  bool auto_stroke = false;
};

template <class E>
const ShapeDefaults& shape_defaults() {
  static const ShapeDefaults defaults = [] {
    ShapeDefaults d;
    if (em_free(E::default_inset())) d.inset = resolve_sides(E::default_inset(), empty_chain());
    if (em_free(E::default_outset())) d.outset = resolve_sides(E::default_outset(), empty_chain());
    d.auto_stroke = E::default_stroke().is_auto();
    return d;
  }();
  return defaults;
}

// Realized elements hold the values of their fields; one equal to the default folds onto
// it unchanged.
template <class T>
bool own_is_default(const std::optional<T>& own, const T& fallback) {
  return !own || layout::same_bits(*own, fallback);
}
// A field kept out of line often holds the default itself.
template <class T>
bool own_is_default(const library::Boxed<T>& own, const T& fallback) {
  return !own || own.get() == &fallback || layout::same_bits(*own, fallback);
}

// Whether the stroke is automatic without asking the chain: it sets no field of the shape.
template <class E>
bool default_auto_stroke(const E& elem, const StyleChain& fields) {
  // An automatic own stroke stays automatic when folded onto any other.
  if (&fields != &empty_chain()) return false;
  return elem.stroke ? elem.stroke->is_auto() : shape_defaults<E>().auto_stroke;
}

// The shape's strokes resolved, its own field read in place when the chain sets no field
// of the shape and the default is automatic, for an own value then folds onto it unchanged.
template <class E, class Resolve>
ShapeStroke shape_strokes(const E& elem, const StyleChain& fields, const StyleChain& styles,
                          Resolve&& resolve) {
  if (default_auto_stroke(elem, fields)) return ShapeStroke{};
  if (&fields == &empty_chain() && elem.stroke && shape_defaults<E>().auto_stroke)
    return resolve(*elem.stroke, styles);
  return resolve(elem.get_stroke(fields), styles);
}

template <class E>
SourceResult<Frame> with_sides(const library::Content& content, library::Engine& engine,
                               const library::Locator& locator, const StyleChain& styles,
                               const StyleChain& fields, library::Region region, ShapeForm form,
                               ShapeStroke stroke, Corners<std::optional<RelAbs>> radius) {
  const E& elem = content.elem_data<E>();
  std::optional<std::optional<library::Content>> chained;
  const auto& body = own_or_styled(elem.body, chained, [&] { return elem.get_body(fields); });
  const ShapeDefaults* d = &fields == &empty_chain() ? &shape_defaults<E>() : nullptr;
  return layout_shape(
      engine, locator, styles, region, form, body,
      plain_field(elem.fill, fields, E::default_fill(), [&] { return elem.get_fill(fields); }),
      stroke,
      d && d->inset && own_is_default(elem.inset, E::default_inset())
          ? *d->inset
          : resolve_sides(elem.get_inset(fields), styles),
      d && d->outset && own_is_default(elem.outset, E::default_outset())
          ? *d->outset
          : resolve_sides(elem.get_outset(fields), styles),
      radius, content.span());
}

// A rectangle's or square's radius; the default one resolved once when the chain sets no
// field of the shape.
template <class E>
Corners<std::optional<RelAbs>> shape_radius(const E& elem, const StyleChain& fields,
                                            const StyleChain& styles) {
  static const std::optional<Corners<std::optional<RelAbs>>> fallback =
      em_free(E::default_radius())
          ? std::optional(resolve_corners(E::default_radius(), empty_chain()))
          : std::nullopt;
  if (&fields == &empty_chain() && fallback && own_is_default(elem.radius, E::default_radius()))
    return *fallback;
  return resolve_corners(elem.get_radius(fields), styles);
}

}  // namespace

SourceResult<Frame> layout_rect(const library::Content& content, library::Engine& engine,
                                const library::Locator& locator, const StyleChain& styles,
                                library::Region region) {
  const timing::TimingScope scope("layout_rect", content.span());
  const auto& elem = content.elem_data<library::RectElem>();
  const StyleChain& fields = field_chain(styles, library::RectElem::elem());
  return with_sides<library::RectElem>(
      content, engine, locator, styles, fields, region, ShapeForm::Rect,
      shape_strokes(
          elem, fields, styles,
          [](const auto& v, const StyleChain& st) { return resolve_side_strokes(v, st); }),
      shape_radius(elem, fields, styles));
}

SourceResult<Frame> layout_square(const library::Content& content, library::Engine& engine,
                                  const library::Locator& locator, const StyleChain& styles,
                                  library::Region region) {
  const timing::TimingScope scope("layout_square", content.span());
  const auto& elem = content.elem_data<library::SquareElem>();
  const StyleChain& fields = field_chain(styles, library::SquareElem::elem());
  return with_sides<library::SquareElem>(
      content, engine, locator, styles, fields, region, ShapeForm::Square,
      shape_strokes(
          elem, fields, styles,
          [](const auto& v, const StyleChain& st) { return resolve_side_strokes(v, st); }),
      shape_radius(elem, fields, styles));
}

SourceResult<Frame> layout_circle(const library::Content& content, library::Engine& engine,
                                  const library::Locator& locator, const StyleChain& styles,
                                  library::Region region) {
  const timing::TimingScope scope("layout_circle", content.span());
  const auto& elem = content.elem_data<library::CircleElem>();
  const StyleChain& fields = field_chain(styles, library::CircleElem::elem());
  return with_sides<library::CircleElem>(
      content, engine, locator, styles, fields, region, ShapeForm::Circle,
      shape_strokes(elem, fields, styles,
                    [](const auto& v, const StyleChain& st) { return resolve_one_stroke(v, st); }),
      {});
}

SourceResult<Frame> layout_ellipse(const library::Content& content, library::Engine& engine,
                                   const library::Locator& locator, const StyleChain& styles,
                                   library::Region region) {
  const timing::TimingScope scope("layout_ellipse", content.span());
  const auto& elem = content.elem_data<library::EllipseElem>();
  const StyleChain& fields = field_chain(styles, library::EllipseElem::elem());
  return with_sides<library::EllipseElem>(
      content, engine, locator, styles, fields, region, ShapeForm::Ellipse,
      shape_strokes(elem, fields, styles,
                    [](const auto& v, const StyleChain& st) { return resolve_one_stroke(v, st); }),
      {});
}

}  // namespace morvane::layout::shapes
