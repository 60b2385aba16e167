#pragma once
// Absolute lengths in raw units of 1/127 point and font-relative lengths. Every factor
// between the units is an exact integer (1pt = 127, 1mm = 360, 1cm = 3600, 1in = 9144),
// so converting a length to any unit and back never drifts. The numbers inside are
// Scalars: a computation that would give NaN gives zero.

#include <cmath>
#include <compare>

#include "morvane/utils/scalar.hpp"

namespace morvane::library {

class Abs {
 public:
  static constexpr double kPt = 127;
  static constexpr double kMm = 360;
  static constexpr double kCm = 3600;
  static constexpr double kIn = 9144;
  // Differences below this many raw units are rounding noise of layout arithmetic.
  static constexpr double kEpsilon = 1e-4;

  constexpr Abs() = default;
  static constexpr Abs zero() { return Abs(); }
  static constexpr Abs raw(double v) { return Abs(utils::Scalar(v)); }
  static constexpr Abs pt(double v) { return raw(v * kPt); }
  static constexpr Abs mm(double v) { return raw(v * kMm); }
  static constexpr Abs cm(double v) { return raw(v * kCm); }
  static constexpr Abs inches(double v) { return raw(v * kIn); }
  static constexpr Abs inf() { return raw(HUGE_VAL); }

  constexpr double to_raw() const { return v_.get(); }
  constexpr double to_pt() const { return v_.get() / kPt; }
  constexpr double to_mm() const { return v_.get() / kMm; }
  constexpr double to_cm() const { return v_.get() / kCm; }
  constexpr double to_inches() const { return v_.get() / kIn; }

  constexpr bool is_zero() const { return v_.get() == 0; }
  bool is_finite() const { return std::isfinite(v_.get()); }

  // `other` unless it is smaller.
  constexpr Abs max(Abs other) const { return other < *this ? *this : other; }
  constexpr Abs min(Abs other) const { return other < *this ? other : *this; }
  constexpr void set_max(Abs other) { *this = max(other); }
  // Whether `other` fits into this space, forgiving rounding noise.
  constexpr bool fits(Abs other) const { return v_.get() + kEpsilon >= other.v_.get(); }
  bool approx_eq(Abs other) const {
    return v_ == other.v_ || std::fabs(v_.get() - other.v_.get()) < kEpsilon;
  }

  constexpr Abs operator-() const { return raw(-v_.get()); }
  friend constexpr Abs operator+(Abs a, Abs b) { return raw(a.v_.get() + b.v_.get()); }
  friend constexpr Abs operator-(Abs a, Abs b) { return raw(a.v_.get() - b.v_.get()); }
  friend constexpr Abs operator*(Abs a, double f) { return raw(a.v_.get() * f); }
  friend constexpr Abs operator*(double f, Abs a) { return raw(a.v_.get() * f); }
  friend constexpr Abs operator/(Abs a, double f) { return raw(a.v_.get() / f); }
  // The raw units cancel.
  friend constexpr double operator/(Abs a, Abs b) { return a.v_.get() / b.v_.get(); }
  constexpr Abs& operator+=(Abs b) { return *this = *this + b; }
  constexpr Abs& operator-=(Abs b) { return *this = *this - b; }

  // -0 and +0 are equal; the order is total since there is no NaN.
  friend constexpr bool operator==(Abs a, Abs b) { return a.v_ == b.v_; }
  friend constexpr std::strong_ordering operator<=>(Abs a, Abs b) { return a.v_ <=> b.v_; }

 private:
  constexpr explicit Abs(utils::Scalar v) : v_(v) {}
  utils::Scalar v_;
};

// An amount of the current text size (1.0 is one em).
class Em {
 public:
  constexpr Em() = default;
  constexpr explicit Em(double amount) : v_(amount) {}
  constexpr double get() const { return v_.get(); }
  constexpr bool is_zero() const { return v_.get() == 0; }

  // The amount at a text size; a non-finite product (infinite size) gives zero.
  Abs at(Abs text_size) const {
    const double raw = v_.get() * text_size.to_raw();
    return std::isfinite(raw) ? Abs::raw(raw) : Abs::zero();
  }
  // As `at`, asking for the text size only when the amount is not zero.
  template <class TextSize>
  Abs resolve(TextSize&& text_size) const {
    if (is_zero()) return Abs::zero();
    return at(text_size());
  }

  friend constexpr bool operator==(Em a, Em b) { return a.v_ == b.v_; }
  friend constexpr std::strong_ordering operator<=>(Em a, Em b) { return a.v_ <=> b.v_; }

 private:
  utils::Scalar v_;
};

}  // namespace morvane::library
