// The shape elements' hand-written parts: the casts of their own field types, the square
// and circle constructors (one size argument stands for width and height), the regular
// polygon and the scopes of polygon and curve.
#include <array>
#include <cmath>
#include <string>

#include "method_support.hpp"
#include "morvane/library/foundations/array.hpp"
#include "morvane/library/visualize/shape_fields.hpp"
#include "shapes.hpp"

namespace morvane::library {
namespace {

using methods::any_info;
using methods::kind_info;

Value str_value(std::string_view s) { return Value(Str{SharedString(s)}); }

// The position of the matching name becomes the enumerator, so "even-odd" at index 1 gives the
// FillRule of value 1. The match is exact, and a value that is not a string or not in the table
// gives nullopt.
template <class E, std::size_t N>
std::optional<E> by_name(const Value& v, const std::array<const char*, N>& names) {
  const Str* s = v.get_if<Str>();
  if (s == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < N; ++i) {
    if (s->text.view() == names[i]) return static_cast<E>(i);
  }
  return std::nullopt;
}

// Both tables share N, so a name table and a doc table of different lengths do not compile;
// entries are paired by index.
template <std::size_t N>
CastInfo strings_info(const std::array<const char*, N>& names,
                      const std::array<const char*, N>& docs) {
  CastInfo info;
  for (std::size_t i = 0; i < N; ++i)
    info = info + CastInfo::of_value(str_value(names[i]), docs[i]);
  return info;
}

// The order must follow the enumerator values: into indexes this table with the enum, and by_name
// turns an index back into it. Moving an entry would change the meaning of both directions at
// once.
constexpr std::array<const char*, 2> kFillRuleNames = {"non-zero", "even-odd"};
constexpr std::array<const char*, 2> kFillRuleDocs = {
    "A point is inside when the outline winds around it a number of times other than zero.",
    "A point is inside when a ray from it crosses the outline an odd number of times."};
constexpr std::array<const char*, 2> kCloseNames = {"smooth", "straight"};
constexpr std::array<const char*, 2> kCloseDocs = {
    "Closes with a cubic segment whose first control point mirrors the last one.",
    "Closes with a straight line."};

// Every set or taken value becomes one property of (element, field).
template <class T>
void push(Styles& styles, Element elem, std::uint8_t field, const T& v, Span at) {
  styles.list.push_back(Style{elem, field, Cast<T>::into(v), at, {}});
}

// A named argument cast to T; given, it goes into the slot and, with a style list, into
// a property.
template <class Slot>
SourceResult<void> take_named(Args& args, std::string_view name, Slot& slot, Styles* styles,
                              Element elem, std::uint8_t field) {
  using T = typename Slot::value_type;
  const Span at = args.span();
  auto v = named<T>(args, name);
  if (!v) return std::unexpected(std::move(v.error()));
  // An argument that was not given leaves the slot as it was and adds no property.
  if (!*v) return {};
  // The property is made before the move below, which empties the value.
  if (styles != nullptr) push(*styles, elem, field, **v, at);
  slot = std::move(**v);
  return {};
}

// The fields after width and height, shared by the square and the circle: fill, stroke,
// (radius), inset, outset and the body.
template <class E>
SourceResult<void> take_rest(Args& args, E& e, Styles* styles) {
  const Element elem = E::elem();
  MORVANE_CHECK(take_named(args, "fill", e.fill, styles, elem, E::k_fill));
  MORVANE_CHECK(take_named(args, "stroke", e.stroke, styles, elem, E::k_stroke));
  // For an element type without a radius field this step is dropped at compile time, which lets
  // one template serve both shapes.
  if constexpr (requires { e.radius; })
    MORVANE_CHECK(take_named(args, "radius", e.radius, styles, elem, E::k_radius));
  MORVANE_CHECK(take_named(args, "inset", e.inset, styles, elem, E::k_inset));
  MORVANE_CHECK(take_named(args, "outset", e.outset, styles, elem, E::k_outset));
  const Span at = args.span();
  auto body = eat<std::optional<Content>>(args);
  if (!body) return std::unexpected(std::move(body.error()));
  if (*body) {
    if (styles != nullptr) push(*styles, elem, E::k_body, **body, at);
    e.body = std::move(**body);
  }
  return {};
}

// Width and height from one size, or from their own arguments when the size is absent.
template <class E>
SourceResult<void> take_size(Args& args, E& e, Styles* styles,
                             const std::optional<Smart<Rel>>& size) {
  const Element elem = E::elem();
  // Width and height are read only when there is no size. When a size is given, they are not
  // looked at here and stay in the arguments.
  if (!size) {
    MORVANE_CHECK(take_named(args, "width", e.width, styles, elem, E::k_width));
    MORVANE_CHECK(take_named(args, "height", e.height, styles, elem, E::k_height));
    return {};
  }
  e.width = *size;
  // The height field is a Sizing, not a Smart<Rel> like the size, so the size is translated: auto
  // becomes automatic and a length becomes the relative alternative.
  e.height = size->is_auto() ? Sizing::automatic() : Sizing::rel(size->custom_value());
  // One size argument yields two properties, so a set rule with size 20pt records a width of 20pt
  // and a height of 20pt.
  if (styles != nullptr) {
    push(*styles, elem, E::k_width, *e.width, args.span());
    push(*styles, elem, E::k_height, *e.height, args.span());
  }
  return {};
}

Length scaled(Length l, double k) { return Length{l.abs * k, l.em * k}; }

// Reads the arguments in a fixed order: the single size, then width and height if it is absent,
// then the rest. A null style list serves the constructors; with a list, the same reading also
// records properties for the set rules. A size_name other than "size" reads a radius, and size_of
// is then not called.
template <class E, class SizeOf>
SourceResult<E> build(Args& args, Styles* styles, std::string_view size_name, SizeOf size_of) {
  E e;
  std::optional<Smart<Rel>> size;
  if (size_name == "size") {
    auto s = named<Smart<Length>>(args, "size");
    if (!s) return std::unexpected(std::move(s.error()));
    if (*s) size = size_of(**s);
  } else {
    auto r = named<Length>(args, "radius");
    if (!r) return std::unexpected(std::move(r.error()));
    // The radius is doubled because width and height are diameters: a radius of 10pt gives 20pt
    // for both.
    if (*r) size = Smart<Rel>::custom(Rel{Ratio{}, scaled(**r, 2)});
  }
  MORVANE_CHECK(take_size(args, e, styles, size));
  MORVANE_CHECK(take_rest(args, e, styles));
  return e;
}

// An auto size comes back as a filled optional holding auto, so it counts as given: take_size sets
// width and height to auto and does not read their own arguments.
std::optional<Smart<Rel>> square_size(const Smart<Length>& s) {
  if (s.is_auto()) return Smart<Rel>();
  return Smart<Rel>::custom(Rel{Ratio{}, s.custom_value()});
}
// Needed because build compiles its "size" branch for the circle too; with the name "radius" that
// branch does not run.
std::optional<Smart<Rel>> no_size(const Smart<Length>&) { return std::nullopt; }

// Length order: only lengths of one kind (both without em parts, or both without
// absolute parts) compare.
bool less(Length a, Length b) {
  if (a.em == 0 && b.em == 0) return a.abs < b.abs;
  if (a.abs == 0 && b.abs == 0) return a.em < b.em;
  // Lengths of different kinds give false in both orders, as with 10pt against 1em, so false does
  // not mean greater or equal.
  return false;
}

// The helpers below pass each part through this, so an undefined result such as infinity minus
// infinity or zero times infinity becomes 0 and does not spread through the vertices.
double num(double v) { return std::isnan(v) ? 0.0 : v; }
Length times(Length l, double k) { return Length{num(l.abs * k), num(l.em * k)}; }
Length plus(Length a, Length b) { return Length{num(a.abs + b.abs), num(a.em + b.em)}; }
Length minus(Length a, Length b) { return Length{num(a.abs - b.abs), num(a.em - b.em)}; }

SourceResult<Value> regular_call(Engine& engine, Args& args) {
  MORVANE_TRY(fill, named<std::optional<Paint>>(args, "fill"));
  MORVANE_TRY(stroke, named<Smart<std::optional<Stroke>>>(args, "stroke"));
  MORVANE_TRY(size, named<Length>(args, "size"));
  MORVANE_TRY(vertices, named<std::uint64_t>(args, "vertices"));
  // This runs once all four arguments have been read and before the polygon is built, so its error
  // comes ahead of one from regular_polygon.
  MORVANE_CHECK(finish(args));
  // The fallbacks of 1em and 3 vertices are applied here. They must agree with default_size and
  // default_three, which only describe the defaults in the parameter table.
  MORVANE_TRY(content,
              regular_polygon(engine, std::move(fill), std::move(stroke),
                              size.value_or(Length{0, 1}), vertices.value_or(3), args.span()));
  return Value(std::move(content));
}

CastInfo paint_or_none_info() { return Cast<std::optional<Paint>>::info(); }
CastInfo smart_stroke_info() { return Cast<Smart<std::optional<Stroke>>>::info(); }
std::optional<Value> default_size() { return Value(Length{0, 1}); }
std::optional<Value> default_three() { return Value(std::int64_t{3}); }

const ParamInfo regular_params[] = {
    ParamInfo{"fill", "How to fill the polygon; see the polygon's fill.", &paint_or_none_info,
              nullptr, false, true, false, false},
    ParamInfo{"stroke", "How to stroke the polygon; see the polygon's stroke.", &smart_stroke_info,
              nullptr, false, true, false, false},
    ParamInfo{"size",
              "The diameter of the polygon's circumcircle (the circle through its corners).",
              &kind_info<Value::Kind::Length>, &default_size, false, true, false, false},
    ParamInfo{"vertices", "The number of vertices in the polygon.", &kind_info<Value::Kind::Int>,
              &default_three, false, true, false, false},
};
CastInfo content_info() { return CastInfo::of(Value::Kind::Content); }
// Ties the description and parameter table to regular_call, and polygon_scope registers it. The
// span views regular_params without copying it, so that array has to live as long as this record.
const NativeFuncData regular_rec{
    "regular",
    "Regular Polygon",
    "A regular polygon, defined by its size and number of vertices.\n\n"
    "```example\n#polygon.regular(fill: blue.lighten(80%), stroke: blue, size: 30pt, "
    "vertices: 3)\n```",
    {},
    std::span<const ParamInfo>(regular_params),
    &content_info,
    regular_call};

Value element_value(const ContentVtable& table) {
  Func f;
  f.set_element(&table);
  return Value(std::move(f));
}

}  // namespace

Value Cast<Sizing>::into(const Sizing& s) {
  if (const Rel* r = std::get_if<Rel>(&s.v)) return Value(*r);
  if (const Fr* f = std::get_if<Fr>(&s.v)) return Value(*f);
  return Value(AutoValue{});
}
// Must accept the same values as from below, which tests auto, then fraction, then leaves the rest
// to the Rel cast.
bool Cast<Sizing>::castable(const Value& v) {
  return v.kind() == Value::Kind::Auto || v.kind() == Value::Kind::Fraction ||
         Cast<Rel>::castable(v);
}
HintedStrResult<Sizing> Cast<Sizing>::from(const Value& v) {
  if (v.kind() == Value::Kind::Auto) return Sizing::automatic();
  if (const Fr* f = v.get_if<Fr>()) return Sizing{*f};
  // Testing first means that a value of the wrong type falls through to the error built from
  // info(), which names auto and fraction as well as what Rel accepts.
  if (Cast<Rel>::castable(v)) {
    auto r = Cast<Rel>::from(v);
    if (!r) return std::unexpected(std::move(r.error()));
    return Sizing::rel(*r);
  }
  return std::unexpected(info().error(v));
}
CastInfo Cast<Sizing>::info() {
  return CastInfo::of(Value::Kind::Auto) + Cast<Rel>::info() + CastInfo::of(Value::Kind::Fraction);
}

Value Cast<FillRule>::into(FillRule r) {
  return str_value(kFillRuleNames[static_cast<std::size_t>(r)]);
}
bool Cast<FillRule>::castable(const Value& v) {
  return by_name<FillRule>(v, kFillRuleNames).has_value();
}
HintedStrResult<FillRule> Cast<FillRule>::from(const Value& v) {
  if (auto r = by_name<FillRule>(v, kFillRuleNames)) return *r;
  return std::unexpected(info().error(v));
}
CastInfo Cast<FillRule>::info() { return strings_info(kFillRuleNames, kFillRuleDocs); }

Value Cast<CloseMode>::into(CloseMode m) {
  return str_value(kCloseNames[static_cast<std::size_t>(m)]);
}
bool Cast<CloseMode>::castable(const Value& v) {
  return by_name<CloseMode>(v, kCloseNames).has_value();
}
HintedStrResult<CloseMode> Cast<CloseMode>::from(const Value& v) {
  if (auto m = by_name<CloseMode>(v, kCloseNames)) return *m;
  return std::unexpected(info().error(v));
}
CastInfo Cast<CloseMode>::info() { return strings_info(kCloseNames, kCloseDocs); }

// Fails in two ways: a value that does not cast to content gets the general cast error, while
// content of some other element gets the message about curve elements.
HintedStrResult<CurveComponent> Cast<CurveComponent>::from(const Value& v) {
  if (!Cast<Content>::castable(v)) return std::unexpected(info().error(v));
  auto c = Cast<Content>::from(v);
  if (!c) return std::unexpected(std::move(c.error()));
  using K = CurveComponent::Kind;
  K kind;
  if (c->is<CurveMove>()) {
    kind = K::Move;
  } else if (c->is<CurveLine>()) {
    kind = K::Line;
  } else if (c->is<CurveQuad>()) {
    kind = K::Quad;
  } else if (c->is<CurveCubic>()) {
    kind = K::Cubic;
  } else if (c->is<CurveClose>()) {
    kind = K::Close;
  } else {
    return std::unexpected(HintedString("expecting a curve element"));
  }
  // The content is moved only now, as the tests above still read it to find the kind.
  return CurveComponent{kind, std::move(*c)};
}

SourceResult<Content> square_construct(Engine&, Args& args) {
  MORVANE_TRY(e, build<SquareElem>(args, nullptr, "size", square_size));
  return Content::make(std::move(e));
}
SourceResult<Styles> square_set(Engine&, Args& args) {
  Styles styles;
  // The element built here is dropped; only the properties pushed into styles along the way are
  // wanted.
  MORVANE_CHECK(build<SquareElem>(args, &styles, "size", square_size));
  return styles;
}
SourceResult<Content> circle_construct(Engine&, Args& args) {
  MORVANE_TRY(e, build<CircleElem>(args, nullptr, "radius", no_size));
  return Content::make(std::move(e));
}
SourceResult<Styles> circle_set(Engine&, Args& args) {
  Styles styles;
  MORVANE_CHECK(build<CircleElem>(args, &styles, "radius", no_size));
  return styles;
}

// Places the corners on a circle of diameter size centred at (r, r), then shifts them so that the
// least x and y become 0. With size 30pt and 3 vertices, r is 15pt and the angles are 30, 150, 270
// and 390 degrees, which gives about (25.98, 22.5), (0, 22.5), (12.99, 0) and the first point
// again.
SourceResult<Content> regular_polygon(Engine&, std::optional<std::optional<Paint>> fill,
                                      std::optional<Smart<std::optional<Stroke>>> stroke,
                                      Length size, std::uint64_t vertices, Span span) {
  // n + 1 points; more than an array may hold is refused before anything is allocated.
  if (vertices >= kMaxArrayItems) {
    return std::unexpected(Diagnostics({SourceDiagnostic::error(
        span, SharedString("cannot make this polygon: the result would hold more than " +
                           std::to_string(kMaxArrayItems) + " items"))}));
  }
  const double n = static_cast<double>(vertices);
  const Length r = times(size, 0.5);
  std::vector<Axes<Length>> raw;
  // The limit checked above also keeps vertices + 1 from wrapping around.
  raw.reserve(vertices + 1);
  // The bound is inclusive, so the last point returns to the first, up to rounding, and closes the
  // outline. With 0 vertices the loop still runs once: the division 0/0 becomes 0, the angle is
  // infinite, its cosine and sine terms become 0, and a finite size leaves a single vertex at the
  // origin.
  for (std::uint64_t i = 0; i <= vertices; ++i) {
    const double q = num(static_cast<double>(i) / n);
    // The second term turns the polygon so that its first edge is horizontal: the first two angles
    // lie evenly on either side of 90 degrees, 45 and 135 for a square, and so share a sine.
    const double theta = num(6.283185307179586 * q + 3.141592653589793 * (0.5 - 1.0 / n));
    raw.push_back({plus(times(r, std::cos(theta)), r), plus(times(r, std::sin(theta)), r)});
  }
  // The search for the least x and y starts from the centre, which is r on both axes.
  Length ox = r;
  Length oy = r;
  for (const auto& p : raw) {
    if (!less(ox, p.x)) ox = p.x;
    if (!less(oy, p.y)) oy = p.y;
  }
  PolygonElem e;
  e.vertices.reserve(raw.size());
  for (const auto& p : raw)
    e.vertices.push_back({Rel{Ratio{}, minus(p.x, ox)}, Rel{Ratio{}, minus(p.y, oy)}});
  // An argument that was not given leaves the field as PolygonElem made it, while an explicit none
  // is still assigned.
  if (fill) e.fill = std::move(*fill);
  if (stroke) e.stroke = std::move(*stroke);
  return Content::make(std::move(e)).spanned(span);
}

LineElem with_stroke(LineElem line, Stroke stroke) {
  line.stroke = std::move(stroke);
  return line;
}

Scope polygon_scope() {
  Scope s = Scope::deduplicating();
  s.define_func_with_data(regular_rec);
  return s;
}

Scope curve_scope() {
  Scope s = Scope::deduplicating();
  // These five elements are the ones Cast<CurveComponent>::from recognises, so a new kind of
  // segment needs an entry here and a branch there.
  s.define("move", element_value(CurveMove::table()));
  s.define("line", element_value(CurveLine::table()));
  s.define("quad", element_value(CurveQuad::table()));
  s.define("cubic", element_value(CurveCubic::table()));
  s.define("close", element_value(CurveClose::table()));
  return s;
}

}  // namespace morvane::library
