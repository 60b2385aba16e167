// The colour methods: lightness, saturation, hue rotation, negation, alpha, the views
// (components, space, hex) and mixing.

#include <cmath>

#include "color_args.hpp"
#include "convert_support.hpp"
#include "morvane/library/visualize/color_funcs.hpp"

namespace morvane::library {

namespace {

using namespace methods;
using namespace color_args;
using K = Value::Kind;

constexpr double kDegree = 0.017453292519943295;

// NaN is handled first because std::clamp works by comparing, and its comparisons with NaN are
// false, so NaN would pass straight through.
double clamped_tint(double t) {
  if (std::isnan(t)) return 0;
  return std::clamp(t, 0.0, 1.0);
}

ColorSpace oklab_space() { return ColorSpace{ProcessColorSpace::Oklab, nullptr}; }

}  // namespace

// A spot colour becomes lighter by losing tint while its colorant stays the same: tint 0.8 with
// factor 0.25 gives 0.6. The tint is clamped, so a factor above 1 ends at 0.
Color color_lighten(const Color& c, double factor) {
  if (is_spot(c)) return make_spot_color(c.spot, Ratio{clamped_tint(c.tint - factor * c.tint)});
  return make_color(stored_process(c).lighten(factor));
}

// For a spot colour the tint moves towards full strength by the given share of what is missing:
// 0.6 with factor 0.5 gives 0.8.
Color color_darken(const Color& c, double factor) {
  if (is_spot(c))
    return make_spot_color(c.spot, Ratio{clamped_tint(c.tint + factor * (1 - c.tint))});
  return make_color(stored_process(c).darken(factor));
}

// The working space is the one asked for, else a spot colour's own colorant, else Oklab. The
// result is brought back to the space of c at the end. A colour with a colorant that is negated in
// a process space therefore ends in an error, since the process result cannot return to the
// colorant.
std::expected<Color, HintedString> color_negate(const Color& c, const Smart<ColorSpace>& space) {
  const ColorSpace working = space.is_custom() ? space.custom_value()
                             : is_spot(c)      ? color_space_of(c)
                                               : oklab_space();
  auto in = color_to_space(c, working);
  if (!in) return std::unexpected(std::move(in.error()));
  Color negated;
  if (is_spot(*in)) {
    negated = make_spot_color(in->spot, Ratio{1 - in->tint});
  } else {
    const ProcessColor p = stored_process(*in);
    negated = make_color(p.negate(p.space()));
  }
  return color_to_space(negated, color_space_of(c));
}

// Converts c to a space with a hue, adds the angle and converts back to the space of c. A spot
// colour with a colorant fails on the way back, as color_to_space turns no process colour into a
// spot colour.
SourceResult<Color> color_rotate(const Color& c, Span span, ProcessColorSpace space, Angle angle) {
  // This check has to precede the index choice below, which takes every space but Oklch to have
  // its hue at index 0.
  if (space != ProcessColorSpace::Oklch && space != ProcessColorSpace::Hsl &&
      space != ProcessColorSpace::Hsv) {
    return std::unexpected(
        message_at(SharedString("this color space does not support hue rotation"), span));
  }
  ProcessColor p = color_to_process(c).to_space(space);
  const int hue = space == ProcessColorSpace::Oklch ? 2 : 0;
  // The angle is turned from radians into degrees first: a quarter turn adds 90, so a hue of 300
  // becomes 390. The sum is not wrapped here.
  p.c[hue] += static_cast<float>(angle.rad / kDegree);
  auto back = color_to_space(make_color(p), color_space_of(c));
  if (!back) return std::unexpected(at_span(back.error(), span));
  return *back;
}

// Integers, floats and ratios all end up as one double, so a ratio of one half weighs the same as
// the float 0.5. The sign is not checked here; color_mix looks at the sum alone.
HintedStrResult<Weight> Cast<Weight>::from(const Value& v) {
  if (const auto* n = v.get_if<std::int64_t>()) return Weight{static_cast<double>(*n)};
  if (const auto* f = v.get_if<double>()) return Weight{*f};
  if (const auto* r = v.get_if<Ratio>()) return Weight{r->v};
  return std::unexpected(info().error(v));
}

// A bare colour weighs 1, so it can be mixed with weighted pairs. A pair must hold exactly two
// items, colour first; the error of a bad item is passed on as it is.
HintedStrResult<WeightedColor> Cast<WeightedColor>::from(const Value& v) {
  if (const Color* c = v.get_if<Color>()) return WeightedColor{*c, 1};
  if (const Array* a = v.get_if<Array>()) {
    if (a->items.size() != 2)
      return std::unexpected(HintedString("expected a color or color-weight pair"));
    auto color = Cast<Color>::from(a->items[0]);
    if (!color) return std::unexpected(std::move(color.error()));
    auto weight = Cast<Weight>::from(a->items[1]);
    if (!weight) return std::unexpected(std::move(weight.error()));
    return WeightedColor{*color, weight->v};
  }
  return std::unexpected(info().error(v));
}

namespace {

// The colour a method is called on is read like any required argument, and before the method's own
// ones, in line with kSelf heading their parameter tables.
SourceResult<Color> self(Args& args) { return required<Color>(args, "self"); }

SourceResult<Value> lighten_call(Engine&, Args& args) {
  MORVANE_TRY(c, self(args));
  MORVANE_TRY(factor, required<Ratio>(args, "factor"));
  MORVANE_CHECK(finish(args));
  return Value(color_lighten(c, factor.v));
}

SourceResult<Value> darken_call(Engine&, Args& args) {
  MORVANE_TRY(c, self(args));
  MORVANE_TRY(factor, required<Ratio>(args, "factor"));
  MORVANE_CHECK(finish(args));
  return Value(color_darken(c, factor.v));
}

SourceResult<Value> saturation_call(Args& args, bool more) {
  MORVANE_TRY(c, self(args));
  MORVANE_TRY(factor, required<Ratio>(args, "factor"));
  MORVANE_CHECK(finish(args));
  // Spot colours have to be turned away before stored_process is read, which here as elsewhere
  // happens only once is_spot has said no.
  if (is_spot(c)) {
    SourceDiagnostic d = SourceDiagnostic::error(
        args.span(),
        SharedString(more ? "cannot saturate spot color" : "cannot desaturate spot color"));
    d.hint(SharedString("try using the fallback color instead"));
    return std::unexpected(Diagnostics({std::move(d)}));
  }
  const ProcessColor p = stored_process(c);
  // The span goes along so that the refusal of grayscale can be placed at the call; it comes back
  // as a single diagnostic and is wrapped into a list.
  auto r = more ? p.saturate(args.span(), factor.v) : p.desaturate(args.span(), factor.v);
  if (!r) return std::unexpected(Diagnostics({std::move(r.error())}));
  return Value(make_color(*r));
}

SourceResult<Value> saturate_call(Engine&, Args& args) { return saturation_call(args, true); }
SourceResult<Value> desaturate_call(Engine&, Args& args) { return saturation_call(args, false); }

SourceResult<Value> negate_call(Engine&, Args& args) {
  MORVANE_TRY(c, self(args));
  MORVANE_TRY(space, named_each<Smart<ColorSpace>>(args, "space"));
  MORVANE_CHECK(finish(args));
  // An omitted space is passed on as a default-made Smart; color_negate makes its own choice
  // whenever is_custom is false.
  return done(color_negate(c, space.value_or(Smart<ColorSpace>())), args);
}

SourceResult<Value> rotate_call(Engine&, Args& args) {
  MORVANE_TRY(c, self(args));
  MORVANE_TRY(angle, required<Angle>(args, "angle"));
  MORVANE_TRY(space, named_each<ProcessColorSpace>(args, "space"));
  MORVANE_CHECK(finish(args));
  MORVANE_TRY(r, color_rotate(c, args.span(), space.value_or(ProcessColorSpace::Oklch), angle));
  return Value(r);
}

// The sign lets one formula serve both methods: transparentizing an alpha of 0.8 by 0.5 passes
// -0.5 and gives 0.4, while a scale of -0.5 passes 0.5 and gives 0.9.
SourceResult<Value> scale_alpha_call(Args& args, double sign) {
  MORVANE_TRY(c, self(args));
  MORVANE_TRY(scale, required<Ratio>(args, "scale"));
  MORVANE_CHECK(finish(args));
  auto r = color_scale_alpha(c, sign * scale.v);
  if (!r) return std::unexpected(message_at(SharedString(r.error()), args.span()));
  return Value(*r);
}

SourceResult<Value> opacify_call(Engine&, Args& args) { return scale_alpha_call(args, 1); }
SourceResult<Value> transparentize_call(Engine&, Args& args) { return scale_alpha_call(args, -1); }

SourceResult<Value> components_call(Engine&, Args& args) {
  MORVANE_TRY(c, self(args));
  MORVANE_TRY(alpha, named<bool>(args, "alpha"));
  MORVANE_CHECK(finish(args));
  // A spot colour has no alpha to include, so its tint is the sole component whatever the alpha
  // argument says.
  if (is_spot(c)) return to_value(std::vector<Value>{Value(Ratio{c.tint})});
  return to_value(stored_process(c).components(alpha.value_or(true)));
}

SourceResult<Value> space_call(Engine&, Args& args) {
  MORVANE_TRY(c, self(args));
  MORVANE_CHECK(finish(args));
  return color_space_value(color_space_of(c));
}

SourceResult<Value> to_hex_call(Engine&, Args& args) {
  MORVANE_TRY(c, self(args));
  MORVANE_CHECK(finish(args));
  return Value(Str{SharedString(color_to_process(c).to_hex())});
}

// Takes the positional arguments itself, each being a colour or a pair. Bad ones are gathered
// instead of stopping the loop, so the caller sees the errors of all of them at once, and nothing
// is mixed if there is one.
SourceResult<Value> mix_call(Engine&, Args& args) {
  std::vector<WeightedColor> colors;
  std::vector<SourceDiagnostic> failures;
  for (auto& arg : args_detail::take_all_positional(args)) {
    auto w = Cast<WeightedColor>::from(arg.value);
    if (w) {
      colors.push_back(std::move(*w));
    } else {
      for (auto& d : args_detail::cast_failure(arg, std::move(w.error()))) failures.push_back(d);
    }
  }
  if (!failures.empty()) return std::unexpected(Diagnostics(std::move(failures)));
  MORVANE_TRY(space, named_each<Smart<ColorSpace>>(args, "space"));
  MORVANE_CHECK(finish(args));
  std::optional<ColorSpace> given;
  // Both an omitted space and an automatic one leave given empty, which makes color_mix pick the
  // space from the colours.
  if (space && space->is_custom()) given = space->custom_value();
  return done(color_mix(colors, given), args);
}

CastInfo space_info() {
  return Cast<SpotColorantValue>::info() + CastInfo::any() + CastInfo::of(K::Auto);
}
// These functions build the defaults named in the parameter tables. The calls apply their own
// through value_or, so the two must be changed together.
std::optional<Value> default_auto() { return Value(AutoValue{}); }
std::optional<Value> default_true() { return Value(true); }
std::optional<Value> default_oklch() {
  return color_space_value(ColorSpace{ProcessColorSpace::Oklch, nullptr});
}

constexpr ParamInfo kSelf = MORVANE_SELF(Color);
#define P(name, docs, input) \
  ParamInfo { name, docs, input, nullptr, true, false, false, true }
#define N(name, docs, input, def) \
  ParamInfo { name, docs, input, def, false, true, false, false }

const ParamInfo lighten_params[] = {
    kSelf, P("factor", "The factor to lighten the color by.", &kind_info<K::Ratio>)};
const ParamInfo darken_params[] = {
    kSelf, P("factor", "The factor to darken the color by.", &kind_info<K::Ratio>)};
const ParamInfo saturate_params[] = {
    kSelf, P("factor", "The factor to saturate the color by.", &kind_info<K::Ratio>)};
const ParamInfo desaturate_params[] = {
    kSelf, P("factor", "The factor to desaturate the color by.", &kind_info<K::Ratio>)};
const ParamInfo negate_params[] = {
    kSelf,
    N("space",
      "The color space used for the transformation. By default, a perceptual color space is used.",
      &space_info, &default_auto)};
const ParamInfo rotate_params[] = {
    kSelf, P("angle", "The angle to rotate the hue by.", &kind_info<K::Angle>),
    N("space",
      "The color space used to rotate. By default, this happens in a perceptual color space (`oklch`).",
      &any_info, &default_oklch)};
const ParamInfo to_hex_params[] = {kSelf};
const ParamInfo components_params[] = {kSelf, N("alpha", "Whether to include the alpha component.",
                                                &kind_info<K::Bool>, &default_true)};
const ParamInfo space_params[] = {kSelf};
const ParamInfo opacify_params[] = {
    kSelf, P("scale", "The scale to change the alpha value by.", &kind_info<K::Ratio>)};
const ParamInfo transparentize_params[] = {
    kSelf, P("scale", "The factor to change the alpha value by.", &kind_info<K::Ratio>)};
CastInfo mix_colors_info() { return CastInfo::of(K::Color) + CastInfo::of(K::Array); }
// There is no kSelf here, as mix_call does not read a receiver. The colours entry is written out
// in full because its flags differ from those P sets: one entry covers all the positional
// arguments.
const ParamInfo mix_params[] = {
    ParamInfo{
        "colors",
        "The colors, optionally with weights, given as a pair (array of length two) of color and weight "
        "(float or ratio). The weights need not add up to 100%; they are relative to their sum.",
        &mix_colors_info, nullptr, true, false, true, true},
    N("space",
      "The color space to mix in. By default, this happens in the perceptual Oklab space, or in the spot colorant "
      "all colors share.",
      &space_info, &default_auto)};
#undef N
#undef P

CastInfo space_returns() { return Cast<SpotColorantValue>::info() + CastInfo::any(); }

// Pastes id into the names of the table, the call and the record, so a method needs its _params
// and _call defined above. The script name is a separate string because it may hold a hyphen, as
// to-hex does.
#define RECORD(id, name, title, docs, ret)                                                         \
  const NativeFuncData id##_rec{name, title,    docs, {}, std::span<const ParamInfo>(id##_params), \
                                ret,  id##_call};

// A record defined here reaches the colour scope only through kMethods below, so a new method
// needs an entry there too.
RECORD(
    components, "components", "Components",
    "Extracts the components of this color.\n\nThe components depend on the color's space; a spot color has "
    "its tint only. The alpha component is included only when `alpha` is true.",
    &kind_info<K::Array>)
RECORD(
    space, "space", "Space",
    "Returns the constructor function for this color's space: `luma`, `oklab`, `oklch`, `color.linear-rgb`, "
    "`rgb`, `cmyk`, `color.hsl` or `color.hsv`, or the colorant of a spot color.",
    &space_returns)
RECORD(
    to_hex, "to-hex", "To Hex",
    "Returns the color's RGB(A) hex representation (such as `#ffaa32` or `#020304fe`). The alpha digits are "
    "omitted when they are `ff`.",
    &kind_info<K::Str>)
RECORD(lighten, "lighten", "Lighten", "Lightens a color by a given factor.", &kind_info<K::Color>)
RECORD(darken, "darken", "Darken", "Darkens a color by a given factor.", &kind_info<K::Color>)
RECORD(
    saturate, "saturate", "Saturate",
    "Increases the saturation of a color by a given factor.\n\nOnly process colors can be saturated; convert "
    "a spot color to a process color first.",
    &kind_info<K::Color>)
RECORD(
    desaturate, "desaturate", "Desaturate",
    "Decreases the saturation of a color by a given factor.\n\nOnly process colors can be desaturated; convert "
    "a spot color to a process color first.",
    &kind_info<K::Color>)
RECORD(
    negate, "negate", "Negate",
    "Produces the complementary color using a provided color space.\n\nThis is the color on the opposite side "
    "of a color wheel.",
    &kind_info<K::Color>)
RECORD(
    rotate, "rotate", "Rotate",
    "Rotates the hue of the color by a given angle.\n\nOnly color models with a hue can be rotated: Oklch, HSL "
    "and HSV.",
    &kind_info<K::Color>)
RECORD(
    mix, "mix", "Mix",
    "Create a color by mixing two or more colors.\n\nIn color spaces with a hue (HSL, HSV, Oklch) only two "
    "colors can be mixed at once.",
    &kind_info<K::Color>)
RECORD(
    transparentize, "transparentize", "Transparentize",
    "Makes a color more transparent by a given factor.\n\nThe change is relative to the existing alpha: "
    "alpha - alpha * scale for a positive scale; a negative scale makes the color more opaque.",
    &kind_info<K::Color>)
RECORD(
    opacify, "opacify", "Opacify",
    "Makes a color more opaque by a given scale.\n\nThe change is relative to the existing alpha: alpha + scale "
    "- alpha * scale for a positive scale; a negative scale makes the color more transparent.",
    &kind_info<K::Color>)
#undef RECORD

const NativeFuncData* const kMethods[] = {
    &components_rec, &space_rec,  &to_hex_rec, &lighten_rec, &darken_rec,         &saturate_rec,
    &desaturate_rec, &negate_rec, &rotate_rec, &mix_rec,     &transparentize_rec, &opacify_rec};

}  // namespace

// The array lives as long as the program, so the span stays valid; color_scope defines one
// function for each entry.
std::span<const NativeFuncData* const> color_methods() { return kMethods; }

}  // namespace morvane::library
