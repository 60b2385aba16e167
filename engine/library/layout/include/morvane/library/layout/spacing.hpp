#pragma once
// The amount of horizontal or vertical spacing: a relative length or a fraction of the
// remaining room.

#include <string>

#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/layout/length.hpp"

namespace morvane::library {

struct Spacing {
  Value amount;  // a length, ratio or relative length, or a fraction
  bool is_fractional() const { return amount.kind() == Value::Kind::Fraction; }
  friend bool operator==(const Spacing& a, const Spacing& b) { return a.amount == b.amount; }
};

template <>
struct Cast<Spacing> {
  static Value into(const Spacing& s) { return s.amount; }
  static bool castable(const Value& v) {
    return Cast<Rel>::castable(v) || v.kind() == Value::Kind::Fraction;
  }
  static HintedStrResult<Spacing> from(const Value& v) {
    if (!castable(v)) return std::unexpected(info().error(v));
    return Spacing{v};
  }
  static CastInfo info() { return Cast<Rel>::info() + CastInfo::of(Value::Kind::Fraction); }
};

inline void hash_value(utils::StableHasher& h, const Spacing& s) { hash_value(h, s.amount); }
namespace gen {
inline void debug_value(std::string& out, const Spacing& s) { out += debug(s.amount); }
}  // namespace gen

}  // namespace morvane::library
