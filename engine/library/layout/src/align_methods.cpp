// The types "direction" and "alignment": records, constants and methods.

#include "method.hpp"
#include "morvane/library/foundations/fields.hpp"
#include "morvane/library/layout/dir.hpp"
#include "morvane/library/layout/scopes.hpp"

namespace morvane::library {
namespace {
using namespace layout_detail;

Value str_value(const char* s) { return Value(Str{SharedString(s)}); }
// These two words must stay the same as those in `axis_strings`, which declares what the axis
// methods may return.
Value axis_value(Axis a) { return str_value(a == Axis::X ? "horizontal" : "vertical"); }
CastInfo axis_strings() {
  return CastInfo::of_value(str_value("horizontal"), "") +
         CastInfo::of_value(str_value("vertical"), "");
}
// For alignments only: a 2D alignment has no single axis, whereas a direction's axis method always
// returns one of the two strings.
CastInfo axis_strings_or_none() { return axis_strings() + CastInfo::of(Value::Kind::None); }

// The parameter tables stay at namespace scope because the method records below hold spans into
// them rather than copies.
const ParamInfo kDirSelf[] = {positional_param<Dir>("self")};
const ParamInfo kSide[] = {positional_param<Side>("side")};
const ParamInfo kAlignSelf[] = {positional_param<Alignment>("self")};

// `from` and `to` take a side instead of a direction as their one argument, so they build a
// direction without needing an existing one.
SourceResult<Value> dir_from(Engine&, Args& args) {
  return call_one<Side, [](Side s, Span) -> SourceResult<Value> { return into_dyn(Dir::from(s)); }>(
      args, "side");
}
SourceResult<Value> dir_to(Engine&, Args& args) {
  return call_one<Side, [](Side s, Span) -> SourceResult<Value> { return into_dyn(Dir::to(s)); }>(
      args, "side");
}
// The remaining methods take the value itself as their one positional argument, under the name
// "self", the same name their parameter table declares.
SourceResult<Value> dir_axis(Engine&, Args& args) {
  return call_one<Dir, [](Dir d, Span) -> SourceResult<Value> { return axis_value(d.axis()); }>(
      args, "self");
}
SourceResult<Value> dir_sign(Engine&, Args& args) {
  return call_one<Dir, [](Dir d, Span) -> SourceResult<Value> { return Value(d.sign()); }>(args,
                                                                                           "self");
}
SourceResult<Value> dir_start(Engine&, Args& args) {
  return call_one<Dir, [](Dir d, Span) -> SourceResult<Value> { return into_dyn(d.start()); }>(
      args, "self");
}
SourceResult<Value> dir_end(Engine&, Args& args) {
  return call_one<Dir, [](Dir d, Span) -> SourceResult<Value> { return into_dyn(d.end()); }>(
      args, "self");
}
SourceResult<Value> dir_inv(Engine&, Args& args) {
  return call_one<Dir, [](Dir d, Span) -> SourceResult<Value> { return into_dyn(d.inv()); }>(
      args, "self");
}
SourceResult<Value> align_axis(Engine&, Args& args) {
  return call_one<Alignment, [](Alignment a, Span) -> SourceResult<Value> {
    // The optional is empty exactly for a 2D alignment such as `left + top`, which then reads as
    // none; `left` gives "horizontal" and `top` gives "vertical".
    auto axis = a.axis();
    return axis ? axis_value(*axis) : Value();
  }>(args, "self");
}
SourceResult<Value> align_inv(Engine&, Args& args) {
  return call_one<Alignment, [](Alignment a, Span) -> SourceResult<Value> {
    return into_dyn(a.inv());
  }>(args, "self");
}

// Defines one method record. The argument order follows the fields of the aggregate, so the two
// must change together; `returns` takes a function's address, so the description of the result
// isn't built here.
#define MORVANE_METHOD(var, name, title, docs, params, returns, call)                       \
  const NativeFuncData var = {name,    title, docs, {}, std::span<const ParamInfo>(params), \
                              returns, call}

MORVANE_METHOD(kFrom, "from", "From", "Returns a direction from a starting point.", kSide,
               &info_of<Dir>, dir_from);
MORVANE_METHOD(kTo, "to", "To", "Returns a direction from an end point.", kSide, &info_of<Dir>,
               dir_to);
MORVANE_METHOD(kDirAxis, "axis", "Axis",
               "The axis this direction belongs to, either \"horizontal\" or \"vertical\".",
               kDirSelf, &axis_strings, dir_axis);
MORVANE_METHOD(kSign, "sign", "Sign", "The corresponding sign, for use in calculations.", kDirSelf,
               &info_of<std::int64_t>, dir_sign);
MORVANE_METHOD(kDirStart, "start", "Start", "The start point of this direction, as an alignment.",
               kDirSelf, &info_of<Alignment>, dir_start);
MORVANE_METHOD(kDirEnd, "end", "End", "The end point of this direction, as an alignment.", kDirSelf,
               &info_of<Alignment>, dir_end);
MORVANE_METHOD(kDirInv, "inv", "Inverse", "The inverse direction.", kDirSelf, &info_of<Dir>,
               dir_inv);
// The declared result includes none, to match the empty value `align_axis` returns for a 2D
// alignment.
MORVANE_METHOD(
    kAlignAxis, "axis", "Axis",
    "The axis this alignment belongs to: \"horizontal\", \"vertical\", or none for a 2D alignment.",
    kAlignSelf, &axis_strings_or_none, align_axis);
MORVANE_METHOD(kAlignInv, "inv", "Inverse", "The inverse alignment.", kAlignSelf,
               &info_of<Alignment>, align_inv);
#undef MORVANE_METHOD

constexpr const char* kSource = "engine/library/layout/src/align_methods.cpp";

// Holds the four direction constants and the methods. A record defined above becomes reachable
// from scripts through this scope only when its address is in the list below.
Scope direction_scope() {
  Scope s;
  // Each constant is filed under its own printed form, so changing what `repr` returns also
  // renames the constant scripts look up.
  for (Dir d : {kLtr, kRtl, kTtb, kBtt}) s.define(d.repr(), into_dyn(d));
  for (const NativeFuncData* f :
       {&kFrom, &kTo, &kDirAxis, &kSign, &kDirStart, &kDirEnd, &kDirInv}) {
    // The key is the record's own name, so the scope entry and the function's declared name can't
    // drift apart.
    s.define(f->name, func_value(*f));
  }
  return s;
}

// Built like the direction scope, with the eight single-axis alignments as constants.
Scope alignment_scope() {
  Scope s;
  // No 2D value is listed: its printed form, such as `left + top`, is not a plain name, and
  // scripts get one by adding two of these.
  for (Alignment a : {kStart, kLeft, kCenter, kRight, kEnd, kTop, kHorizon, kBottom})
    s.define(a.repr(), into_dyn(a));
  s.define(kAlignAxis.name, func_value(kAlignAxis));
  s.define(kAlignInv.name, func_value(kAlignInv));
  return s;
}

}  // namespace

const TypeRecord& Dir::type_record() {
  // A function-local static: it is initialised once, on the first call, even with several threads,
  // and each call returns the same object. The record stores the address of `direction_scope`, so
  // building the record does not build the scope.
  static const TypeRecord r{
      "direction",
      "direction",
      "Direction",
      "The four directions into which content can be laid out: left to right (ltr), right to "
      "left (rtl), top to bottom (ttb) and bottom to top (btt). They are available globally "
      "and in the direction type's scope.",
      kSource,
      "Dir",
      {},
      nullptr,
      &direction_scope,
      {},
      nullptr,
      {},
      {}};
  return r;
}

const TypeRecord& Alignment::type_record() {
  // Also initialised once on first use, with the scope given as a function rather than a finished
  // value.
  static const TypeRecord r{
      "alignment",
      "alignment",
      "Alignment",
      "Where to align something along an axis: start, left, center, right and end horizontally; top, horizon and "
      "bottom vertically. The values are available globally and in the alignment type's scope. A horizontal and a "
      "vertical alignment added with `+` make a 2D alignment; its fields `x` and `y` give the components (none when "
      "missing).",
      kSource,
      "Alignment",
      {},
      nullptr,
      &alignment_scope,
      {},
      nullptr,
      {},
      {}};
  return r;
}

// Reads one component as an alignment of its own. For `left + top`, `x` is `left` and `y` is
// `top`; for `left` alone, `y` is none rather than an error. Only a name other than these two
// fails.
StrResult<Value> alignment_field(const Alignment& a, std::string_view name) {
  if (name == "x") return a.x() ? into_dyn(Alignment::of(*a.x())) : Value();
  if (name == "y") return a.y() ? into_dyn(Alignment::of(*a.y())) : Value();
  return std::unexpected(fields::missing_field("alignment", name));
}

}  // namespace morvane::library
