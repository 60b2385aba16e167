// The methods of the length and angle types.

#include "morvane/library/layout/scopes.hpp"
#include "method.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/context.hpp"
#include "morvane/library/layout/length.hpp"
#include "morvane/library/text/style.hpp"

namespace morvane::library {
namespace {
using namespace layout_detail;

// The method tables below refer to these arrays through a span, which copies nothing, so the
// arrays must live as long as the tables do. The name "self" is the same one the call functions
// use to fetch the argument.
const ParamInfo kLengthSelf[] = {positional_param<Length>("self")};
const ParamInfo kAngleSelf[] = {positional_param<Angle>("self")};

// The unit is a template argument rather than a parameter, so that each instance is a function of
// just a length and a span, the shape call_one is given below. An em error from length_in is
// passed on unchanged.
template <LengthUnit U>
SourceResult<Value> unit(Length l, Span span) {
  auto v = length_in(l, U, span);
  if (!v) return std::unexpected(std::move(v.error()));
  return Value(*v);
}

// Adapts unit<U> to the engine-and-arguments signature that the method tables store. The engine is
// not needed for a plain conversion.
template <LengthUnit U>
SourceResult<Value> call_unit(Engine&, Args& args) {
  return call_one<Length, unit<U>>(args, "self");
}

// The em part at the text size of the calling code's styles; without them (a library
// callback) no context is known.
SourceResult<Value> to_absolute_in(Engine&, const memo::Tracked<Context>& context, Args& args) {
  // The arguments are taken and checked before the styles are looked up, so a wrong call is
  // reported as such even where no context is known.
  auto self = expect<Length>(args, "self");
  if (!self) return std::unexpected(std::move(self.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  auto styles = context_styles(context);
  if (!styles) return std::unexpected(at_span(styles.error(), args.span()));
  // The em part is folded into the absolute one, so 1pt + 2em at a text size of 10pt becomes 21pt.
  // The result carries an empty em part, which lets it pass the em check of the unit methods.
  return Value(make_length(text::resolve_length(*self, **styles), Em()));
}
// The entry point for callers that have no context to hand over. It runs the same code with an
// empty context, so both ways check arguments alike. `none` is a named local so that it outlives
// the call that tracks it.
SourceResult<Value> call_to_absolute(Engine& engine, Args& args) {
  const Context none;
  return to_absolute_in(engine, memo::Tracked<Context>(none), args);
}

// Angles are stored in radians, so the number is returned as it is.
SourceResult<Value> call_rad(Engine&, Args& args) {
  return call_one<Angle, [](Angle a, Span) -> SourceResult<Value> { return Value(a.rad); }>(args,
                                                                                            "self");
}
// Converts back from the stored radians: an angle built from 180 degrees holds about 3.14159 and
// reads as 180 again, up to rounding.
SourceResult<Value> call_deg(Engine&, Args& args) {
  return call_one<Angle, [](Angle a, Span) -> SourceResult<Value> { return Value(to_deg(a)); }>(
      args, "self");
}

// The initializers are positional and must follow the field order of NativeFuncData. Fields after
// `call` are left at their defaults, so a method that needs the context cannot be written with
// this macro.
#define MORVANE_METHOD(var, name, title, docs, params, returns, call) \
  const NativeFuncData var = {                                        \
      name, title, docs, {}, std::span<const ParamInfo>(params), &info_of<returns>, call}

MORVANE_METHOD(
    kPt, "pt", "Points",
    "Converts this length to points. Fails for a length with a non-zero em part; calling the method "
    "on the `abs` field converts only the absolute part.",
    kLengthSelf, double, call_unit<LengthUnit::Pt>);
MORVANE_METHOD(
    kMm, "mm", "Millimeters",
    "Converts this length to millimeters. Fails for a length with a non-zero em part; calling the "
    "method on the `abs` field converts only the absolute part.",
    kLengthSelf, double, call_unit<LengthUnit::Mm>);
MORVANE_METHOD(
    kCm, "cm", "Centimeters",
    "Converts this length to centimeters. Fails for a length with a non-zero em part; calling the "
    "method on the `abs` field converts only the absolute part.",
    kLengthSelf, double, call_unit<LengthUnit::Cm>);
MORVANE_METHOD(
    kInches, "inches", "Inches",
    "Converts this length to inches. Fails for a length with a non-zero em part; calling the method "
    "on the `abs` field converts only the absolute part.",
    kLengthSelf, double, call_unit<LengthUnit::Inches>);
// Spelled out because it also fills the fields after `call`: the last one is the variant that
// receives the caller's context, while call_to_absolute serves calls without one.
const NativeFuncData kToAbsolute = {
    "to-absolute",
    "To Absolute",
    "Resolve this length to an absolute length. The em part is multiplied with the text size of the "
    "context, so this needs a known context.",
    {},
    std::span<const ParamInfo>(kLengthSelf),
    &info_of<Length>,
    call_to_absolute,
    nullptr,
    to_absolute_in};
MORVANE_METHOD(kRad, "rad", "Radians", "Converts this angle to radians.", kAngleSelf, double,
               call_rad);
MORVANE_METHOD(kDeg, "deg", "Degrees", "Converts this angle to degrees.", kAngleSelf, double,
               call_deg);
#undef MORVANE_METHOD

}  // namespace

// Each method is defined under the name in its own table, so the two cannot drift apart. A new
// length method has to be added to this list to be reachable from the scope.
Scope length_scope() {
  Scope s;
  for (const NativeFuncData* f : {&kPt, &kMm, &kCm, &kInches, &kToAbsolute})
    s.define(f->name, func_value(*f));
  return s;
}

Scope angle_scope() {
  Scope s;
  s.define(kRad.name, func_value(kRad));
  s.define(kDeg.name, func_value(kDeg));
  return s;
}

}  // namespace morvane::library

namespace morvane::library {

// The adjacent literals are joined into one string, so each piece but the last needs its trailing
// space. The pointer stays valid for the whole run of the program.
const char* length_docs() {
  return "A size or distance, possibly expressed with contextual units. The units are pt (points), mm "
         "(millimeters), cm (centimeters), in (inches) and em (the current text size). Lengths can be "
         "multiplied with and divided by integers and floats. The field `abs` is the length's absolute part "
         "alone, and `em` its em amount as a float.";
}
const char* angle_docs() { return "An angle describing a rotation."; }
const char* ratio_docs() { return "A ratio of a whole."; }
// The promise about bare lengths and ratios is kept by Cast<Rel>::from; change the two together.
const char* relative_docs() {
  return "A length in relation to some known length. Wherever a relative length is expected, a bare length or "
         "ratio is accepted too.";
}
const char* fraction_docs() {
  return "Defines how the remaining space in a layout is distributed.";
}

}  // namespace morvane::library
