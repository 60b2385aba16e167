#pragma once
// The `calc` module and the number casts its functions share: `Num` (integer or float),
// `DecNum` (and decimal), `AngleLike` (and angle), and `ToAbs`, which takes the absolute
// value while casting.

#include <variant>

#include "morvane/library/foundations/cast.hpp"

namespace morvane::library {

struct Num {
  std::variant<std::int64_t, double> v;
  double as_float() const;
};
struct DecNum {
  std::variant<std::int64_t, double, Decimal> v;
};
struct AngleLike {
  std::variant<std::int64_t, double, Angle> v;
  double radians() const;
};
struct ToAbs {
  Value v;
};

template <>
struct Cast<Num> {
  static Value into(const Num& n);
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Int || v.kind() == Value::Kind::Float;
  }
  static HintedStrResult<Num> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<DecNum> {
  static Value into(const DecNum& n);
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Int || v.kind() == Value::Kind::Float ||
           v.kind() == Value::Kind::Decimal;
  }
  static HintedStrResult<DecNum> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<AngleLike> {
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Int || v.kind() == Value::Kind::Float ||
           v.kind() == Value::Kind::Angle;
  }
  static HintedStrResult<AngleLike> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<ToAbs> {
  static Value into(const ToAbs& a) { return a.v; }
  static bool castable(const Value& v);
  static HintedStrResult<ToAbs> from(const Value& v);
  static CastInfo info();
};

// "cannot apply this operation to a decimal and a float", with the hint to cast.
HintedString cant_apply_to_decimal_and_float();

namespace calc {
// The module bound as `calc`: 41 functions, then `inf`, `pi`, `tau` and `e`.
Module module();
}  // namespace calc

}  // namespace morvane::library
