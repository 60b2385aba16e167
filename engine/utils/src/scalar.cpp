#include "morvane/utils/scalar.hpp"

#include <cstdio>
#include <cstdlib>

namespace morvane::utils {

Scalar Scalar::powi(std::int32_t n) const {
  // Exponentiation by squaring; the sign of the exponent is applied at the end.
  double x = v_;
  std::int64_t e = n;
  double r = (e % 2 != 0) ? x : 1.0;
  while (e < -1 || e > 1) {
    e /= 2;
    x *= x;
    if (e % 2 != 0) r *= x;
  }
  if (n < 0) r = 1.0 / r;
  return Scalar(r);
}

bool operator==(Scalar a, double b) { return a.get() == b; }

}  // namespace morvane::utils
