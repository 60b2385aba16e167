/*
 * Converts dynamic values into the narrower argument types that calc functions take, and turns the
 * two numeric ones back into values. Each conversion tests the held kind and keeps it, so an
 * integer stays an integer, and other kinds give an error built from the matching info. The cast
 * to ToAbs also computes: it stores the absolute value already taken, and so can fail on a kind it
 * accepts.
 */
#include <cmath>

#include "decimal_ops.hpp"
#include "morvane/library/foundations/calc.hpp"

namespace morvane::library {
namespace {
using K = Value::Kind;
}

double Num::as_float() const {
  // Integers beyond 2^53 in magnitude may be rounded here.
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  return std::get<double>(v);
}

// A plain number counts as radians already, so the integer 2 gives 2.0.
double AngleLike::radians() const {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* f = std::get_if<double>(&v)) return *f;
  return std::get<Angle>(v).rad;
}

Value Cast<Num>::into(const Num& n) {
  // The lambda is instantiated for each alternative, so the Value keeps the type that was held.
  return std::visit([](auto x) { return Value(x); }, n.v);
}
CastInfo Cast<Num>::info() { return CastInfo::of(K::Int) + CastInfo::of(K::Float); }
HintedStrResult<Num> Cast<Num>::from(const Value& v) {
  if (const auto* i = v.get_if<std::int64_t>()) return Num{*i};
  if (const auto* f = v.get_if<double>()) return Num{*f};
  return std::unexpected(info().error(v));
}

Value Cast<DecNum>::into(const DecNum& n) {
  return std::visit([](auto x) { return Value(x); }, n.v);
}
CastInfo Cast<DecNum>::info() {
  return CastInfo::of(K::Int) + CastInfo::of(K::Float) + CastInfo::of(K::Decimal);
}
HintedStrResult<DecNum> Cast<DecNum>::from(const Value& v) {
  if (const auto* i = v.get_if<std::int64_t>()) return DecNum{*i};
  if (const auto* f = v.get_if<double>()) return DecNum{*f};
  if (const auto* d = v.get_if<Decimal>()) return DecNum{*d};
  return std::unexpected(info().error(v));
}

CastInfo Cast<AngleLike>::info() {
  return CastInfo::of(K::Int) + CastInfo::of(K::Float) + CastInfo::of(K::Angle);
}
HintedStrResult<AngleLike> Cast<AngleLike>::from(const Value& v) {
  if (const auto* i = v.get_if<std::int64_t>()) return AngleLike{*i};
  if (const auto* f = v.get_if<double>()) return AngleLike{*f};
  if (const auto* a = v.get_if<Angle>()) return AngleLike{*a};
  return std::unexpected(info().error(v));
}

// Judges by kind alone: `from` can still refuse a value that passes here, such as INT64_MIN. The
// kinds must match those in info and in `from`.
bool Cast<ToAbs>::castable(const Value& v) {
  switch (v.kind()) {
    case K::Int:
    case K::Float:
    case K::Length:
    case K::Angle:
    case K::Ratio:
    case K::Fraction:
    case K::Decimal:
      return true;
    default:
      return false;
  }
}
CastInfo Cast<ToAbs>::info() {
  return CastInfo::of(K::Int) + CastInfo::of(K::Float) + CastInfo::of(K::Length) +
         CastInfo::of(K::Angle) + CastInfo::of(K::Ratio) + CastInfo::of(K::Fraction) +
         CastInfo::of(K::Decimal);
}
HintedStrResult<ToAbs> Cast<ToAbs>::from(const Value& v) {
  switch (v.kind()) {
    case K::Int: {
      const std::int64_t i = *v.get_if<std::int64_t>();
      // Negating INT64_MIN would overflow, as its magnitude is one more than the largest int64.
      if (i == INT64_MIN) return std::unexpected(HintedString("the result is too large"));
      return ToAbs{Value(i < 0 ? -i : i)};
    }
    case K::Float:
      return ToAbs{Value(std::fabs(*v.get_if<double>()))};
    case K::Length: {
      const Length l = *v.get_if<Length>();
      // With both parts set, the sign of the sum depends on the font size. One part must be zero:
      // -2 abs with 0 em gives 2 abs.
      if (l.abs != 0 && l.em != 0)
        return std::unexpected(HintedString("cannot take absolute value of this length"));
      return ToAbs{Value(Length{std::fabs(l.abs), std::fabs(l.em)})};
    }
    case K::Angle:
      return ToAbs{Value(Angle{std::fabs(v.get_if<Angle>()->rad)})};
    case K::Ratio:
      return ToAbs{Value(Ratio{std::fabs(v.get_if<Ratio>()->v)})};
    case K::Fraction:
      return ToAbs{Value(Fr{std::fabs(v.get_if<Fr>()->v)})};
    case K::Decimal:
      return ToAbs{Value(decimal::abs(*v.get_if<Decimal>()))};
    default:
      return std::unexpected(info().error(v));
  }
}

// Returned where a decimal meets a float, so that neither is converted silently.
HintedString cant_apply_to_decimal_and_float() {
  return HintedString("cannot apply this operation to a decimal and a float")
      .with_hint(SharedString(
          "if loss of precision is acceptable, explicitly cast the decimal to a float with "
          "`float(value)`"));
}

}  // namespace morvane::library
