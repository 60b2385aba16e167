/*
 * Turns untyped 64-bit slots into floats and back, and supplies float arithmetic and
 * float-to-integer conversion on the typed values. Arithmetic results that could be NaN go through
 * quiet, so an operand's payload outlives the host call, while the sign operations touch bits
 * only. Conversions share one range test, trunc_check, which must pass before a value is cast to
 * an integer.
 */
#pragma once

// Float and conversion semantics the format fixes exactly (this library is built without
// contraction or fast-math, so the host's IEEE operations are the format's).

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

namespace morvane::wasm::num {

// Only the low 32 bits count; the upper half of the slot is ignored.
inline float f32(std::uint64_t slot) {
  return std::bit_cast<float>(static_cast<std::uint32_t>(slot));
}
inline double f64(std::uint64_t slot) { return std::bit_cast<double>(slot); }
// Widening from uint32_t leaves the upper half of the slot zero.
inline std::uint64_t put(float v) { return std::bit_cast<std::uint32_t>(v); }
inline std::uint64_t put(double v) { return std::bit_cast<std::uint64_t>(v); }

template <class F>
F canonical_nan() {
  return std::numeric_limits<F>::quiet_NaN();
}

// A NaN operand's payload survives with its quiet bit set.
template <class F>
F quiet(F v) {
  if constexpr (sizeof(F) == 4) {
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) | 0x00400000u);
  } else {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) | 0x0008000000000000ull);
  }
}

template <class F>
F fmin(F a, F b) {
  // When both operands are NaN, the payload of a wins.
  if (std::isnan(a)) return quiet(a);
  if (std::isnan(b)) return quiet(b);
  if (a == b) return std::signbit(a) ? a : b;  // -0 is below +0
  return a < b ? a : b;
}

template <class F>
F fmax(F a, F b) {
  if (std::isnan(a)) return quiet(a);
  if (std::isnan(b)) return quiet(b);
  if (a == b) return std::signbit(a) ? b : a;
  return a > b ? a : b;
}

// Tests the operand, not r: a NaN the host makes from a number, as in sqrt(-1), passes through
// unchanged.
template <class F>
F unary_nan(F v, F r) {
  return std::isnan(v) ? quiet(v) : r;
}

template <class F>
F ceil(F v) {
  return unary_nan(v, std::ceil(v));
}
template <class F>
F floor(F v) {
  return unary_nan(v, std::floor(v));
}
template <class F>
F trunc(F v) {
  return unary_nan(v, std::trunc(v));
}
// Ties to even: the default rounding mode, which nothing here changes.
template <class F>
F nearest(F v) {
  return unary_nan(v, std::nearbyint(v));
}
template <class F>
F sqrt(F v) {
  return unary_nan(v, std::sqrt(v));
}

// Masks instead of arithmetic keep a NaN's payload and quiet bit as they were.
template <class F>
F copysign(F a, F b) {
  if constexpr (sizeof(F) == 4) {
    const std::uint32_t x = std::bit_cast<std::uint32_t>(a) & 0x7FFFFFFFu;
    const std::uint32_t s = std::bit_cast<std::uint32_t>(b) & 0x80000000u;
    return std::bit_cast<float>(x | s);
  } else {
    const std::uint64_t x = std::bit_cast<std::uint64_t>(a) & 0x7FFFFFFFFFFFFFFFull;
    const std::uint64_t s = std::bit_cast<std::uint64_t>(b) & 0x8000000000000000ull;
    return std::bit_cast<double>(x | s);
  }
}
template <class F>
F abs(F a) {
  return copysign(a, F(1));
}
template <class F>
F neg(F a) {
  if constexpr (sizeof(F) == 4) {
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(a) ^ 0x80000000u);
  } else {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(a) ^ 0x8000000000000000ull);
  }
}

enum class TruncError { None, Nan, Overflow };

template <class I, class F>
TruncError trunc_check(F v) {
  if (std::isnan(v)) return TruncError::Nan;
  // The exclusive upper bound is a power of two, so F holds it exactly; a float would round
  // 2147483647 up. Unsigned doubles the top bit because shifting by the full 64 would be
  // undefined.
  constexpr F hi = std::is_unsigned_v<I> ? F(2) * F(std::uint64_t{1} << (sizeof(I) * 8 - 1))
                                         : F(std::uint64_t{1} << (sizeof(I) * 8 - 1));
  if (!(v < hi)) return TruncError::Overflow;
  if constexpr (std::is_unsigned_v<I>) {
    // -0.9 passes, as it truncates to 0.
    if (!(v > F(-1))) return TruncError::Overflow;
  } else if constexpr (sizeof(I) == 4 && sizeof(F) == 8) {
    // A double can hold -2147483648.9, which truncates to the minimum and must pass.
    if (!(v > -2147483649.0)) return TruncError::Overflow;
  } else {
    if (!(v >= -hi)) return TruncError::Overflow;
  }
  return TruncError::None;
}

template <class I, class F>
I trunc_sat(F v) {
  if (std::isnan(v)) return 0;
  switch (trunc_check<I>(v)) {
    case TruncError::None:
      return static_cast<I>(std::trunc(v));
    default:
      // Infinities land here too: for int32_t, 3e9 gives 2147483647.
      return v < 0 ? std::numeric_limits<I>::min() : std::numeric_limits<I>::max();
  }
}

}  // namespace morvane::wasm::num
