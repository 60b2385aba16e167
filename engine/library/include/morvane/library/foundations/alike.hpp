#pragma once
// Whether two values are alike bit for bit, for the places that reuse the result of
// the last value they were given instead of building it again. This is stricter than
// script equality: it holds only for values whose every part is the same, so that
// nothing made from one could differ from what is made from the other (1 and 1.0 are
// equal, 0pt and -0pt too, and they cast differently or read back differently).

#include <bit>
#include <cstdint>

#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

namespace alike_detail {
inline bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
inline bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}
inline bool same_length(const Length& a, const Length& b) {
  return same_bits(a.abs, b.abs) && same_bits(a.em, b.em);
}
}  // namespace alike_detail

// Whether `a` and `b` are the same plain value: none, auto, a boolean, a length, a
// ratio, a relative length or a colour. Anything else is never the same.
inline bool alike_plain(const Value& a, const Value& b) {
  using K = Value::Kind;
  using namespace alike_detail;
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case K::None:
    case K::Auto:
      return true;
    case K::Bool:
      return *a.get_if<bool>() == *b.get_if<bool>();
    case K::Length:
      return same_length(*a.get_if<Length>(), *b.get_if<Length>());
    case K::Ratio:
      return same_bits(a.get_if<Ratio>()->v, b.get_if<Ratio>()->v);
    case K::Relative: {
      const Rel& x = *a.get_if<Rel>();
      const Rel& y = *b.get_if<Rel>();
      return same_bits(x.rel.v, y.rel.v) && same_length(x.abs, y.abs);
    }
    case K::Color: {
      const Color& x = *a.get_if<Color>();
      const Color& y = *b.get_if<Color>();
      if (x.space != y.space || x.spot != y.spot || !same_bits(x.tint, y.tint)) return false;
      for (int i = 0; i < 4; ++i) {
        if (!same_bits(x.components[i], y.components[i])) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace morvane::library
