#include "decimal_ops.hpp"

namespace morvane::library::decimal {
namespace {

__extension__ typedef __int128 I128;
__extension__ typedef unsigned __int128 U128;

constexpr U128 kMaxCoefficient = (static_cast<U128>(1) << 96) - 1;
constexpr int kMaxScale = 28;

U128 coefficient(const Decimal& d) {
  return (static_cast<U128>(d.hi) << 64) | (static_cast<U128>(d.mid) << 32) | d.lo;
}

// Signed coefficient and scale; the coefficient always fits in 97 bits.
struct Num {
  I128 c;
  int scale;
};
Num num(const Decimal& d) {
  const auto c = static_cast<I128>(coefficient(d));
  return {d.negative ? -c : c, d.scale};
}

// Rounds half away from zero while the coefficient or the scale is too large.
std::optional<Decimal> make(I128 c, int scale) {
  const bool neg = c < 0;
  U128 m = neg ? static_cast<U128>(-c) : static_cast<U128>(c);
  while ((m > kMaxCoefficient || scale > kMaxScale) && scale > 0) {
    const U128 rem = m % 10;
    m /= 10;
    if (rem >= 5) ++m;
    --scale;
  }
  if (m > kMaxCoefficient || scale < 0) return std::nullopt;
  Decimal d;
  d.lo = static_cast<std::uint32_t>(m);
  d.mid = static_cast<std::uint32_t>(m >> 32);
  d.hi = static_cast<std::uint32_t>(m >> 64);
  d.scale = static_cast<std::uint8_t>(scale);
  d.negative = neg && m != 0;
  return d;
}

// Brings both to the larger scale; fails when a coefficient would not fit in 127 bits.
bool align(Num& a, Num& b) {
  while (a.scale < b.scale) {
    if (__builtin_mul_overflow(a.c, static_cast<I128>(10), &a.c)) return false;
    ++a.scale;
  }
  while (b.scale < a.scale) {
    if (__builtin_mul_overflow(b.c, static_cast<I128>(10), &b.c)) return false;
    ++b.scale;
  }
  return true;
}

}  // namespace

Decimal from_int(std::int64_t v) {
  return *make(static_cast<I128>(v), 0);
}

bool is_zero(const Decimal& d) { return d.lo == 0 && d.mid == 0 && d.hi == 0; }

int compare(const Decimal& a, const Decimal& b) {
  Num x = num(a), y = num(b);
  if (!align(x, y)) {
    // Only a coefficient near 2^96 at a scale far below the other's overflows: the one
    // with the smaller scale is then the larger in magnitude.
    const bool x_big = x.scale < y.scale;
    const I128 big = x_big ? x.c : y.c;
    const int sign = big < 0 ? -1 : 1;
    return x_big ? sign : -sign;
  }
  return x.c < y.c ? -1 : x.c > y.c ? 1 : 0;
}

Decimal negate(Decimal d) {
  if (!is_zero(d)) d.negative = !d.negative;
  return d;
}

std::optional<Decimal> add(const Decimal& a, const Decimal& b) {
  Num x = num(a), y = num(b);
  if (!align(x, y)) return std::nullopt;
  I128 sum;
  if (__builtin_add_overflow(x.c, y.c, &sum)) return std::nullopt;
  return make(sum, x.scale);
}

std::optional<Decimal> sub(const Decimal& a, const Decimal& b) { return add(a, negate(b)); }

std::optional<Decimal> mul(const Decimal& a, const Decimal& b) {
  Num x = num(a), y = num(b);
  int scale = x.scale + y.scale;
  // Drop digits of the factors until the product fits.
  I128 p;
  while (__builtin_mul_overflow(x.c, y.c, &p)) {
    Num& big = (x.c < 0 ? -x.c : x.c) > (y.c < 0 ? -y.c : y.c) ? x : y;
    if (big.scale == 0 || scale == 0) return std::nullopt;
    big.c /= 10;
    --big.scale;
    --scale;
  }
  return make(p, scale);
}

std::optional<Decimal> div(const Decimal& a, const Decimal& b) {
  if (is_zero(b)) return std::nullopt;
  Num x = num(a), y = num(b);
  // Scale the dividend up as far as it fits, for as many quotient digits as possible.
  int scale = x.scale - y.scale;
  while (scale < kMaxScale) {
    I128 next;
    if (__builtin_mul_overflow(x.c, static_cast<I128>(10), &next)) break;
    x.c = next;
    ++scale;
  }
  I128 q = x.c / y.c;
  const I128 r = x.c % y.c;
  if (r != 0 && (r < 0 ? -r : r) * 2 >= (y.c < 0 ? -y.c : y.c)) q += ((x.c < 0) != (y.c < 0)) ? -1 : 1;
  while (scale < 0) {
    if (__builtin_mul_overflow(q, static_cast<I128>(10), &q)) return std::nullopt;
    ++scale;
  }
  auto d = make(q, scale);
  if (!d) return d;
  // Trailing zeros the scaling added are not digits of the quotient.
  while (d->scale > 0 && coefficient(*d) % 10 == 0 && d->scale > std::max(a.scale, b.scale)) {
    const U128 m = coefficient(*d) / 10;
    d->lo = static_cast<std::uint32_t>(m);
    d->mid = static_cast<std::uint32_t>(m >> 32);
    d->hi = static_cast<std::uint32_t>(m >> 64);
    --d->scale;
  }
  return d;
}

}  // namespace morvane::library::decimal
