// The eight colour constructors, the casts of their components, and the constructors as
// the script values that name colour spaces.

#include "color_args.hpp"
#include "morvane/library/visualize/color_funcs.hpp"

namespace morvane::library {

namespace {

using namespace methods;
using namespace color_args;
using K = Value::Kind;

// One degree in radians. Angles arrive in radians while colours store hues in degrees, so
// `degrees` divides by this: 1.5708 becomes about 90.
constexpr double kDegree = 0.017453292519943295;

float degrees(Angle a) { return static_cast<float>(a.rad / kDegree); }

// Both ends count as valid. A NaN ratio fails the comparisons and is therefore rejected.
bool unit_ratio(Ratio r) { return r.v >= 0 && r.v <= 1; }

const char* const kRatioRange = "ratio must be between 0% and 100%";

}  // namespace

// An integer is read on the byte scale and a ratio as a share of one, so 51 and 20% both give 0.2,
// and the integer 1 means 1/255 rather than full strength. A float is neither and gets the type
// error.
HintedStrResult<Component> Cast<Component>::from(const Value& v) {
  if (const auto* n = v.get_if<std::int64_t>()) {
    if (*n < 0 || *n > 255)
      return std::unexpected(HintedString("number must be between 0 and 255"));
    return Component{Ratio{static_cast<double>(*n) / 255.0}};
  }
  if (const auto* r = v.get_if<Ratio>()) {
    if (!unit_ratio(*r)) return std::unexpected(HintedString(kRatioRange));
    return Component{*r};
  }
  return std::unexpected(info().error(v));
}

// Stricter than `Component`: an integer is a type error here, so a byte-style 128 works for an RGB
// alpha but not for an Oklab one.
HintedStrResult<RatioComponent> Cast<RatioComponent>::from(const Value& v) {
  if (const auto* r = v.get_if<Ratio>()) {
    if (!unit_ratio(*r)) return std::unexpected(HintedString(kRatioRange));
    return RatioComponent{*r};
  }
  return std::unexpected(info().error(v));
}

// Plain numbers are taken as they are, while a ratio is relative to 0.4, so 50% gives 0.2. No
// range is checked, because the Oklab axes run through negative values as well.
HintedStrResult<ChromaComponent> Cast<ChromaComponent>::from(const Value& v) {
  if (const auto* n = v.get_if<std::int64_t>()) return ChromaComponent{static_cast<float>(*n)};
  if (const auto* f = v.get_if<double>()) return ChromaComponent{static_cast<float>(*f)};
  if (const auto* r = v.get_if<Ratio>()) return ChromaComponent{static_cast<float>(r->v * 0.4)};
  return std::unexpected(info().error(v));
}

namespace {

float f32(Ratio r) { return static_cast<float>(r.v); }

// A colour argument anywhere among the positional ones wins over components.
SourceResult<std::optional<ProcessColor>> converted(Args& args, ProcessColorSpace s) {
  // The result has two levels: an error means the search itself failed, while an empty optional
  // means no colour was passed and the caller should go on to read components.
  auto found = find<Color>(args);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return std::optional<ProcessColor>();
  return std::optional<ProcessColor>(color_to_process(**found).to_space(s));
}

// The last step of each constructor. `finish` has to run after all wanted arguments have been
// taken, and if it fails its error is returned in place of the colour.
SourceResult<Value> finished(Args& args, const ProcessColor& p) {
  MORVANE_CHECK(finish(args));
  return Value(make_color(p));
}

SourceResult<Value> luma_call(Engine&, Args& args) {
  MORVANE_TRY(color, converted(args, ProcessColorSpace::D65Gray));
  if (color) return finished(args, *color);
  // A lightness that is not a component reads as white without complaint.
  float lightness = 1;
  // The argument is removed whether or not it casts, so the alpha below is read from what follows
  // it: 50% and then 20% give lightness 0.5 and alpha 0.2. With no arguments at all the result is
  // opaque white.
  if (auto arg = args_detail::take_positional(args)) {
    if (auto c = Cast<Component>::from(arg->value)) lightness = f32(c->v);
  }
  MORVANE_TRY(alpha, eat<RatioComponent>(args));
  return finished(args, ProcessColor::luma(lightness, alpha ? f32(alpha->v) : 1.0f));
}

SourceResult<Value> oklab_call(Engine&, Args& args) {
  MORVANE_TRY(color, converted(args, ProcessColorSpace::Oklab));
  if (color) return finished(args, *color);
  // Each call takes its argument out of `args`, so the order of these lines is the order in which
  // the script must write the components. The first one missing or of the wrong type ends the call
  // with an error; only the alpha may be left out, and then counts as opaque.
  MORVANE_TRY(l, required<RatioComponent>(args, "lightness component"));
  MORVANE_TRY(a, required<ChromaComponent>(args, "A component"));
  MORVANE_TRY(b, required<ChromaComponent>(args, "B component"));
  MORVANE_TRY(alpha, eat<RatioComponent>(args));
  return finished(args, ProcessColor::of(ColorVariant::Oklab, f32(l.v), a.v, b.v,
                                         alpha ? f32(alpha->v) : 1.0f));
}

// The hue is converted to degrees but not wrapped, so an angle of 370 degrees is stored as about
// 370. Comparison and the numeric views reduce it later. It sits in the third slot, unlike in HSL
// and HSV, where it comes first.
SourceResult<Value> oklch_call(Engine&, Args& args) {
  MORVANE_TRY(color, converted(args, ProcessColorSpace::Oklch));
  if (color) return finished(args, *color);
  MORVANE_TRY(l, required<RatioComponent>(args, "lightness component"));
  MORVANE_TRY(chroma, required<ChromaComponent>(args, "chroma component"));
  MORVANE_TRY(hue, required<Angle>(args, "hue component"));
  MORVANE_TRY(alpha, eat<RatioComponent>(args));
  return finished(args, ProcessColor::of(ColorVariant::Oklch, f32(l.v), chroma.v, degrees(hue),
                                         alpha ? f32(alpha->v) : 1.0f));
}

// Shared by `rgb` and `linear-rgb`, which differ just in the variant they store; no gamma
// conversion is applied to components. The alpha is a full `Component`, so 255 and 100% both mean
// opaque.
SourceResult<ProcessColor> rgb_components(Args& args, ColorVariant variant) {
  MORVANE_TRY(r, required<Component>(args, "red component"));
  MORVANE_TRY(g, required<Component>(args, "green component"));
  MORVANE_TRY(b, required<Component>(args, "blue component"));
  MORVANE_TRY(alpha, eat<Component>(args));
  return ProcessColor::of(variant, f32(r.v), f32(g.v), f32(b.v), alpha ? f32(alpha->v) : 1.0f);
}

SourceResult<Value> linear_rgb_call(Engine&, Args& args) {
  MORVANE_TRY(color, converted(args, ProcessColorSpace::LinearRgb));
  if (color) return finished(args, *color);
  MORVANE_TRY(p, rgb_components(args, ColorVariant::LinearRgb));
  return finished(args, p);
}

SourceResult<Value> rgb_call(Engine&, Args& args) {
  // A string is looked for before a colour or components, at any position. It is removed from the
  // list, and whatever stands beside it is left for `finish` to deal with. As an example, "#f80"
  // becomes the bytes 255, 136, 0 and so about 1, 0.533, 0.
  if (auto text = take_first_where(args, [](const Value& v) { return Cast<Str>::castable(v); })) {
    auto s = Cast<Str>::from(text->value);
    if (!s) return std::unexpected(args_detail::cast_failure(*text, std::move(s.error())));
    auto parsed = ProcessColor::from_str(s->text.view());
    // The parser knows nothing of source positions, so its plain message is attached here to the
    // span of the string value.
    if (!parsed) return std::unexpected(message_at(SharedString(parsed.error()), text->value_span));
    return finished(args, *parsed);
  }
  MORVANE_TRY(color, converted(args, ProcessColorSpace::Srgb));
  if (color) return finished(args, *color);
  MORVANE_TRY(p, rgb_components(args, ColorVariant::Rgb));
  return finished(args, p);
}

// The key fills the slot that holds the alpha in RGB, so no alpha is read and all four components
// are required. Integers are refused, unlike in `rgb`.
SourceResult<Value> cmyk_call(Engine&, Args& args) {
  MORVANE_TRY(color, converted(args, ProcessColorSpace::Cmyk));
  if (color) return finished(args, *color);
  MORVANE_TRY(c, required<RatioComponent>(args, "cyan component"));
  MORVANE_TRY(m, required<RatioComponent>(args, "magenta component"));
  MORVANE_TRY(y, required<RatioComponent>(args, "yellow component"));
  MORVANE_TRY(k, required<RatioComponent>(args, "key/black component"));
  return finished(args,
                  ProcessColor::of(ColorVariant::Cmyk, f32(c.v), f32(m.v), f32(y.v), f32(k.v)));
}

// Serves HSL and HSV, whose arguments differ only in what the third one means. `third` is just its
// name in the missing-argument message; the variant decides how the stored number is understood.
SourceResult<ProcessColor> hexcone_components(Args& args, ColorVariant variant, const char* third) {
  MORVANE_TRY(hue, required<Angle>(args, "hue component"));
  MORVANE_TRY(s, required<Component>(args, "saturation component"));
  MORVANE_TRY(l, required<Component>(args, third));
  MORVANE_TRY(alpha, eat<Component>(args));
  return ProcessColor::of(variant, degrees(hue), f32(s.v), f32(l.v), alpha ? f32(alpha->v) : 1.0f);
}

SourceResult<Value> hsl_call(Engine&, Args& args) {
  MORVANE_TRY(color, converted(args, ProcessColorSpace::Hsl));
  if (color) return finished(args, *color);
  MORVANE_TRY(p, hexcone_components(args, ColorVariant::Hsl, "lightness component"));
  return finished(args, p);
}

SourceResult<Value> hsv_call(Engine&, Args& args) {
  MORVANE_TRY(color, converted(args, ProcessColorSpace::Hsv));
  if (color) return finished(args, *color);
  MORVANE_TRY(p, hexcone_components(args, ColorVariant::Hsv, "value component"));
  return finished(args, p);
}

// The parameter tables store the addresses of these wrappers, so a type description is built when
// someone asks for it, not while the tables are being set up.
CastInfo component_info() { return Cast<Component>::info(); }
CastInfo ratio_info() { return Cast<RatioComponent>::info(); }
CastInfo chroma_info() { return Cast<ChromaComponent>::info(); }

// The parameters share one set of flags and vary only in name, docs and accepted type.
#define P(name, docs, input) \
  ParamInfo { name, docs, input, nullptr, true, false, false, true }
// `what` must be a string literal, because it is joined to the text around it by literal
// concatenation.
#define COLOR_P(what)                                                        \
  P("color",                                                                 \
    "Alternatively: The color to convert to " what                           \
    ".\n\nIf this is given, the individual components should not be given.", \
    &kind_info<K::Color>)

// These tables describe parameters but do not drive the parsing, which the `_call` functions do by
// hand. Changing what a call accepts means changing its table too: the alpha here is `ratio_info`
// because `luma_call` reads a `RatioComponent`.
const ParamInfo luma_params[] = {
    P("lightness", "The lightness component.", &component_info),
    P("alpha", "The alpha component.", &ratio_info),
    P("color",
      "Alternatively: The color to convert to grayscale.\n\nIf this is given, the `lightness` should not be given.",
      &kind_info<K::Color>)};
const ParamInfo oklab_params[] = {P("lightness", "The lightness component.", &ratio_info),
                                  P("a", "The a (\"green/red\") component.", &chroma_info),
                                  P("b", "The b (\"blue/yellow\") component.", &chroma_info),
                                  P("alpha", "The alpha component.", &ratio_info),
                                  COLOR_P("Oklab")};
const ParamInfo oklch_params[] = {P("lightness", "The lightness component.", &ratio_info),
                                  P("chroma", "The chroma component.", &chroma_info),
                                  P("hue", "The hue component.", &kind_info<K::Angle>),
                                  P("alpha", "The alpha component.", &ratio_info),
                                  COLOR_P("Oklch")};
const ParamInfo linear_rgb_params[] = {P("red", "The red component.", &component_info),
                                       P("green", "The green component.", &component_info),
                                       P("blue", "The blue component.", &component_info),
                                       P("alpha", "The alpha component.", &component_info),
                                       COLOR_P("linear RGB(A)")};
const ParamInfo rgb_params[] = {
    P("red", "The red component.", &component_info),
    P("green", "The green component.", &component_info),
    P("blue", "The blue component.", &component_info),
    P("alpha", "The alpha component.", &component_info),
    P("hex",
      "Alternatively: The color in hexadecimal notation.\n\nAccepts three, four, six or eight hexadecimal digits "
      "and optionally a leading hash. If this is given, the individual components should not be given.",
      &kind_info<K::Str>),
    COLOR_P("RGB(a)")};
const ParamInfo cmyk_params[] = {P("cyan", "The cyan component.", &ratio_info),
                                 P("magenta", "The magenta component.", &ratio_info),
                                 P("yellow", "The yellow component.", &ratio_info),
                                 P("key", "The key component.", &ratio_info), COLOR_P("CMYK")};
const ParamInfo hsl_params[] = {P("hue", "The hue angle.", &kind_info<K::Angle>),
                                P("saturation", "The saturation component.", &component_info),
                                P("lightness", "The lightness component.", &component_info),
                                P("alpha", "The alpha component.", &component_info),
                                COLOR_P("HSL")};
const ParamInfo hsv_params[] = {P("hue", "The hue angle.", &kind_info<K::Angle>),
                                P("saturation", "The saturation component.", &component_info),
                                P("value", "The value component.", &component_info),
                                P("alpha", "The alpha component.", &component_info),
                                COLOR_P("HSV")};
#undef COLOR_P
#undef P

// Builds the record `<id>_rec` from `<id>_params` and `<id>_call`, so both must exist under
// exactly those names. The script name is passed separately because one such as "linear-rgb"
// cannot be a C++ identifier.
#define RECORD(id, name, title, docs)                                                           \
  const NativeFuncData id##_rec{                                                                \
      name,     title, docs, {}, std::span<const ParamInfo>(id##_params), &kind_info<K::Color>, \
      id##_call};

RECORD(
    luma, "luma", "Luma",
    "Create a grayscale color.\n\nA grayscale color is represented internally by a single `lightness` component, "
    "available through the `components` method.")
RECORD(
    oklab, "oklab", "Oklab",
    "Create an Oklab color.\n\nThis color space suits color manipulation that keeps the perceived hue, uniform "
    "shades of gray, smooth transitions and gradients. Components: lightness (ratio), a and b (float or ratio; "
    "ratios are relative to 0.4, so 50% equals 0.2), alpha (ratio).")
RECORD(
    oklch, "oklch", "Oklch",
    "Create an Oklch color.\n\nComponents: lightness (ratio), chroma (float or ratio relative to 0.4), hue "
    "(angle), alpha (ratio).")
RECORD(
    linear_rgb, "linear-rgb", "Linear RGB",
    "Create an RGB(A) color with linear luma.\n\nThe components are not gamma corrected; for blending, `oklab` "
    "is usually the better choice. Components: red, green, blue, alpha (ratios).")
RECORD(
    rgb, "rgb", "RGB",
    "Create an RGB(A) color.\n\nThe color is in the sRGB color space. Components: red, green, blue, alpha "
    "(ratios).")
RECORD(
    cmyk, "cmyk", "CMYK",
    "Create a CMYK color.\n\nThe conversion for display may differ from the printed result. Components: cyan, "
    "magenta, yellow, key (ratios). CMYK colors are not supported when PDF/A output is enabled.")
RECORD(hsl, "hsl", "HSL",
       "Create an HSL color.\n\nComponents: hue (angle), saturation, lightness, alpha (ratios).")
RECORD(hsv, "hsv", "HSV",
       "Create an HSV color.\n\nComponents: hue (angle), saturation, value, alpha (ratios).")
#undef RECORD

const NativeFuncData* const kConstructors[] = {&luma_rec, &oklab_rec, &oklch_rec, &linear_rgb_rec,
                                               &rgb_rec,  &cmyk_rec,  &hsl_rec,   &hsv_rec};

const char* const kProcessExpected =
    "expected `rgb`, `luma`, `cmyk`, `oklab`, `oklch`, `color.linear-rgb`, `color.hsl`, or `color.hsv`";
// Used where a spot colorant is acceptable too; `kProcessExpected` is for the cast that takes
// process spaces only.
const char* const kSpaceExpected =
    "expected `rgb`, `luma`, `cmyk`, `oklab`, `oklch`, `color.linear-rgb`, `color.hsl`, `color.hsv`, or spot "
    "colorant";

// Only the built-in functions themselves: a function wrapping one names no space.
std::optional<ProcessColorSpace> space_of_function(const Value& v) {
  // `get_if` gives null for a value that is not a function. The other tests rule out functions
  // with arguments already applied, closures, plugin functions and elements before any record is
  // compared.
  const Func* f = v.get_if<Func>();
  if (f == nullptr || f->native() == nullptr || f->with() || f->closure() || f->plugin() ||
      f->element())
    return std::nullopt;
  // Relies on the eight spaces being numbered 0 to 7, so a new space needs this bound raised as
  // well as a case in `color_constructor`. Records are matched by address, which is why each
  // constructor has a single record.
  for (int i = 0; i < 8; ++i) {
    const auto s = static_cast<ProcessColorSpace>(i);
    if (f->native() == &color_constructor(s)) return s;
  }
  return std::nullopt;
}

// The accepted values are functions themselves, so adding that a function was found would explain
// nothing; for other values the type found is appended.
HintedString not_a_space(const char* expected, const Value& v) {
  if (v.kind() == K::Func) return HintedString(expected);
  return HintedString(
      SharedString(std::string(expected) + ", found " + std::string(type_name_of(v))));
}

}  // namespace

// The counterpart of `space_of_function`, which searches for the space whose record this returns.
// The two must agree for a space to survive the trip into a script value and back.
const NativeFuncData& color_constructor(ProcessColorSpace s) {
  switch (s) {
    case ProcessColorSpace::Oklab:
      return oklab_rec;
    case ProcessColorSpace::Oklch:
      return oklch_rec;
    case ProcessColorSpace::Srgb:
      return rgb_rec;
    case ProcessColorSpace::D65Gray:
      return luma_rec;
    case ProcessColorSpace::LinearRgb:
      return linear_rgb_rec;
    case ProcessColorSpace::Hsl:
      return hsl_rec;
    case ProcessColorSpace::Hsv:
      return hsv_rec;
    case ProcessColorSpace::Cmyk:
      return cmyk_rec;
  }
  return rgb_rec;
}

// The table has its own listing order. To get the constructor of a given space use
// `color_constructor`, not an index into this span.
std::span<const NativeFuncData* const> color_constructors() { return kConstructors; }

Value color_space_value(const ColorSpace& s) {
  // A colorant takes precedence, and the process space beside it is ignored. Without one, the
  // space is represented by its own constructor function, which `Cast<ColorSpace>::from`
  // recognises again.
  if (s.spot) return into_dyn(SpotColorantValue{s.spot});
  Func f;
  f.set_native(&color_constructor(s.process));
  return Value(std::move(f));
}

HintedStrResult<ProcessColorSpace> Cast<ProcessColorSpace>::from(const Value& v) {
  if (auto s = space_of_function(v)) return *s;
  return std::unexpected(not_a_space(kProcessExpected, v));
}

HintedStrResult<ColorSpace> Cast<ColorSpace>::from(const Value& v) {
  // With a colorant set, the sRGB space merely fills the field. In the process case the null
  // colorant is what tells readers to use the space.
  if (const auto* spot = dyn_cast<SpotColorantValue>(v))
    return ColorSpace{ProcessColorSpace::Srgb, spot->colorant};
  if (auto s = space_of_function(v)) return ColorSpace{*s, nullptr};
  return std::unexpected(not_a_space(kSpaceExpected, v));
}

}  // namespace morvane::library
