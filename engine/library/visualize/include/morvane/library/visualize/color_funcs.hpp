#pragma once
// Colours as scripts see them: the eight constructors (which are also the values that
// name colour spaces), the colour methods, spot colorants, and the casts between these
// and script values.

#include <memory>
#include <span>
#include <string>

#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/visualize/mix.hpp"

namespace morvane::library {

template <>
struct Cast<Color> : CastVariant<Color, Value::Kind::Color> {};

// Component arguments of the constructors, each a ratio 0..1 (or a chroma, unbounded).
// An integer component is a byte: 255 is 100 %.
struct Component {
  Ratio v;
};
struct RatioComponent {
  Ratio v;
};
// Ratios are relative to 0.4, the largest chroma the sRGB gamut needs.
struct ChromaComponent {
  float v = 0;
};

template <>
struct Cast<Component> {
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Int || v.kind() == Value::Kind::Ratio;
  }
  static HintedStrResult<Component> from(const Value& v);
  static CastInfo info() {
    return CastInfo::of(Value::Kind::Int) + CastInfo::of(Value::Kind::Ratio);
  }
};
template <>
struct Cast<RatioComponent> {
  static bool castable(const Value& v) { return v.kind() == Value::Kind::Ratio; }
  static HintedStrResult<RatioComponent> from(const Value& v);
  static CastInfo info() { return CastInfo::of(Value::Kind::Ratio); }
};
template <>
struct Cast<ChromaComponent> {
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Int || v.kind() == Value::Kind::Float ||
           v.kind() == Value::Kind::Ratio;
  }
  static HintedStrResult<ChromaComponent> from(const Value& v);
  static CastInfo info() {
    return CastInfo::of(Value::Kind::Float) + CastInfo::of(Value::Kind::Ratio);
  }
};

// A spot colorant as a script value (type "spot"); the colours it tints share it.
struct SpotColorantValue {
  std::shared_ptr<const SpotColorant> colorant;

  void debug(std::string& out) const;
  std::string repr() const;
  void hash(DynHasher& h) const;
  static const TypeRecord& type_record();
  friend bool operator==(const SpotColorantValue& a, const SpotColorantValue& b);
};

template <>
struct Cast<SpotColorantValue> {
  static Value into(const SpotColorantValue& v) { return into_dyn(v); }
  static bool castable(const Value& v) { return dyn_cast<SpotColorantValue>(v) != nullptr; }
  static HintedStrResult<SpotColorantValue> from(const Value& v) {
    if (const auto* s = dyn_cast<SpotColorantValue>(v)) return *s;
    return std::unexpected(info().error(v));
  }
  static CastInfo info() { return CastInfo::of_type(Type{&SpotColorantValue::type_record()}); }
};

// A colour's tint of `colorant`: "spot color tint must be positive" below 0 %, "spot
// color tint must not exceed 100%" above 100 %.
HintedStrResult<Color> spot_tint(std::shared_ptr<const SpotColorant> colorant, Ratio tint);

// The constructor of each process space; the functions themselves name the spaces.
const NativeFuncData& color_constructor(ProcessColorSpace s);
// The constructor function of a process space, or the colorant of a spot space.
Value color_space_value(const ColorSpace& s);

template <>
struct Cast<ProcessColorSpace> {
  static Value into(ProcessColorSpace s) { return color_space_value(ColorSpace{s, nullptr}); }
  static bool castable(const Value&) { return true; }
  static HintedStrResult<ProcessColorSpace> from(const Value& v);
  static CastInfo info() { return CastInfo::any(); }
};
template <>
struct Cast<ColorSpace> {
  static Value into(const ColorSpace& s) { return color_space_value(s); }
  static bool castable(const Value&) { return true; }
  static HintedStrResult<ColorSpace> from(const Value& v);
  static CastInfo info() { return Cast<SpotColorantValue>::info() + CastInfo::any(); }
};

// The weight of one colour of a mix: a float, or a ratio (50 % is 0.5).
struct Weight {
  double v = 1;
};
template <>
struct Cast<Weight> {
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Int || v.kind() == Value::Kind::Float ||
           v.kind() == Value::Kind::Ratio;
  }
  static HintedStrResult<Weight> from(const Value& v);
  static CastInfo info() {
    return CastInfo::of(Value::Kind::Float) + CastInfo::of(Value::Kind::Ratio);
  }
};
// A colour, or a pair (colour, weight).
template <>
struct Cast<WeightedColor> {
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Color || v.kind() == Value::Kind::Array;
  }
  static HintedStrResult<WeightedColor> from(const Value& v);
  static CastInfo info() {
    return CastInfo::of(Value::Kind::Color) + CastInfo::of(Value::Kind::Array);
  }
};

// The colour operations the methods run, usable without a script call.
Color color_lighten(const Color& c, double factor);
Color color_darken(const Color& c, double factor);
std::expected<Color, HintedString> color_negate(const Color& c, const Smart<ColorSpace>& space);
SourceResult<Color> color_rotate(const Color& c, Span span, ProcessColorSpace space, Angle angle);

// Records in the order the colour type's scope binds them.
std::span<const NativeFuncData* const> color_constructors();
std::span<const NativeFuncData* const> color_methods();

}  // namespace morvane::library
