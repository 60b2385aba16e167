#pragma once
// Rounding to a number of decimal digits, halves away from zero.

#include <cstdint>
#include <optional>

namespace morvane::utils {

// Negative precision rounds to tens, hundreds and so on.
double round_with_precision(double x, std::int16_t precision);
// Only changes x for negative precision; empty on overflow.
std::optional<std::int64_t> round_int_with_precision(std::int64_t x, std::int16_t precision);
// 10^k: exact from a table for |k| < 16, otherwise pow(10, k).
double exp10_of(int k);

}  // namespace morvane::utils
