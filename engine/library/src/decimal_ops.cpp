/*
 * Does exact decimal arithmetic on a 96-bit integer coefficient, a count of fractional digits and
 * a sign. Operations unpack the three 32-bit words into one integer, compute on magnitudes, settle
 * the sign separately and pack the result again. Sums and products are formed without loss in a
 * 512-bit integer and only then rounded half-even into range, while division and remainder work
 * within 128 bits. An empty optional reports a result that cannot be given, such as one too large
 * or a zero divisor.
 */
#include "decimal_ops.hpp"

#include "decimal_wide.hpp"

namespace morvane::library::decimal {
namespace {

// The largest coefficient that lo, mid and hi can hold together: 79228162514264337593543950335.
constexpr U128 kMax = (static_cast<U128>(1) << 96) - 1;

U128 coefficient(const Decimal& d) {
  return (static_cast<U128>(d.hi) << 64) | (static_cast<U128>(d.mid) << 32) | d.lo;
}

U128 pow10(int n) {
  U128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// A zero coefficient never carries the sign: arithmetic gives plain zeros.
Decimal pack(bool negative, U128 c, int scale) {
  Decimal d;
  d.lo = static_cast<std::uint32_t>(c);
  d.mid = static_cast<std::uint32_t>(c >> 32);
  d.hi = static_cast<std::uint32_t>(c >> 64);
  d.scale = static_cast<std::uint8_t>(scale);
  d.negative = negative && c != 0;
  return d;
}

// Zero gives 0 whatever its sign flag says, so compare treats a negative zero and a plain one as
// equal.
int sign(const Decimal& d) { return is_zero(d) ? 0 : d.negative ? -1 : 1; }

// An exact magnitude at a scale, before it is brought within the limits.
struct Exact {
  Wide c;
  int scale = 0;
};

// Scales the coefficient up without rounding, so 1.5 at scale 3 becomes 1500. `scale` must not be
// below d.scale: a lower one leaves the coefficient at its own scale.
Wide aligned(const Decimal& d, int scale) {
  Wide w = Wide::of(coefficient(d));
  for (int s = d.scale; s < scale; ++s) w.mul_small(10);
  return w;
}

// Drops fractional digits, rounding half-even over every dropped digit, until the
// coefficient is within `limit` and the scale within `max_scale`; false when even
// scale 0 does not fit. A round-up can carry just past the limit (to 2^96 or 10^57);
// the digit dropped then is 6 or 0, never a tie, so one more pass rounds correctly.
bool reduce(Exact& x, const Wide& limit, int max_scale) {
  std::uint64_t last = 0;
  bool sticky = false;
  for (;;) {
    bool dropped = false;
    while ((cmp(x.c, limit) > 0 || x.scale > max_scale) && x.scale > 0) {
      // `last` holds the newest dropped digit and `sticky` whether anything nonzero lies below it.
      // Dropping 51 from 1251 first gives last = 1, then last = 5 with sticky set, which is more
      // than a tie and rounds 12 up to 13.
      sticky = sticky || last != 0;
      last = x.c.div_small(10);
      --x.scale;
      dropped = true;
    }
    if (!dropped) break;
    if (last > 5 || (last == 5 && (sticky || x.c.odd()))) x.c.add(Wide::of(1));
    sticky = sticky || last != 0;
    last = 0;
    if (cmp(x.c, limit) <= 0 || x.scale == 0) break;
  }
  return cmp(x.c, limit) <= 0;
}

std::optional<Decimal> finish(bool negative, Exact x) {
  if (!reduce(x, Wide::of(kMax), kMaxScale)) return std::nullopt;
  return pack(negative, x.c.low(), x.scale);
}

// Removes trailing fractional zeros without changing the value: 2.500 becomes 2.5. A zero ends at
// scale 0.
Decimal strip(Decimal d) {
  U128 c = coefficient(d);
  int s = d.scale;
  while (s > 0 && c % 10 == 0) {
    c /= 10;
    --s;
  }
  return pack(d.negative, c, s);
}

// Rounds to `keep` fractional digits, half away from zero.
Decimal round_away(const Decimal& a, int keep) {
  if (keep >= a.scale) return a;
  const U128 p = pow10(a.scale - keep);
  const U128 c = coefficient(a);
  U128 q = c / p;
  // Only the magnitude is rounded, so halves move away from zero for both signs: 2.5 gives 3 and
  // -2.5 gives -3.
  if ((c % p) * 2 >= p) ++q;
  return pack(a.negative, q, keep);
}

// The wider intermediate of long powers: 57 digits at up to 60 fractional places.
struct WidePow {
  Exact x;
  static const Wide& limit() {
    static const Wide l = [] {
      Wide w = Wide::of(1);
      for (int i = 0; i < 57; ++i) w.mul_small(10);
      w.sub(Wide::of(1));
      return w;
    }();
    return l;
  }
  bool times(const WidePow& o) {
    // The product is complete before it is assigned, so an object may be multiplied by itself, as
    // pow does. Both factors stay within 57 digits, which keeps the product well inside 512 bits.
    x.c = mul(x.c, o.x.c);
    x.scale += o.x.scale;
    return reduce(x, limit(), 60);
  }
};

}  // namespace

Decimal from_int(std::int64_t v) {
  const bool neg = v < 0;
  // Negating INT64_MIN directly would overflow. Adding 1 first gives 2^63 - 1 after negation, and
  // the last 1 is added back in 128 bits.
  const U128 m = neg ? static_cast<U128>(-(v + 1)) + 1 : static_cast<U128>(v);
  return pack(neg, m, 0);
}

bool is_zero(const Decimal& d) { return d.lo == 0 && d.mid == 0 && d.hi == 0; }

// Sees through trailing zeros: 1.00 has coefficient 100 and scale 2, and 10^2 is 100.
bool is_one(const Decimal& d) { return !d.negative && coefficient(d) == pow10(d.scale); }

int compare(const Decimal& a, const Decimal& b) {
  const int sa = sign(a), sb = sign(b);
  if (sa != sb) return sa < sb ? -1 : 1;
  if (sa == 0) return 0;
  const int s = std::max<int>(a.scale, b.scale);
  const int m = cmp(aligned(a, s), aligned(b, s));
  // Magnitudes were compared, so the order flips for two negatives: 3 is above 2, but -3 is below
  // -2.
  return sa < 0 ? -m : m;
}

// Identical fields settle it quickly; otherwise values are compared, so 1.5 equals 1.50 although
// their fields differ.
bool equal(const Decimal& a, const Decimal& b) {
  if (a.lo == b.lo && a.mid == b.mid && a.hi == b.hi && a.scale == b.scale &&
      a.negative == b.negative)
    return true;
  return compare(a, b) == 0;
}

// A zero stays unsigned, so negating never writes "-0".
Decimal negate(Decimal d) {
  if (!is_zero(d)) d.negative = !d.negative;
  return d;
}

Decimal abs(Decimal d) {
  d.negative = false;
  return d;
}

std::optional<Decimal> add(const Decimal& a, const Decimal& b) {
  // The result keeps the larger scale, trailing zeros included: 1.5 + 1.50 gives 3.00.
  const int s = std::max<int>(a.scale, b.scale);
  Wide x = aligned(a, s), y = aligned(b, s);
  bool negative = a.negative;
  if (a.negative == b.negative) {
    x.add(y);
  } else if (cmp(x, y) >= 0) {
    // With opposite signs the smaller magnitude is taken from the larger, as Wide::sub requires,
    // and the larger one lends its sign.
    x.sub(y);
  } else {
    y.sub(x);
    x = y;
    negative = b.negative;
  }
  return finish(negative, Exact{x, s});
}

std::optional<Decimal> sub(const Decimal& a, const Decimal& b) { return add(a, negate(b)); }

std::optional<Decimal> mul(const Decimal& a, const Decimal& b) {
  return finish(a.negative != b.negative,
                Exact{mul(Wide::of(coefficient(a)), Wide::of(coefficient(b))), a.scale + b.scale});
}

std::optional<Decimal> div(const Decimal& a, const Decimal& b) {
  if (is_zero(b)) return std::nullopt;
  if (is_zero(a)) return Decimal{};
  const bool negative = a.negative != b.negative;
  const U128 divisor = coefficient(b);
  U128 q = coefficient(a) / divisor, r = coefficient(a) % divisor;
  // Subtracting the scales can give a negative one, which the loop must bring up to 0. For 1 /
  // 0.04 it starts at -2 with q = 0 and r = 1; two steps append the digits 2 and 5, ending at 25
  // with scale 0.
  int scale = a.scale - b.scale;
  // An exact quotient returns unstripped, so 6.00 / 2 stays 3.00; results of the long division
  // lose their trailing zeros.
  if (scale >= 0 && r == 0) return pack(negative, q, scale);
  // Long division, one digit at a time, while the digit fits; r < divisor < 2^96 keeps
  // r * 10 and r * 2 inside 128 bits.
  while (scale < 0 || (r != 0 && scale < kMaxScale)) {
    const U128 r10 = r * 10;
    const U128 digit = r10 / divisor;
    // Tests the bound before multiplying, so q never passes kMax here. Stopping early at scale 0
    // or above only costs precision, but below 0 the quotient is too large to represent.
    if (q > (kMax - digit) / 10) break;
    q = q * 10 + digit;
    r = r10 % divisor;
    ++scale;
  }
  if (scale < 0) return std::nullopt;
  // Rounds half-even on the remainder: over half the divisor goes up, exactly half goes up only
  // when q is odd.
  if (r != 0 && (r * 2 > divisor || (r * 2 == divisor && (q & 1) != 0))) ++q;
  if (q > kMax) {
    // q is 2^96, whose last digit 6 rounds up.
    if (scale == 0) return std::nullopt;
    q = q / 10 + 1;
    --scale;
  }
  return strip(pack(negative, q, scale));
}

std::optional<Decimal> rem(const Decimal& a, const Decimal& b) {
  if (is_zero(b)) return std::nullopt;
  // A dividend smaller in magnitude than the divisor is its own remainder and returns as it is,
  // with no alignment that could overflow.
  if (is_zero(a) || compare(abs(a), abs(b)) < 0) return a;
  const int s = std::max<int>(a.scale, b.scale);
  U128 x = coefficient(a), y = coefficient(b);
  for (int i = a.scale; i < s; ++i) {
    if (x > kMax / 10) return std::nullopt;
    x *= 10;
  }
  for (int i = b.scale; i < s; ++i) {
    if (y > kMax / 10) return std::nullopt;
    y *= 10;
  }
  // The remainder takes the dividend's sign: -7 by 2 gives -1, which rem_euclid turns into 1.
  return pack(a.negative, x % y, s);
}

std::optional<Decimal> div_euclid(const Decimal& a, const Decimal& b) {
  auto q = div(a, b);
  if (!q) return std::nullopt;
  Decimal t = trunc(*q);
  const auto r = rem(a, b);
  // A negative remainder means truncation went the wrong way for a Euclidean quotient. For -7 / 2,
  // trunc gives -3 and the step down gives -4, since 2 * -4 + 1 = -7; for -7 / -2 the step goes up
  // from 3 to 4.
  if (r && sign(*r) < 0) {
    auto moved = sign(b) > 0 ? sub(t, from_int(1)) : add(t, from_int(1));
    if (!moved) return std::nullopt;
    t = *moved;
  }
  return t;
}

std::optional<Decimal> rem_euclid(const Decimal& a, const Decimal& b) {
  const auto r = rem(a, b);
  if (!r) return std::nullopt;
  if (sign(*r) < 0) return add(*r, abs(b));
  return r;
}

std::optional<Decimal> round(const Decimal& a, std::int32_t digits) {
  if (digits >= 0) return round_away(a, digits);
  const std::int64_t n = -static_cast<std::int64_t>(digits);
  if (a.scale + n > kMaxScale) {
    Decimal zero;
    zero.negative = a.negative;
    return zero;
  }
  // Raising the scale divides by 10^n, so rounding to whole numbers rounds to that power of ten.
  // For 1234.5 and digits = -2, 12.345 becomes 12 and multiplying by 100 gives 1200.
  Decimal shifted = a;
  shifted.scale = static_cast<std::uint8_t>(a.scale + n);
  return mul(round_away(shifted, 0), pack(false, pow10(static_cast<int>(n)), 0));
}

Decimal trunc(const Decimal& a) { return pack(a.negative, coefficient(a) / pow10(a.scale), 0); }

Decimal floor(const Decimal& a) {
  const U128 p = pow10(a.scale);
  const U128 c = coefficient(a);
  // Dropping the fraction moves a negative value up, so its magnitude grows by one if a fraction
  // was lost: -1.2 gives -2. ceil mirrors this for positive values.
  return pack(a.negative, c / p + (a.negative && c % p != 0 ? 1 : 0), 0);
}

Decimal ceil(const Decimal& a) {
  const U128 p = pow10(a.scale);
  const U128 c = coefficient(a);
  return pack(a.negative, c / p + (!a.negative && c % p != 0 ? 1 : 0), 0);
}

Decimal fract(const Decimal& a) {
  return pack(a.negative, coefficient(a) % pow10(a.scale), a.scale);
}

std::optional<Decimal> pow(const Decimal& base, std::int64_t exponent) {
  // Tested before the zero base, so 0 to the power 0 is 1.
  if (exponent == 0) return from_int(1);
  if (is_zero(base)) {
    if (exponent < 0) return std::nullopt;
    return Decimal{};
  }
  if (is_one(base)) return from_int(1);
  const std::uint64_t n = exponent < 0 ? static_cast<std::uint64_t>(-(exponent + 1)) + 1
                                       : static_cast<std::uint64_t>(exponent);
  std::optional<Decimal> power;
  if (n == 1) {
    power = base;
  } else if (n == 2) {
    power = mul(base, base);
  } else if (n < 1024) {
    Decimal product = from_int(1), square = base;
    // Square-and-multiply from the lowest bit. Squaring comes at the start of every round but the
    // first, so there is no square beyond the highest bit that could overflow needlessly. For n =
    // 5 the product takes base, skips base^2 and takes base^4.
    for (std::uint64_t bits = n, first = 1; bits != 0; bits >>= 1, first = 0) {
      if (first == 0) {
        auto sq = mul(square, square);
        if (!sq) return std::nullopt;
        square = *sq;
      }
      if ((bits & 1) != 0) {
        auto p = mul(product, square);
        if (!p) return std::nullopt;
        product = *p;
      }
    }
    power = strip(product);
  } else {
    // Each squaring passes its rounding error on, so long powers carry more digits and are cut to
    // 96 bits once at the end. Only magnitudes are multiplied; an odd exponent restores the sign
    // of a negative base.
    WidePow product{Exact{Wide::of(1), 0}}, square{Exact{Wide::of(coefficient(base)), base.scale}};
    for (std::uint64_t bits = n, first = 1; bits != 0; bits >>= 1, first = 0) {
      if (first == 0 && !square.times(square)) return std::nullopt;
      if ((bits & 1) != 0 && !product.times(square)) return std::nullopt;
    }
    auto p = finish(base.negative && (n & 1) != 0, product.x);
    if (!p) return std::nullopt;
    power = strip(*p);
  }
  if (!power) return std::nullopt;
  if (exponent > 0) return power;
  // A negative exponent inverts the finished power. If that power has rounded to zero, div returns
  // nothing.
  return div(from_int(1), *power);
}

// Truncates toward zero, so -2.9 gives -2, and returns nothing outside the 64-bit range.
std::optional<std::int64_t> to_int(const Decimal& d) {
  const U128 m = coefficient(d) / pow10(d.scale);
  constexpr U128 kLimit = static_cast<U128>(1) << 63;
  if (d.negative) {
    if (m > kLimit) return std::nullopt;
    // 2^63 has no positive int64_t to negate, so the lowest value is returned directly.
    return m == kLimit ? INT64_MIN : -static_cast<std::int64_t>(m);
  }
  if (m >= kLimit) return std::nullopt;
  return static_cast<std::int64_t>(m);
}

}  // namespace morvane::library::decimal
