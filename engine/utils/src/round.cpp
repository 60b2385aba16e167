/*
 * Rounds doubles and 64-bit integers to a number of decimal places, where a negative precision
 * rounds to tens, hundreds and so on. Halves go away from zero in both versions.
 */
#include "morvane/utils/round.hpp"

#include <cmath>

namespace morvane::utils {

double exp10_of(int k) {
  static constexpr double kPositive[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  static constexpr double kNegative[16] = {1e0,  1e-1, 1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                           1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15};
  if (k >= 0 && k < 16) return kPositive[k];
  if (k < 0 && k > -16) return kNegative[-k];
  return std::pow(10.0, k);
}

double round_with_precision(double x, std::int16_t p) {
  if (!std::isfinite(x)) return x;
  if (p < 0) {
    // Half of 10^309 already exceeds the largest double, so the result is a zero that keeps the
    // sign.
    if (p < -308) return std::copysign(0.0, x);
    const double s = exp10_of(-p);
    return std::round(x / s) * s;
  }
  // From 2^53 upwards a double has no fractional part left to round.
  if (p > 14 || std::fabs(x) >= 9007199254740992.0) return x;
  if (p == 0) return std::round(x);
  const double s = exp10_of(p);
  return std::round(x * s) / s;
}

std::optional<std::int64_t> round_int_with_precision(std::int64_t x, std::int16_t p) {
  if (p >= 0) return x;
  const int d = -static_cast<int>(p);
  std::int64_t c = 1;
  // c becomes 10^(d-1), which leaves the deciding digit last in q. For 150 and p = -2, c is 10, q
  // is 15 and r is 5, so q grows to 20 and the result is 200.
  for (int i = 0; i < d - 1; ++i) {
    if (__builtin_mul_overflow(c, std::int64_t{10}, &c)) return 0;
  }
  std::int64_t q = x / c;
  if (q == 0) return 0;
  const std::int64_t r = q % 10;
  const std::int64_t abs_r = r < 0 ? -r : r;
  if (abs_r <= 4) {
    q -= r;
  } else {
    const std::int64_t step = (q < 0 ? -1 : 1) * (10 - abs_r);
    if (__builtin_add_overflow(q, step, &q)) return std::nullopt;
  }
  std::int64_t out = 0;
  if (__builtin_mul_overflow(q, c, &out)) return std::nullopt;
  return out;
}

}  // namespace morvane::utils
