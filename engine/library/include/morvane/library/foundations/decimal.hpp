#pragma once
// Exact base-10 fixed point: a sign, a 96-bit coefficient and a scale of 0 to 28. Every
// result is formed exactly and only then rounded half-even by dropping fractional
// digits; an operation with no representable result gives no value and its caller words
// the error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "morvane/library/foundations/value.hpp"

namespace morvane::library::decimal {

inline constexpr int kMaxScale = 28;

Decimal from_int(std::int64_t v);
bool is_zero(const Decimal& d);
// Numerically equal to one, whatever the scale.
bool is_one(const Decimal& d);
// -1, 0 or 1 by numeric value, whatever the scales.
int compare(const Decimal& a, const Decimal& b);
// Equal representations, or equal numbers: 1.5 equals 1.50.
bool equal(const Decimal& a, const Decimal& b);
Decimal negate(Decimal d);
Decimal abs(Decimal d);

std::optional<Decimal> add(const Decimal& a, const Decimal& b);
std::optional<Decimal> sub(const Decimal& a, const Decimal& b);
std::optional<Decimal> mul(const Decimal& a, const Decimal& b);
// Carried to at most 28 fractional digits, trailing zeros of the extension removed.
std::optional<Decimal> div(const Decimal& a, const Decimal& b);
// Truncated remainder, with the dividend's sign.
std::optional<Decimal> rem(const Decimal& a, const Decimal& b);
std::optional<Decimal> div_euclid(const Decimal& a, const Decimal& b);
std::optional<Decimal> rem_euclid(const Decimal& a, const Decimal& b);
// To `digits` fractional digits (negative: to a multiple of a power of ten), half away
// from zero.
std::optional<Decimal> round(const Decimal& a, std::int32_t digits);
Decimal trunc(const Decimal& a);
Decimal floor(const Decimal& a);
Decimal ceil(const Decimal& a);
Decimal fract(const Decimal& a);
std::optional<Decimal> pow(const Decimal& base, std::int64_t exponent);

// Truncated toward zero; none outside the 64-bit range.
std::optional<std::int64_t> to_int(const Decimal& d);
double to_float(const Decimal& d);
// None for NaN, the infinities and magnitudes past 96 bits.
std::optional<Decimal> from_float(double x);

// The exact syntax only ("-1_000.50"); nothing is rounded. The caller replaces U+2212.
std::optional<Decimal> parse(std::string_view text);
// "-1.50": an ASCII hyphen-minus, the scale's digits kept.
std::string digits(const Decimal& d);
// As shown in a document: a negative value starts with U+2212.
std::string display(const Decimal& d);

}  // namespace morvane::library::decimal

namespace morvane::library {
class Engine;
namespace decimal {

// The source text of the float literal written at exactly `span`; none for another kind
// of node, a detached span or a source that cannot be read. The evaluator, which has the
// world's sources and their trees, installs it; until then no literal is recognised.
using FloatLiteralLookup = std::optional<std::string> (*)(Engine&, Span);
void set_float_literal_lookup(FloatLiteralLookup lookup);

}  // namespace decimal
}  // namespace morvane::library
