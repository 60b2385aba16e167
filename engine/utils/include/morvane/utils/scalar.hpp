#pragma once
// A 64-bit float that is never NaN, so lengths and geometry have a total order.

#include <compare>
#include <cstdint>

namespace morvane::utils {

class Scalar {
 public:
  constexpr Scalar() = default;
  constexpr explicit Scalar(double v) : v_(v != v ? 0.0 : v) {}
  constexpr double get() const { return v_; }

  Scalar powi(std::int32_t n) const;

  friend constexpr bool operator==(Scalar a, Scalar b) { return a.v_ == b.v_; }
  friend constexpr std::strong_ordering operator<=>(Scalar a, Scalar b) {
    return a.v_ < b.v_
               ? std::strong_ordering::less
               : (a.v_ > b.v_ ? std::strong_ordering::greater : std::strong_ordering::equal);
  }
  // NaN equals nothing, as for plain floats.
  friend bool operator==(Scalar a, double b);

 private:
  double v_ = 0.0;
};

}  // namespace morvane::utils
