// Decimals as text and as floats.

#include <cmath>
#include <cstring>

#include "decimal_ops.hpp"
#include "decimal_wide.hpp"

namespace morvane::library::decimal {
namespace {

constexpr U128 kMax = (static_cast<U128>(1) << 96) - 1;

U128 coefficient(const Decimal& d) {
  return (static_cast<U128>(d.hi) << 64) | (static_cast<U128>(d.mid) << 32) | d.lo;
}

// Keeps the sign even on a zero coefficient, so "-0" parses to a zero that digits writes with its
// minus again.
Decimal pack(bool negative, U128 c, int scale) {
  Decimal d;
  d.lo = static_cast<std::uint32_t>(c);
  d.mid = static_cast<std::uint32_t>(c >> 32);
  d.hi = static_cast<std::uint32_t>(c >> 64);
  d.scale = static_cast<std::uint8_t>(scale);
  d.negative = negative;
  return d;
}

}  // namespace

// Reads an optional sign, then digits with at most one point. ".5" and "5." both pass, a lone "."
// does not, and trailing zeros count toward the scale, so "1.50" keeps two places.
std::optional<Decimal> parse(std::string_view t) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }
  U128 c = 0;
  int scale = 0;
  bool point = false, any_digit = false;
  for (; i < t.size(); ++i) {
    const char ch = t[i];
    // Underscores are skipped once a digit has been seen: "1_000" passes, "_1" does not.
    if (ch == '_') {
      if (!any_digit) return std::nullopt;
      continue;
    }
    if (ch == '.') {
      if (point) return std::nullopt;
      point = true;
      continue;
    }
    if (ch < '0' || ch > '9') return std::nullopt;
    any_digit = true;
    // Too many fractional digits are refused rather than rounded, even when they are zeros.
    if (point && ++scale > kMaxScale) return std::nullopt;
    c = c * 10 + static_cast<U128>(ch - '0');
    // Checked after every digit, so c stays below 2^96 before the next step and c * 10 + 9 cannot
    // overflow 128 bits.
    if (c > kMax) return std::nullopt;
  }
  if (!any_digit) return std::nullopt;
  return pack(negative, c, scale);
}

std::string digits(const Decimal& d) {
  U128 m = coefficient(d);
  char buf[48];
  char* p = buf + sizeof buf;
  int n = 0;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
    ++n;
  } while (m != 0);
  std::string text(p, static_cast<std::size_t>(buf + sizeof buf - p));
  const std::size_t scale = d.scale;
  if (scale > 0) {
    // Pads so that one digit is left before the point: coefficient 5 at scale 2 becomes "005",
    // then "0.05".
    if (text.size() <= scale) text.insert(0, scale - text.size() + 1, '0');
    text.insert(text.size() - scale, ".");
  }
  return (d.negative ? "-" : "") + text;
}

std::string display(const Decimal& d) {
  if (!d.negative) return digits(d);
  return "\u2212" + digits(abs(d));
}

double to_float(const Decimal& d) {
  const U128 c = coefficient(d);
  double v;
  if (d.scale == 0) {
    v = static_cast<double>(c);
  } else {
    U128 p10 = 1;
    for (int i = 0; i < d.scale; ++i) p10 *= 10;
    const double q = static_cast<double>(c / p10);
    const double f = static_cast<double>(c % p10) / static_cast<double>(p10);
    if (f == 0) {
      v = q;
    } else {
      const double p = std::pow(10.0, d.scale);
      const double scaled = (q + f) * p;
      // Snaps the sum back to the nearest multiple of 10^-scale, removing error from adding q and
      // f. The constant is the largest double below 0.5; 0.5 itself could lift a value just under
      // a half to the next integer.
      v = std::trunc(scaled + std::copysign(0.49999999999999994, scaled)) / p;
    }
  }
  return d.negative ? -v : v;
}

std::optional<Decimal> from_float(double x) {
  // NaN, infinities and magnitudes from 2^96 up have no decimal form.
  if (!std::isfinite(x) || std::fabs(x) >= 0x1p96) return std::nullopt;
  const bool negative = std::signbit(x);
  if (x == 0) return pack(negative, 0, 0);
  int e2;
  const double frac = std::frexp(std::fabs(x), &e2);
  // |x| = m · 2^(e2 - 53) with a 53-bit integer m.
  const auto m = static_cast<std::uint64_t>(std::ldexp(frac, 53));
  int k = 53 - e2;  // binary places below the point
  // The value is a whole number here. Below 2^96 the shift is at most 43, so a 53-bit m still fits
  // the coefficient.
  if (k <= 0) return pack(negative, static_cast<U128>(m) << -k, 0);
  // The most fractional digits that still fit: round(m · 10^s / 2^k) at the largest s.
  for (int s = kMaxScale; s >= 0; --s) {
    Wide w = Wide::of(m);
    for (int i = 0; i < s; ++i) w.mul_small(10);
    // Half-even on the bits shifted out: `half` is the last one, `sticky` any below it.
    bool half = false, sticky = false;
    for (int i = 0; i < k; ++i) {
      // Further shifts would bring out only zero bits, so the last bit joins `sticky` and the loop
      // can stop.
      if (w.zero()) {
        sticky = sticky || half;
        half = false;
        break;
      }
      sticky = sticky || half;
      half = w.div_small(2) != 0;
    }
    if (half && (sticky || w.odd())) w.add(Wide::of(1));
    // narrow() must come first, because low() reads just the bottom 128 bits and would hide a
    // larger value.
    if (!w.narrow() || w.low() > kMax) continue;
    U128 c = w.low();
    int scale = s;
    while (scale > 0 && c % 10 == 0) {
      c /= 10;
      --scale;
    }
    return pack(negative && c != 0, c, scale);
  }
  return std::nullopt;
}

}  // namespace morvane::library::decimal
