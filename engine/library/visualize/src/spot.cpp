// Spot colorants as script values: the type "spot", its constructor and `tint`.

#include <cmath>

#include "color_args.hpp"
#include "morvane/library/visualize/color_funcs.hpp"

namespace morvane::library {

namespace {

using namespace methods;
using namespace color_args;
using K = Value::Kind;

// A null pointer reads as one shared, default-built colorant, so text and comparison can
// dereference without a check. The returned reference points either at that static or into the
// object behind `p`, so in the second case it is valid only while something still owns the
// colorant.
const SpotColorant& colorant_or_empty(const std::shared_ptr<const SpotColorant>& p) {
  static const SpotColorant kEmpty;
  return p ? *p : kEmpty;
}

}  // namespace

void SpotColorantValue::debug(std::string& out) const { out += repr(); }

std::string SpotColorantValue::repr() const { return colorant_repr(colorant_or_empty(colorant)); }

// Built from the colorant's content and not its address, because operator== also treats separately
// allocated colorants with the same content as equal, and equal values have to hash alike.
void SpotColorantValue::hash(DynHasher& h) const {
  // The colour hash of a full tint covers exactly the colorant's name and fallback.
  hash_color(h, make_spot_color(colorant, Ratio{1}));
}

bool operator==(const SpotColorantValue& a, const SpotColorantValue& b) {
  // The same pointer settles it at once, two nulls included. Otherwise the contents decide, with a
  // null standing for the empty colorant.
  return a.colorant == b.colorant ||
         colorant_eq(colorant_or_empty(a.colorant), colorant_or_empty(b.colorant));
}

// Both bounds are inclusive: 0, 0.5 and 1 give a colour, -0.1 and 1.2 give an error. NaN has to be
// replaced before the checks, because comparisons with NaN are false and it would pass both of
// them into the colour.
HintedStrResult<Color> spot_tint(std::shared_ptr<const SpotColorant> colorant, Ratio tint) {
  // NaN is neither below 0 nor above 1 for a NaN-free scalar: it counts as 0.
  const double t = std::isnan(tint.v) ? 0.0 : tint.v;
  if (t < 0) return std::unexpected(HintedString("spot color tint must be positive"));
  if (t > 1) return std::unexpected(HintedString("spot color tint must not exceed 100%"));
  return make_spot_color(std::move(colorant), Ratio{t});
}

namespace {

Value str_value(const char* s) { return Value(Str{SharedString(s)}); }

const char* const kAllDocs = "Use all available color plates instead of only a specific colorant.";

// Lists what `colorant_name` accepts. It serves both as the parameter's description and as the
// source of the mismatch error, so a change to the accepted values has to be made in both
// functions.
CastInfo name_info() {
  return CastInfo::of_value(str_value("all"), kAllDocs) + CastInfo::of(K::Str) +
         CastInfo::of(K::None);
}

// Three outcomes: `none` gives an empty optional, "all" gives {true, ""}, and another string such
// as "Gold" gives {false, "Gold"}. The match on "all" is exact, so "All" is an ordinary colorant
// name.
HintedStrResult<std::optional<SpotColorantName>> colorant_name(const Value& v) {
  if (v.kind() == K::None) return std::optional<SpotColorantName>();
  if (Cast<Str>::castable(v)) {
    auto s = Cast<Str>::from(v);
    if (!s) return std::unexpected(std::move(s.error()));
    if (s->text.view() == "all") return std::optional<SpotColorantName>(SpotColorantName{true, {}});
    return std::optional<SpotColorantName>(SpotColorantName{false, std::string(s->text.view())});
  }
  return std::unexpected(name_info().error(v));
}

// Takes name, then fallback, then lets `finish` refuse what is left. `finish` has to come after
// both takes, or an argument not yet taken would count as left over.
SourceResult<Value> construct_call(Engine&, Args& args) {
  MORVANE_TRY(name, expect_converted(args, "name", colorant_name));
  auto fallback_arg = args_detail::take_positional(args);
  if (!fallback_arg) return std::unexpected(missing(args, "fallback"));
  auto fallback = ProcessColor::from_value(fallback_arg->value);
  if (!fallback)
    return std::unexpected(args_detail::cast_failure(*fallback_arg, std::move(fallback.error())));
  MORVANE_CHECK(finish(args));
  // The colorant is const and held by shared pointer, so the script value and the calls to its
  // `tint` can all refer to one object without copying the name.
  auto colorant = std::make_shared<const SpotColorant>(SpotColorant{std::move(name), *fallback});
  return into_dyn(SpotColorantValue{std::move(colorant)});
}

// `self` is taken first, as the colorant the method is called on, then the tint. The cast only
// establishes that the value is a ratio; the range is left to `spot_tint`.
SourceResult<Value> tint_call(Engine&, Args& args) {
  MORVANE_TRY(self, required<SpotColorantValue>(args, "self"));
  auto value_arg = args_detail::take_positional(args);
  if (!value_arg) return std::unexpected(missing(args, "value"));
  auto ratio = Cast<Ratio>::from(value_arg->value);
  if (!ratio)
    return std::unexpected(args_detail::cast_failure(*value_arg, std::move(ratio.error())));
  MORVANE_CHECK(finish(args));
  auto c = spot_tint(self.colorant, *ratio);
  // `spot_tint` knows no source position, so its range error is attached here to the span of the
  // written value.
  if (!c) return std::unexpected(at_span(c.error(), value_arg->value_span));
  return Value(*c);
}

CastInfo spot_info() { return Cast<SpotColorantValue>::info(); }

// The order here is the order in which `construct_call` takes its arguments. The info entries are
// function pointers, so the descriptions are built when asked for and not while this table is
// initialised.
const ParamInfo construct_params[] = {
    ParamInfo{
        "name",
        "The name of the colorant. It is matched by hand to a colorant in production, so it should be "
        "unambiguous (best taken from a color registry) and may be treated case-sensitively. `{\"all\"}` "
        "applies the tint equally to all plates and `{none}` applies no colorant (for cuts or varnishes). "
        "Avoid the names of process inks.",
        &name_info, nullptr, true, false, false, true},
    ParamInfo{
        "fallback",
        "How to render the color where the colorant is not available, as on screens and household printers.",
        &kind_info<K::Color>, nullptr, true, false, false, true}};
const NativeFuncData construct_rec{"spot",
                                   "Construct",
                                   "Create a new spot colorant.",
                                   {},
                                   std::span<const ParamInfo>(construct_params),
                                   &spot_info,
                                   construct_call};

const ParamInfo tint_params[] = {
    ParamInfo{"self", "", &spot_info, nullptr, true, false, false, true},
    ParamInfo{"value", "The tint percentage, between `{0%}` and `{100%}`.", &kind_info<K::Ratio>,
              nullptr, true, false, false, true}};
const NativeFuncData tint_rec{
    "tint",
    "Tint",
    "A color of this colorant at a tint: the percentage of the colorant applied, 100% "
    "being full strength and 0% applying none.",
    {},
    std::span<const ParamInfo>(tint_params),
    &kind_info<K::Color>,
    tint_call};

const NativeFuncData* spot_constructor() { return &construct_rec; }

// A method becomes part of the type's scope through its record in this list.
Scope spot_scope() {
  const NativeFuncData* const records[] = {&tint_rec};
  return scope_of(records);
}

}  // namespace

// The record is built on the first call and the same object is returned from then on, so its
// address can be kept.
const TypeRecord& SpotColorantValue::type_record() {
  static const TypeRecord r{
      "spot",
      "spot colorant",
      "Spot Colorant",
      "The source of spot colors: a named ink requested for a precise pigment in "
      "professional print. Colors are made with its `tint` method.",
      "engine/library/visualize/src/spot.cpp",
      "SpotColorant",
      {},
      &spot_constructor,
      &spot_scope,
      {},
      nullptr,
      {},
      {}};
  return r;
}

}  // namespace morvane::library
