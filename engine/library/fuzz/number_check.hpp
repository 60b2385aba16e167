/*
 * Reads one input twice: as text in a base taken from the first byte, and as raw binary operands.
 * check_numbers splits the bytes and hands them to check_texts, which round-trips parsed values
 * through their formatters, and to check_decimals, which tests arithmetic laws on two decimals and
 * an integer. The operands overlap the text bytes, so a single input drives both halves.
 */
#pragma once
// Random bytes through the three number parsers and the decimal operations; false when
// an invariant breaks. Shared by the fuzz target and the corpus replay test.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "morvane/library/foundations/decimal.hpp"
#include "morvane/library/foundations/float.hpp"
#include "morvane/library/foundations/int.hpp"
#include "morvane/library/foundations/repr.hpp"

namespace morvane::library::fuzz {

// A decimal from 14 bytes: 12 of coefficient, the scale, the sign.
inline Decimal decimal_from(const std::uint8_t* p) {
  Decimal d;
  std::memcpy(&d.lo, p, 4);
  std::memcpy(&d.mid, p + 4, 4);
  std::memcpy(&d.hi, p + 8, 4);
  // The remainder keeps the scale within 0 to 28, so a byte of 30 becomes 1; the 96 coefficient
  // bits stay unrestricted.
  d.scale = static_cast<std::uint8_t>(p[12] % 29);
  d.negative = (p[13] & 1) != 0;
  return d;
}

// Two refusals count as the same, a refusal and a value do not; neither side is dereferenced until
// both are known to be present.
inline bool same(const std::optional<Decimal>& a, const std::optional<Decimal>& b) {
  if (!a || !b) return !a && !b;
  return decimal::equal(*a, *b);
}

inline bool check_texts(std::string_view text, int base) {
  // Whatever the text, parsing ends with a value or a message.
  if (auto i = parse_int(text, base); i) {
    auto back = parse_int(format_int_with_base(*i, base), base);
    if (!back || *back != *i) return false;
  } else if (i.error().message().view().empty()) {
    return false;
  }
  if (auto f = parse_float(text); f) {
    if (std::isfinite(*f)) {
      auto back = parse_float(format_float(*f, std::nullopt, false, ""));
      // Comparing bits tells -0.0 from 0.0, which == would treat as equal.
      if (!back || std::bit_cast<std::uint64_t>(*back) != std::bit_cast<std::uint64_t>(*f))
        return false;
    }
  } else if (f.error().view() != "invalid float: " + std::string(text)) {
    return false;
  }
  if (auto d = decimal::parse(text)) {
    if (d->scale > decimal::kMaxScale) return false;
    auto back = decimal::parse(decimal::digits(*d));
    // The scale is compared on its own, so a value of scale 2 may not come back with scale 1.
    if (!back || !decimal::equal(*back, *d) || back->scale != d->scale) return false;
  }
  return true;
}

inline bool check_decimals(const Decimal& a, const Decimal& b, std::int64_t n) {
  const auto sum = decimal::add(a, b);
  if (!same(sum, decimal::add(b, a))) return false;
  if (!same(decimal::mul(a, b), decimal::mul(b, a))) return false;
  if (auto diff = decimal::sub(a, a); !diff || !decimal::is_zero(*diff)) return false;
  // An empty result is a refusal and passes. One power gets an exponent cut to -4095 to 4095, the
  // other gets n whole.
  for (const auto& r : {sum, decimal::sub(a, b), decimal::mul(a, b), decimal::div(a, b),
                        decimal::rem(a, b), decimal::div_euclid(a, b), decimal::rem_euclid(a, b),
                        decimal::round(a, static_cast<std::int32_t>(n)), decimal::pow(a, n % 4096),
                        decimal::pow(b, n)}) {
    if (r && r->scale > decimal::kMaxScale) return false;
  }
  if (auto r = decimal::rem(a, b); r && decimal::compare(decimal::abs(*r), decimal::abs(b)) >= 0)
    return false;
  // A zero that carries the sign flag is accepted; other negative remainders fail.
  if (auto r = decimal::rem_euclid(a, b); r && (r->negative && !decimal::is_zero(*r))) return false;
  if (decimal::is_zero(b) && decimal::div(a, b)) return false;
  // Integral parts never exceed the value's magnitude.
  if (decimal::compare(decimal::abs(decimal::trunc(a)), decimal::abs(a)) > 0) return false;
  // For -1.5 the floor -2 lies below and the ceiling -1 above.
  if (decimal::compare(decimal::floor(a), a) > 0 || decimal::compare(decimal::ceil(a), a) < 0)
    return false;
  const double f = decimal::to_float(a);
  if (!std::isfinite(f)) return false;
  (void)decimal::from_float(f);
  (void)decimal::to_int(a);
  return true;
}

inline bool check_numbers(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return true;
  // Gives bases 2 to 36; a byte of 255 leaves 10 and so selects base 12.
  const int base = 2 + data[0] % 35;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!check_texts(text, base)) return false;
  // 37 is the base byte, two decimals of 14 bytes at offsets 1 and 15, and eight bytes at 29.
  if (size >= 37) {
    std::int64_t n;
    std::memcpy(&n, data + 29, 8);
    if (!check_decimals(decimal_from(data + 1), decimal_from(data + 15), n)) return false;
  }
  if (size >= 9) {
    double x;
    std::memcpy(&x, data + 1, 8);
    (void)decimal::from_float(x);
  }
  return true;
}

}  // namespace morvane::library::fuzz
