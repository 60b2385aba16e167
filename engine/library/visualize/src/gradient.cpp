// The gradient records, their constructors and accessors, and the "gradient" type's
// scope.

#include <cmath>
#include <cstring>
#include <numbers>

#include "color_args.hpp"
#include "morvane/library/layout/dir.hpp"
#include "morvane/library/visualize/color_funcs.hpp"
#include "morvane/library/visualize/gradient.hpp"

namespace morvane::library {

// Turns script calls into immutable gradient records and answers method calls on them. A
// constructor call reads its stops and named arguments, checks them, has process_stops produce the
// stored stops and space, and puts the result behind a shared pointer through make_gradient.
// Accessors, equality, hashing and the script methods all reach the record through
// gradient_record, which also covers an empty handle, and use std::visit to choose by kind.
// NativeFuncData records tie a name, a parameter table and a call together, and gradient_scope
// publishes them. Arguments are consumed as they are read, so finish has to come after the last
// read.
Value Cast<RelativeTo>::into(RelativeTo r) {
  return Value(Str{SharedString(r == RelativeTo::Self ? "self" : "parent")});
}

// Accepts exactly the two strings that from() converts. A third placement has to be added to into,
// castable, from and info together, or they disagree about what is valid.
bool Cast<RelativeTo>::castable(const Value& v) {
  const Str* s = v.get_if<Str>();
  return s != nullptr && (s->text.view() == "self" || s->text.view() == "parent");
}

// A string other than the two names and a value of another type end in the same error, which is
// built from info(), so the accepted values are listed in one place only.
HintedStrResult<RelativeTo> Cast<RelativeTo>::from(const Value& v) {
  if (const Str* s = v.get_if<Str>()) {
    if (s->text.view() == "self") return RelativeTo::Self;
    if (s->text.view() == "parent") return RelativeTo::Parent;
  }
  return std::unexpected(info().error(v));
}

CastInfo Cast<RelativeTo>::info() {
  return CastInfo::of_value(Value(Str{SharedString("self")}),
                            "Relative to itself (its own bounding box).") +
         CastInfo::of_value(Value(Str{SharedString("parent")}),
                            "Relative to its parent (the parent's bounding box).");
}

// The record is moved into a const allocation. Handles can therefore share it, and a change means
// building a new record, as gradient_with_relative does.
Gradient make_gradient(LinearGradient g) {
  return Gradient{std::make_shared<const GradientRepr>(GradientRepr{std::move(g)})};
}
Gradient make_gradient(RadialGradient g) {
  return Gradient{std::make_shared<const GradientRepr>(GradientRepr{std::move(g)})};
}
Gradient make_gradient(ConicGradient g) {
  return Gradient{std::make_shared<const GradientRepr>(GradientRepr{std::move(g)})};
}

// An empty handle reads as a linear gradient with no stops, zero angle and Oklab space, so callers
// need no null check. The returned reference points into the shared record or the static one; in
// the first case it lives only as long as some handle keeps that record.
const GradientRepr& gradient_record(const Gradient& g) {
  static const GradientRepr kEmpty{LinearGradient{
      {}, Angle{}, ColorSpace{ProcessColorSpace::Oklab, nullptr}, Smart<RelativeTo>(), true}};
  return g.p ? *g.p : kEmpty;
}

// The variant index is cast straight to the enum, so the GradientKind enumerators must stay in the
// same order as the alternatives of GradientRepr::v. Reordering one without the other still
// compiles but reports the wrong kind.
GradientKind gradient_kind(const Gradient& g) {
  return static_cast<GradientKind>(gradient_record(g).v.index());
}

// The explicit reference return type of the lambda matters: with a deduced type it would return a
// copy, and the function would hand out a reference to a temporary. The caller must keep the
// gradient alive while it uses the stops.
const ProcessedStops& gradient_stops(const Gradient& g) {
  return std::visit([](const auto& r) -> const ProcessedStops& { return r.stops; },
                    gradient_record(g).v);
}

// Returns a reference into the record, under the same lifetime rule as gradient_stops. The field
// is a plain ColorSpace, so an `auto` argument has already been resolved here.
const ColorSpace& gradient_space(const Gradient& g) {
  return std::visit([](const auto& r) -> const ColorSpace& { return r.space; },
                    gradient_record(g).v);
}

bool gradient_anti_alias(const Gradient& g) {
  return std::visit([](const auto& r) { return r.anti_alias; }, gradient_record(g).v);
}

Smart<RelativeTo> gradient_relative(const Gradient& g) {
  return std::visit([](const auto& r) { return r.relative; }, gradient_record(g).v);
}

// Gives back a new gradient that differs from g only in its placement; g and the handles that
// share its record are unaffected. An empty g yields a real record copied from the empty one.
Gradient gradient_with_relative(const Gradient& g, Smart<RelativeTo> relative) {
  // Copy on write: a record that only this handle holds could be changed in place, but
  // the handle is const here, so the copy is the one the caller gets.
  auto copy = std::make_shared<GradientRepr>(gradient_record(g));
  // Works for all kinds with one lambda because each record type has a field called `relative`.
  std::visit([&](auto& r) { r.relative = relative; }, copy->v);
  return Gradient{std::move(copy)};
}

namespace {

// Stops are compared position by position, so the same stops in another order make a different
// gradient. The size check comes first because the loop indexes b by the length of a.
bool stops_eq(const ProcessedStops& a, const ProcessedStops& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].offset != b[i].offset || !color_eq(a[i].color, b[i].color)) return false;
  }
  return true;
}

bool axes_eq(const Axes<Ratio>& a, const Axes<Ratio>& b) { return a.x == b.x && a.y == b.y; }

// The record_eq overloads compare every field that the constructors fill in. A field added to a
// record belongs here and in the matching hash_record: left out here, gradients that differ would
// compare equal.
bool record_eq(const LinearGradient& a, const LinearGradient& b) {
  return stops_eq(a.stops, b.stops) && a.angle == b.angle && color_space_eq(a.space, b.space) &&
         a.relative == b.relative && a.anti_alias == b.anti_alias;
}
bool record_eq(const RadialGradient& a, const RadialGradient& b) {
  return stops_eq(a.stops, b.stops) && axes_eq(a.center, b.center) && a.radius == b.radius &&
         axes_eq(a.focal_center, b.focal_center) && a.focal_radius == b.focal_radius &&
         color_space_eq(a.space, b.space) && a.relative == b.relative &&
         a.anti_alias == b.anti_alias;
}
bool record_eq(const ConicGradient& a, const ConicGradient& b) {
  return stops_eq(a.stops, b.stops) && a.angle == b.angle && axes_eq(a.center, b.center) &&
         color_space_eq(a.space, b.space) && a.relative == b.relative &&
         a.anti_alias == b.anti_alias;
}

void hash_f64(DynHasher& h, double v) {
  // 0 and -0 compare equal, so they hash alike.
  if (v == 0) v = 0;
  // The bits are copied with memcpy because reading a double through an integer pointer would be
  // undefined behavior.
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  h.write_u64(bits);
}

void hash_fields(DynHasher& h, const ProcessedStops& stops) {
  // Writing the count first keeps the end of the stop list distinct from the fields hashed after
  // it.
  h.write_usize(stops.size());
  for (const auto& s : stops) {
    hash_color(h, s.color);
    hash_f64(h, s.offset.v);
  }
}
void hash_fields(DynHasher& h, const Axes<Ratio>& a) {
  hash_f64(h, a.x.v);
  hash_f64(h, a.y.v);
}
// The leading byte separates spot colors from process spaces. A spot colorant has no hash of its
// own here, so it is wrapped in a color at a fixed full tint, which makes the result depend on the
// colorant alone.
void hash_fields(DynHasher& h, const ColorSpace& s) {
  h.write_u8(s.spot ? 1 : 0);
  if (s.spot) {
    hash_color(h, make_spot_color(s.spot, Ratio{1}));
  } else {
    h.write_u8(static_cast<std::uint8_t>(s.process));
  }
}
// Auto writes the single byte 0; a custom value writes 1 and then its enumerator, so auto cannot
// be confused with either placement.
void hash_fields(DynHasher& h, const Smart<RelativeTo>& r) {
  h.write_u8(r.is_auto() ? 0 : 1);
  if (r.is_custom()) h.write_u8(static_cast<std::uint8_t>(r.custom_value()));
}
// Each hash_record overload covers the same fields as its record_eq. Hashing something that
// equality ignores would let equal gradients hash differently and break lookups keyed on them.
void hash_record(DynHasher& h, const LinearGradient& g) {
  hash_fields(h, g.stops);
  hash_f64(h, g.angle.rad);
  hash_fields(h, g.space);
  hash_fields(h, g.relative);
  h.write_u8(g.anti_alias ? 1 : 0);
}
void hash_record(DynHasher& h, const RadialGradient& g) {
  hash_fields(h, g.stops);
  hash_fields(h, g.center);
  hash_f64(h, g.radius.v);
  hash_fields(h, g.focal_center);
  hash_f64(h, g.focal_radius.v);
  hash_fields(h, g.space);
  hash_fields(h, g.relative);
  h.write_u8(g.anti_alias ? 1 : 0);
}
void hash_record(DynHasher& h, const ConicGradient& g) {
  hash_fields(h, g.stops);
  hash_f64(h, g.angle.rad);
  hash_fields(h, g.center);
  hash_fields(h, g.space);
  hash_fields(h, g.relative);
  h.write_u8(g.anti_alias ? 1 : 0);
}

}  // namespace

bool gradient_eq(const Gradient& a, const Gradient& b) {
  // Handles that share a record, or are both empty, are equal without a walk over the stops. An
  // empty handle against a real record goes on to the comparison by fields.
  if (a.p == b.p) return true;
  const GradientRepr& x = gradient_record(a);
  const GradientRepr& y = gradient_record(b);
  // Needed before the visit: std::get<R>(y.v) below throws if y holds another kind than x.
  if (x.v.index() != y.v.index()) return false;
  return std::visit(
      [&](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        return record_eq(r, std::get<R>(y.v));
      },
      x.v);
}

// The kind is hashed first, so records of different kinds start with different bytes even where
// their fields match. Going through gradient_record gives an empty handle the same hash as a real
// record with equal fields.
void hash_gradient(DynHasher& h, const Gradient& g) {
  const GradientRepr& r = gradient_record(g);
  h.write_u8(static_cast<std::uint8_t>(r.v.index()));
  std::visit([&](const auto& rec) { hash_record(h, rec); }, r.v);
}

Angle correct_aspect_ratio(Angle angle, Ratio aspect) {
  const double y = std::sin(angle.rad) / std::fabs(aspect.v);
  const double x = std::cos(angle.rad);
  double a = std::atan2(y, x);
  // A zero aspect with a zero sine divides 0 by 0, and that NaN becomes angle 0. With a nonzero
  // sine the quotient is infinite, and atan2 still gives a quarter turn up or down.
  if (std::isnan(a)) a = 0;
  const double turn = 2 * std::numbers::pi;
  a = std::fmod(a, turn);
  // atan2 answers between minus and plus half a turn; negative angles move up by a full turn, so
  // -45 degrees becomes 315.
  if (a < 0) a += turn;
  if (std::isnan(a)) a = 0;
  return Angle{a};
}

namespace {

using namespace methods;
using namespace color_args;
using K = Value::Kind;

// Every positional argument as a stop with its span; all failures together.
SourceResult<std::vector<Spanned<GradientStop>>> read_stops(Args& args) {
  // The span of each argument travels with its stop, which lets process_stops receive the source
  // position along with the value.
  std::vector<Spanned<GradientStop>> out;
  std::vector<SourceDiagnostic> failures;
  for (auto& arg : args_detail::take_all_positional(args)) {
    auto s = Cast<GradientStop>::from(arg.value);
    if (s) {
      out.push_back(Spanned<GradientStop>{std::move(*s), arg.value_span});
    } else {
      // One failed cast can bring several diagnostics, so they are appended one at a time. The
      // loop carries on to find the bad stops further along.
      for (auto& d : args_detail::cast_failure(arg, std::move(s.error()))) failures.push_back(d);
    }
  }
  // A single bad stop fails the whole call, and the stops already converted are dropped.
  if (!failures.empty()) return std::unexpected(Diagnostics(std::move(failures)));
  return out;
}

// Every argument named `name`, in order, the last winning; absent: `fallback` with a
// detached span.
template <class T>
SourceResult<Spanned<T>> named_spanned(Args& args, std::string_view name, T fallback) {
  Spanned<T> out{std::move(fallback), Span::detached()};
  // Taking every occurrence leaves no duplicate behind for finish. Each one is also cast, so an
  // earlier value of the wrong type fails the call even when a later valid one would have won.
  while (auto arg = args_detail::take_named(args, name)) {
    auto v = Cast<T>::from(arg->value);
    if (!v) return std::unexpected(args_detail::cast_failure(*arg, std::move(v.error())));
    out = Spanned<T>{std::move(*v), arg->value_span};
  }
  return out;
}

// Points at the whole call, since a missing stop has no span of its own. Callers test for fewer
// than two stops before process_stops runs.
Diagnostics too_few_stops(const Args& args) {
  SourceDiagnostic d =
      SourceDiagnostic::error(args.span(), SharedString("a gradient must have at least two stops"));
  d.hint(SharedString("try filling the shape with a single color instead"));
  return Diagnostics({std::move(d)});
}

// The arguments that linear_call and radial_call read first and in the same order. conic_call
// reads its own because its angle comes between the stops and the space.
struct Common {
  std::vector<Spanned<GradientStop>> stops;
  Spanned<Smart<ColorSpace>> space;
  Smart<RelativeTo> relative;
};

// The reading order decides which error a call with several bad arguments reports: stops first,
// then space, then relative.
SourceResult<Common> read_common(Args& args) {
  MORVANE_TRY(stops, read_stops(args));
  MORVANE_TRY(space, named_spanned<Smart<ColorSpace>>(args, "space", Smart<ColorSpace>()));
  MORVANE_TRY(relative, named<Smart<RelativeTo>>(args, "relative"));
  // A missing `relative` becomes auto, the same state as an explicit auto.
  return Common{std::move(stops), std::move(space), relative.value_or(Smart<RelativeTo>())};
}

// The center for radial and conic gradients when none is given; default_middle shows the same
// value in the parameter tables.
const Axes<Ratio> kMiddle{Ratio{0.5}, Ratio{0.5}};

SourceResult<Value> linear_call(Engine&, Args& args) {
  MORVANE_TRY(common, read_common(args));
  MORVANE_TRY(angle, named<Angle>(args, "angle"));
  Angle a{0};
  if (angle) {
    a = *angle;
  } else {
    // `dir` is read only when there is no angle. If both are given, `dir` stays in args and is
    // left for finish.
    MORVANE_TRY(dir, named<Dir>(args, "dir"));
    if (dir) {
      switch (dir->kind) {
        case Dir::Kind::Ltr:
          a = Angle{0};
          break;
        case Dir::Kind::Rtl:
          a = Angle{std::numbers::pi};
          break;
        // Top to bottom is a quarter turn from left to right, so growing angles turn clockwise on
        // the page.
        case Dir::Kind::Ttb:
          a = Angle{std::numbers::pi / 2};
          break;
        case Dir::Kind::Btt:
          // linear_repr recognizes the directions by comparing with these same expressions, so a
          // change to one of these values needs the same change there.
          a = Angle{3 * std::numbers::pi / 2};
          break;
      }
    }
  }
  if (common.stops.size() < 2) return std::unexpected(too_few_stops(args));
  MORVANE_TRY(processed, process_stops(common.stops, common.space));
  // The record stores the space returned by process_stops instead of the argument, which may be
  // auto. Anti-aliasing starts out on for all three constructors.
  Value out(make_gradient(
      LinearGradient{std::move(processed.stops), a, processed.space, common.relative, true}));
  // Leftovers after building: the gradient's own errors come first.
  MORVANE_CHECK(finish(args));
  return out;
}

SourceResult<Value> radial_call(Engine&, Args& args) {
  MORVANE_TRY(common, read_common(args));
  MORVANE_TRY(center, named<Axes<Ratio>>(args, "center"));
  MORVANE_TRY(radius, named_spanned<Ratio>(args, "radius", Ratio{0.5}));
  MORVANE_TRY(focal_center, named<Smart<Axes<Ratio>>>(args, "focal-center"));
  MORVANE_TRY(focal_radius, named_spanned<Ratio>(args, "focal-radius", Ratio{0}));
  // Unlike in linear_call, leftovers are checked before the stops and circles, so an unexpected
  // argument is reported ahead of a bad geometry.
  MORVANE_CHECK(finish(args));
  if (common.stops.size() < 2) return std::unexpected(too_few_stops(args));
  // Equal radii get past this test but not the next: with both at 50% the margin is 0, and no
  // distance is below 0.
  if (focal_radius.v.v > radius.v.v) {
    SourceDiagnostic d = SourceDiagnostic::error(
        focal_radius.span, SharedString("the focal radius must be smaller than the end radius"));
    d.hint(SharedString("try using a focal radius of `0%` instead"));
    return std::unexpected(Diagnostics({std::move(d)}));
  }
  const Axes<Ratio> c = center.value_or(kMiddle);
  const Smart<Axes<Ratio>> given = focal_center.value_or(Smart<Axes<Ratio>>());
  // An absent focal center and an explicit auto both fall back to the end circle's center, so the
  // two circles are concentric and the distance below is 0.
  const Axes<Ratio> fc = given.is_custom() ? given.custom_value() : c;
  // NaN would make the comparison below false and let the gradient through. As 0, a NaN offset
  // counts as no distance, while a NaN margin leaves no room and is rejected.
  const auto scalar = [](double v) { return std::isnan(v) ? 0.0 : v; };
  const double dx = scalar(fc.x.v - c.x.v), dy = scalar(fc.y.v - c.y.v);
  const double margin = scalar(radius.v.v - focal_radius.v.v);
  // The focal circle lies inside when the distance between the centers is less than the difference
  // of the radii; touching counts as outside. With radii of 50% and 10% the margin is 0.4: offsets
  // of 0.2 and 0.3 give about 0.36 and pass, offsets of 0.3 and 0.4 give 0.5 and fail.
  if (std::sqrt(dx * dx + dy * dy) >= margin) {
    SourceDiagnostic d = SourceDiagnostic::error(
        args.span(), SharedString("the focal circle must be inside of the end circle"));
    d.hint(SharedString("try using a focal center of `auto` instead"));
    return std::unexpected(Diagnostics({std::move(d)}));
  }
  MORVANE_TRY(processed, process_stops(common.stops, common.space));
  return Value(
      make_gradient(RadialGradient{std::move(processed.stops), c, radius.v, fc, focal_radius.v,
                                   processed.space, common.relative, true}));
}

// Reads in the order stops, angle, space, relative, center, and the first failure ends the call.
// Absent values become angle 0, auto space, auto placement and the middle.
SourceResult<Value> conic_call(Engine&, Args& args) {
  MORVANE_TRY(stops, read_stops(args));
  MORVANE_TRY(angle, named<Angle>(args, "angle"));
  MORVANE_TRY(space, named_spanned<Smart<ColorSpace>>(args, "space", Smart<ColorSpace>()));
  MORVANE_TRY(relative, named<Smart<RelativeTo>>(args, "relative"));
  MORVANE_TRY(center, named<Axes<Ratio>>(args, "center"));
  MORVANE_CHECK(finish(args));
  if (stops.size() < 2) return std::unexpected(too_few_stops(args));
  MORVANE_TRY(processed, process_stops(stops, space));
  return Value(make_gradient(ConicGradient{std::move(processed.stops), angle.value_or(Angle{0}),
                                           center.value_or(kMiddle), processed.space,
                                           relative.value_or(Smart<RelativeTo>()), true}));
}

// Every method calls this before reading anything else. The gradient is itself an argument, so it
// must be gone before sample, sharp or samples take the positional arguments that follow.
SourceResult<Gradient> self(Args& args) { return expect<Gradient>(args, "self"); }

Value ratio_pair(const Axes<Ratio>& a) { return Cast<Axes<Ratio>>::into(a); }

// Declared ahead because kind_call needs the addresses, while the definitions further down need
// the call functions.
extern const NativeFuncData linear_rec;
extern const NativeFuncData radial_rec;
extern const NativeFuncData conic_rec;

// The kind is reported as the constructor function itself. It points at the same record that
// gradient_scope publishes, so the result stands for `gradient.linear`, `gradient.radial` or
// `gradient.conic`.
SourceResult<Value> kind_call(Engine&, Args& args) {
  MORVANE_TRY(g, self(args));
  MORVANE_CHECK(finish(args));
  Func f;
  switch (gradient_kind(g)) {
    case GradientKind::Linear:
      f.set_native(&linear_rec);
      break;
    case GradientKind::Radial:
      f.set_native(&radial_rec);
      break;
    case GradientKind::Conic:
      f.set_native(&conic_rec);
      break;
  }
  return Value(std::move(f));
}

// Lists the processed stops kept in the record, not the arguments as they were written.
SourceResult<Value> stops_call(Engine&, Args& args) {
  MORVANE_TRY(g, self(args));
  MORVANE_CHECK(finish(args));
  std::vector<Value> items;
  for (const auto& s : gradient_stops(g))
    items.push_back(Cast<GradientStop>::into(GradientStop{s.color, s.offset}));
  return Value(Array{utils::CowVec<Value>(std::move(items))});
}

SourceResult<Value> space_call(Engine&, Args& args) {
  MORVANE_TRY(g, self(args));
  MORVANE_CHECK(finish(args));
  return color_space_value(gradient_space(g));
}

SourceResult<Value> relative_call(Engine&, Args& args) {
  MORVANE_TRY(g, self(args));
  MORVANE_CHECK(finish(args));
  return Cast<Smart<RelativeTo>>::into(gradient_relative(g));
}

// Shared path for the accessors that exist only for some kinds. f is called with whichever record
// is held, and std::visit requires the same return type for all of them, hence the explicit `->
// Value` in the lambdas.
template <class F>
SourceResult<Value> field_call(Args& args, F&& f) {
  MORVANE_TRY(g, self(args));
  MORVANE_CHECK(finish(args));
  return std::visit(f, gradient_record(g).v);
}

SourceResult<Value> angle_call(Engine&, Args& args) {
  return field_call(args, [](const auto& r) -> Value {
    using R = std::decay_t<decltype(r)>;
    // Has to be `if constexpr`: a radial record has no angle member, and an ordinary branch would
    // not compile for it.
    if constexpr (std::is_same_v<R, RadialGradient>) {
      return Value();
    } else {
      return Value(r.angle);
    }
  });
}

SourceResult<Value> center_call(Engine&, Args& args) {
  return field_call(args, [](const auto& r) -> Value {
    using R = std::decay_t<decltype(r)>;
    // A linear record has no center, so that branch is discarded at compile time and the script
    // sees none.
    if constexpr (std::is_same_v<R, LinearGradient>) {
      return Value();
    } else {
      return ratio_pair(r.center);
    }
  });
}

// Narrows field_call to radial gradients: f only needs to accept a RadialGradient, and the other
// kinds yield none.
template <class F>
SourceResult<Value> radial_field(Args& args, F&& f) {
  return field_call(args, [&](const auto& r) -> Value {
    using R = std::decay_t<decltype(r)>;
    if constexpr (std::is_same_v<R, RadialGradient>) {
      return f(r);
    } else {
      return Value();
    }
  });
}

SourceResult<Value> radius_call(Engine&, Args& args) {
  return radial_field(args, [](const RadialGradient& r) { return Value(r.radius); });
}
SourceResult<Value> focal_center_call(Engine&, Args& args) {
  return radial_field(args, [](const RadialGradient& r) { return ratio_pair(r.focal_center); });
}
SourceResult<Value> focal_radius_call(Engine&, Args& args) {
  return radial_field(args, [](const RadialGradient& r) { return Value(r.focal_radius); });
}

// The methods that read positions or derive gradients.
SourceResult<Value> sample_call(Engine&, Args& args) {
  MORVANE_TRY(g, self(args));
  MORVANE_TRY(t, expect<RatioOrAngle>(args, "t"));
  MORVANE_CHECK(finish(args));
  return Value(gradient_sample(g, t));
}

SourceResult<Value> samples_call(Engine&, Args& args) {
  MORVANE_TRY(g, self(args));
  // Takes whatever positional arguments remain after the gradient. An empty list of positions
  // gives an empty array.
  MORVANE_TRY(ts, all<RatioOrAngle>(args));
  MORVANE_CHECK(finish(args));
  std::vector<Value> items;
  items.reserve(ts.size());
  for (const auto& t : ts) items.push_back(Value(gradient_sample(g, t)));
  return Value(Array{utils::CowVec<Value>(std::move(items))});
}

// Reads the next positional argument as a count and keeps its span, which gradient_sharp and
// gradient_repeat receive with the number. The name is used only in the error for a missing
// argument.
SourceResult<Spanned<std::uint64_t>> count_arg(Args& args, std::string_view name) {
  auto arg = args_detail::take_positional(args);
  if (!arg) return std::unexpected(Diagnostics({args.missing_argument(name)}));
  auto n = Cast<std::uint64_t>::from(arg->value);
  if (!n) return std::unexpected(args_detail::cast_failure(*arg, std::move(n.error())));
  return Spanned<std::uint64_t>{*n, arg->value_span};
}

SourceResult<Value> sharp_call(Engine&, Args& args) {
  MORVANE_TRY(g, self(args));
  MORVANE_TRY(steps, count_arg(args, "steps"));
  // Absent smoothness is 0% with a detached span, as there is no source text to point to.
  MORVANE_TRY(smoothness, named_spanned<Ratio>(args, "smoothness", Ratio{0}));
  MORVANE_CHECK(finish(args));
  // The argument types are settled at this point; gradient_sharp can still fail, and its
  // diagnostics are passed on unchanged.
  MORVANE_TRY(out, gradient_sharp(g, steps, smoothness));
  return Value(std::move(out));
}

SourceResult<Value> repeat_call(Engine&, Args& args) {
  MORVANE_TRY(g, self(args));
  MORVANE_TRY(n, count_arg(args, "repetitions"));
  MORVANE_TRY(mirror, named<bool>(args, "mirror"));
  MORVANE_CHECK(finish(args));
  MORVANE_TRY(out, gradient_repeat(g, n, mirror.value_or(false)));
  return Value(std::move(out));
}

// These small functions exist so that the parameter tables can hold plain function pointers, which
// keeps constants such as kStops constexpr; the CastInfo is built when asked for.
CastInfo stops_info() { return Cast<GradientStop>::info(); }
CastInfo space_info() {
  return Cast<SpotColorantValue>::info() + CastInfo::any() + CastInfo::of(K::Auto);
}
CastInfo relative_info() { return Cast<Smart<RelativeTo>>::info(); }
CastInfo dir_info() { return Cast<Dir>::info(); }
CastInfo focal_center_info() { return CastInfo::of(K::Array) + CastInfo::of(K::Auto); }
CastInfo position_info() { return Cast<RatioOrAngle>::info(); }
// The default_ functions fill the tables only. The call functions apply their own fallbacks, so a
// changed default has to be changed in both places.
std::optional<Value> default_auto() { return Value(AutoValue{}); }
// linear_call never reads this; it starts from angle 0, which is what left to right maps to.
std::optional<Value> default_ltr() { return Cast<Dir>::into(kLtr); }
std::optional<Value> default_middle() { return ratio_pair(kMiddle); }
std::optional<Value> default_half() { return Value(Ratio{0.5}); }
std::optional<Value> default_zero_ratio() { return Value(Ratio{0}); }
std::optional<Value> default_zero_angle() { return Value(Angle{0}); }

// Shorthand for a parameter without a default, as in `steps` or `t`.
#define P(name, docs, input) \
  ParamInfo { name, docs, input, nullptr, true, false, false, true }
// Shorthand for a parameter passed by name that carries a default function.
#define N(name, docs, input, def) \
  ParamInfo { name, docs, input, def, false, true, false, false }

// Spelled out because its flags match neither P nor N. The constructors share this one entry, so
// they describe their stops alike.
constexpr ParamInfo kStops{
    "stops", "The color [stops](#stops) of the gradient.", &stops_info, nullptr, true, false, true,
    true};
constexpr ParamInfo kSpace = N("space",
                               "The color space in which to interpolate the gradient.\n\nDefaults "
                               "to a perceptually uniform color space called Oklab.",
                               &space_info, &default_auto);
constexpr ParamInfo kRelative = N(
    "relative",
    "The [relative placement](#relativeness) of the gradient.\n\nFor an element placed at the root "
    "of the document, the parent is the page itself; otherwise it is the innermost box or block "
    "that contains the element.",
    &relative_info, &default_auto);

// `angle` has no default here, though it has one for conic gradients: leaving it out is what hands
// the choice to `dir`.
const ParamInfo linear_params[] = {
    kStops, kSpace, kRelative,
    ParamInfo{"dir", "The direction of the gradient.", &dir_info, &default_ltr, true, false, false,
              false},
    ParamInfo{"angle", "The angle of the gradient.", &kind_info<K::Angle>, nullptr, true, false,
              false, true}};
// The names must match the strings radial_call looks up, since nothing else links a table entry to
// the argument it describes.
const ParamInfo radial_params[] = {
    kStops,
    kSpace,
    kRelative,
    N("center", "The center of the end circle of the gradient.", &kind_info<K::Array>,
      &default_middle),
    N("radius", "The radius of the end circle of the gradient.", &kind_info<K::Ratio>,
      &default_half),
    N("focal-center", "The center of the focal circle of the gradient.", &focal_center_info,
      &default_auto),
    N("focal-radius", "The radius of the focal circle of the gradient.", &kind_info<K::Ratio>,
      &default_zero_ratio)};
const ParamInfo conic_params[] = {
    kStops, N("angle", "The angle of the gradient.", &kind_info<K::Angle>, &default_zero_angle),
    kSpace, kRelative,
    N("center", "The center of the circle of the gradient.", &kind_info<K::Array>,
      &default_middle)};

constexpr ParamInfo kSelf = MORVANE_SELF(Gradient);
const ParamInfo self_params[] = {kSelf};
const ParamInfo sharp_params[] = {
    kSelf, P("steps", "The number of stops in the gradient.", &kind_info<K::Int>),
    N("smoothness", "How much to smooth the gradient.", &kind_info<K::Ratio>, &default_zero_ratio)};
const ParamInfo repeat_params[] = {
    kSelf, P("repetitions", "The number of times to repeat the gradient.", &kind_info<K::Int>),
    N("mirror",
      "Whether to mirror the gradient at every second repetition, i.e., the first instance (and "
      "all odd ones) stays unchanged.\n\nFor example, `gradient.linear(red, blue).repeat(2, "
      "mirror: true)` runs from red to blue and back.",
      &kind_info<K::Bool>, &default_false)};
const ParamInfo sample_params[] = {
    kSelf, P("t", "The position at which to sample the gradient.", &position_info)};
const ParamInfo samples_params[] = {
    kSelf, ParamInfo{"ts", "The positions at which to sample the gradient.", &position_info,
                     nullptr, true, false, true, true}};
#undef N
#undef P

// Return types for the records below. Those that include none belong to accessors that some kinds
// cannot answer.
CastInfo gradient_returns() { return CastInfo::of(K::Gradient); }
CastInfo relative_returns() { return relative_info(); }
CastInfo angle_returns() { return CastInfo::of(K::Angle) + CastInfo::of(K::None); }
CastInfo array_or_none() { return CastInfo::of(K::Array) + CastInfo::of(K::None); }
CastInfo ratio_or_none() { return CastInfo::of(K::Ratio) + CastInfo::of(K::None); }
// Leaves out the auto that space_info accepts, because a finished gradient holds a concrete space.
CastInfo space_returns() { return Cast<SpotColorantValue>::info() + CastInfo::any(); }

// Pastes the id into both `id_rec` and `id_call`, so a function of that name must exist above. The
// script name is separate because it may contain a hyphen, as `focal-center` does. The span refers
// to the parameter array without owning it, so the array needs static storage.
#define RECORD(id, name, title, docs, params, ret)                                            \
  const NativeFuncData id##_rec{name, title,    docs, {}, std::span<const ParamInfo>(params), \
                                ret,  id##_call};

RECORD(linear, "linear", "Linear Gradient",
       "Creates a new linear gradient, in which colors transition along a straight line.",
       linear_params, &gradient_returns)
RECORD(radial, "radial", "Radial Gradient",
       "Creates a new radial gradient, in which colors radiate away from an origin.\n\nThe focal "
       "circle and the end circle set where the transition starts and ends.",
       radial_params, &gradient_returns)
RECORD(conic, "conic", "Conic Gradient",
       "Creates a new conic gradient, in which colors change radially around a center point.",
       conic_params, &gradient_returns)
RECORD(sharp, "sharp", "Sharp",
       "Creates a sharp version of this gradient.\n\nSharp gradients have discrete jumps between "
       "colors instead of a smooth transition; they make color lists from a preset gradient, as "
       "in `gradient.linear(..color.map.rainbow).sharp(5)`.",
       sharp_params, &gradient_returns)
RECORD(repeat, "repeat", "Repeat",
       "Repeats this gradient a given number of times, optionally mirroring it at every second "
       "repetition.\n\nFor example, `gradient.linear(red, blue).repeat(3)`.",
       repeat_params, &gradient_returns)
RECORD(kind, "kind", "Kind", "Returns the kind of this gradient.", self_params, &kind_info<K::Func>)
RECORD(stops, "stops", "Stops", "Returns the stops of this gradient.", self_params,
       &kind_info<K::Array>)
RECORD(space, "space", "Space", "Returns the mixing space of this gradient.", self_params,
       &space_returns)
RECORD(relative, "relative", "Relative", "Returns the relative placement of this gradient.",
       self_params, &relative_returns)
RECORD(angle, "angle", "Angle",
       "Returns the angle of this gradient.\n\nReturns `{none}` if the gradient is neither linear "
       "nor conic.",
       self_params, &angle_returns)
RECORD(center, "center", "Center",
       "Returns the center of this gradient.\n\nReturns `{none}` if the gradient is neither "
       "radial nor conic.",
       self_params, &array_or_none)
RECORD(radius, "radius", "Radius",
       "Returns the radius of this gradient.\n\nReturns `{none}` if the gradient is not radial.",
       self_params, &ratio_or_none)
RECORD(focal_center, "focal-center", "Focal Center",
       "Returns the focal-center of this gradient.\n\nReturns `{none}` if the gradient is not "
       "radial.",
       self_params, &array_or_none)
RECORD(focal_radius, "focal-radius", "Focal Radius",
       "Returns the focal-radius of this gradient.\n\nReturns `{none}` if the gradient is not "
       "radial.",
       self_params, &ratio_or_none)
RECORD(sample, "sample", "Sample",
       "Sample the gradient at a given position.\n\nThe position is either a ratio between 0% and "
       "100% or an angle; any value outside this range is clamped.",
       sample_params, &kind_info<K::Color>)
RECORD(samples, "samples", "Samples",
       "Samples the gradient at multiple positions at once and returns the results as an array.",
       samples_params, &kind_info<K::Array>)
#undef RECORD

const NativeFuncData* const kScope[] = {
    &linear_rec,       &radial_rec,       &conic_rec,    &sharp_rec,  &repeat_rec, &kind_rec,
    &stops_rec,        &space_rec,        &relative_rec, &angle_rec,  &center_rec, &radius_rec,
    &focal_center_rec, &focal_radius_rec, &sample_rec,   &samples_rec};

}  // namespace

// Publishes each record in kScope under its own name. A new function needs its RECORD line and an
// entry in kScope; without the entry, scripts cannot find it here. Each Func is given the record's
// address, which stays valid for the whole run because the records are static.
Scope gradient_scope() {
  Scope s;
  for (const NativeFuncData* r : kScope) {
    Func f;
    f.set_native(r);
    s.define(r->name, Value(std::move(f)));
  }
  return s;
}

const char* gradient_docs() {
  return "A color gradient: a transition between colors along a line (linear), away from a point "
         "(radial) or around it (conic), usable wherever a color fills or strokes.";
}

}  // namespace morvane::library
