#pragma once
// Floats: the constructor's conversions and text syntax, the sign, and the binary32 and
// binary64 patterns as bytes.

#include <string_view>

#include "morvane/library/foundations/int.hpp"

namespace morvane::library {

HintedStrResult<double> to_float_cast(const Value& v);
CastInfo to_float_info();

// Signed decimal numbers with an optional exponent, "inf", "infinity" and "nan" in any
// case; U+2212 counts as "-". "invalid float: " and the text as given otherwise.
StrResult<double> parse_float(std::string_view text);

// 1.0 or -1.0 by the sign bit; NaN for NaN.
double float_signum(double v);
StrResult<Bytes> float_to_bytes(double v, Endianness endian, std::uint32_t size);
StrResult<double> float_from_bytes(std::string_view bytes, Endianness endian);

// A float above zero, for parameters that need one; an integer is taken as its double.
struct PositiveF64 {
  double v;
  friend bool operator==(PositiveF64, PositiveF64) = default;
};
template <>
struct Cast<PositiveF64> {
  static Value into(PositiveF64 v) { return Value(v.v); }
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Int || v.kind() == Value::Kind::Float;
  }
  static HintedStrResult<PositiveF64> from(const Value& v);
  static CastInfo info() { return CastInfo::of(Value::Kind::Float); }
};

}  // namespace morvane::library
