/*
 * Wraps a 64-bit integer and gives it what an element field needs: equality, a stable hash, debug
 * text and casts to and from script values. Each hash adds one to a static counter shared by all
 * instances, so a test resets it and then reads how often hashing really ran.
 */
#pragma once
// A field type that counts how often it is hashed.

#include <cstdint>

#include "morvane/library/foundations/cast.hpp"

namespace morvane::library {

struct CountedInt {
  std::int64_t v = 0;
  static inline int hashed = 0;
  friend bool operator==(CountedInt, CountedInt) = default;
};
inline void hash_value(utils::StableHasher& h, CountedInt c) {
  ++CountedInt::hashed;
  h.write_i64(c.v);
}
namespace gen {
inline void debug_value(std::string& out, CountedInt c) { out += std::to_string(c.v); }
}  // namespace gen

template <>
struct Cast<CountedInt> {
  static Value into(CountedInt c) { return Value(c.v); }
  static HintedStrResult<CountedInt> from(const Value& v) {
    auto i = Cast<std::int64_t>::from(v);
    // Passes on the integer cast's error, so a refused value reads the same as for a plain
    // integer.
    if (!i) return std::unexpected(i.error());
    return CountedInt{*i};
  }
  static bool castable(const Value& v) { return v.kind() == Value::Kind::Int; }
  static CastInfo info() { return CastInfo::of(Value::Kind::Int); }
};

}  // namespace morvane::library
