// libFuzzer target for strokes and shapes: the bytes decode into script values, which are
// cast to strokes, dash patterns and per-side strokes and passed as arguments to every
// shape element and to polygon.regular; then the same bytes make a curve (NaN, the
// infinities and huge coordinates included) whose stroked box is computed with each
// stroke that cast. Errors are fine; a crash, a hang or unbounded memory is not.

#include <cstddef>
#include <cstdint>

#include "method_support.hpp"
#include "morvane/library/foundations/array.hpp"
#include "morvane/library/visualize/shape_fields.hpp"
#include "shapes.hpp"
#include "value_check.hpp"

namespace {

using namespace morvane::library;

Abs coordinate(fuzz::Reader& r) {
  // Mostly points of a page, sometimes any double: huge, tiny, infinite or NaN.
  if (r.byte() < 200) return Abs::pt((static_cast<int>(r.byte()) - 128) * 1.5);
  return Abs::raw(std::bit_cast<double>(r.word()));
}

Curve decode_curve(fuzz::Reader& r) {
  Curve c;
  for (int i = 0; i < 24 && !r.done(); ++i) {
    const std::uint8_t op = r.byte() % 4;
    const Point p{coordinate(r), coordinate(r)};
    if (op == 0) c.move_(p);
    if (op == 1) c.line(p);
    if (op == 2) c.cubic({coordinate(r), coordinate(r)}, {coordinate(r), coordinate(r)}, p);
    if (op == 3) c.close();
  }
  return c;
}

template <class T>
void cast_all(const std::vector<Value>& values) {
  for (const Value& v : values) {
    if (auto t = Cast<T>::from(v)) (void)repr(Cast<T>::into(*t));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane::library;
  const std::vector<Value> values = fuzz::decode(data, size);
  cast_all<Smart<Sides<std::optional<std::optional<Stroke>>>>>(values);
  cast_all<Corners<std::optional<Rel>>>(values);
  cast_all<Sizing>(values);
  cast_all<CurveComponent>(values);
  cast_all<Axes<Rel>>(values);

  // Every value as every named argument of each element, and all of them as positionals.
  testing::EngineFx fx;
  static const char* const kNames[] = {"width",  "height", "fill",      "stroke",  "radius",
                                       "inset",  "outset", "size",      "start",   "end",
                                       "length", "angle",  "fill-rule", "vertices"};
  const ContentVtable* tables[] = {
      &RectElem::table(), &SquareElem::table(),  &EllipseElem::table(), &CircleElem::table(),
      &LineElem::table(), &PolygonElem::table(), &CurveElem::table()};
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Span s = Span::detached();
    for (const ContentVtable* t : tables) {
      Args named_args(s, {Arg{s, SharedString(kNames[i % std::size(kNames)]), values[i], s}});
      if (auto c = t->construct(fx.engine, named_args)) (void)c->debug();
      Args set_args(s, {Arg{s, SharedString(kNames[(i + 3) % std::size(kNames)]), values[i], s}});
      (void)t->set(fx.engine, set_args);
    }
    if (const auto* n = values[i].get_if<std::int64_t>(); n != nullptr && *n >= 0) {
      const auto count = static_cast<std::uint64_t>(*n);
      // Large counts are refused before any allocation; test the edge without filling memory.
      if (count < 4096 || count >= kMaxArrayItems)
        (void)regular_polygon(fx.engine, std::nullopt, std::nullopt, Length{1, 0}, count, s);
    }
  }
  std::vector<Arg> positional;
  for (const Value& v : values) positional.push_back(Arg{Span::detached(), std::nullopt, v, {}});
  for (const ContentVtable* t : tables) {
    Args args(Span::detached(), positional);
    (void)t->construct(fx.engine, args);
  }

  // Stroked boxes of a curve from the same bytes, under each stroke that cast.
  fuzz::Reader r(data, size);
  const Curve curve = decode_curve(r);
  (void)curve.bbox(nullptr);
  int strokes = 0;
  for (const Value& v : values) {
    auto s = Cast<Stroke>::from(v);
    if (!s || ++strokes > 4) continue;
    const FixedStroke fixed = unwrap_or_default(resolve(*s, [] { return Abs::pt(10); }));
    (void)curve.bbox(&fixed);
    const Shape shape{Geometry::curve(curve), std::nullopt, FillRule::NonZero, fixed};
    (void)shape.bbox(Shape::StrokeBox::With);
  }
  return 0;
}
