#pragma once
// A 512-bit unsigned integer for the exact intermediates of decimal arithmetic: aligned
// sums reach 190 bits, products of two 96-bit coefficients 192, and the wider power
// intermediate twice its 190-bit bound.

#include <array>
#include <cstdint>

namespace morvane::library::decimal {

__extension__ typedef unsigned __int128 U128;

struct Wide {
  std::array<std::uint64_t, 8> w{};  // least significant limb first

  static Wide of(U128 v) {
    Wide x;
    x.w[0] = static_cast<std::uint64_t>(v);
    x.w[1] = static_cast<std::uint64_t>(v >> 64);
    return x;
  }
  bool zero() const {
    for (auto l : w) {
      if (l != 0) return false;
    }
    return true;
  }
  // Fits in 128 bits.
  bool narrow() const {
    for (std::size_t i = 2; i < w.size(); ++i) {
      if (w[i] != 0) return false;
    }
    return true;
  }
  U128 low() const { return (static_cast<U128>(w[1]) << 64) | w[0]; }
  bool odd() const { return (w[0] & 1) != 0; }

  // Multiplies in place; true when bits were lost off the top.
  bool mul_small(std::uint64_t m) {
    U128 carry = 0;
    for (auto& l : w) {
      const U128 p = static_cast<U128>(l) * m + carry;
      l = static_cast<std::uint64_t>(p);
      carry = p >> 64;
    }
    return carry != 0;
  }
  // Divides in place, giving the remainder.
  std::uint64_t div_small(std::uint64_t d) {
    U128 r = 0;
    for (std::size_t i = w.size(); i-- > 0;) {
      const U128 cur = (r << 64) | w[i];
      w[i] = static_cast<std::uint64_t>(cur / d);
      r = cur % d;
    }
    return static_cast<std::uint64_t>(r);
  }
  void add(const Wide& o) {
    U128 carry = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
      const U128 s = static_cast<U128>(w[i]) + o.w[i] + carry;
      w[i] = static_cast<std::uint64_t>(s);
      carry = s >> 64;
    }
  }
  // Requires *this >= o.
  void sub(const Wide& o) {
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < w.size(); ++i) {
      const U128 s = static_cast<U128>(w[i]) - o.w[i] - borrow;
      w[i] = static_cast<std::uint64_t>(s);
      borrow = static_cast<std::uint64_t>(s >> 64) != 0 ? 1 : 0;
    }
  }
  friend int cmp(const Wide& a, const Wide& b) {
    for (std::size_t i = a.w.size(); i-- > 0;) {
      if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
    }
    return 0;
  }
  // The low 512 bits of the product; callers keep both factors below 256 bits.
  friend Wide mul(const Wide& a, const Wide& b) {
    Wide out;
    for (std::size_t i = 0; i < a.w.size(); ++i) {
      if (a.w[i] == 0) continue;
      U128 carry = 0;
      for (std::size_t j = 0; i + j < out.w.size(); ++j) {
        const U128 p = static_cast<U128>(a.w[i]) * b.w[j] + out.w[i + j] + carry;
        out.w[i + j] = static_cast<std::uint64_t>(p);
        carry = p >> 64;
      }
    }
    return out;
  }
};

}  // namespace morvane::library::decimal
