#pragma once
// Versions: components as given, compared as if followed by endless zeros.

#include <cstdint>
#include <string>
#include <vector>

#include "morvane/library/foundations/cast.hpp"

namespace morvane::library {

// One component or several: an integer, or an array of integers, each 0 to 2^32 - 1.
struct VersionComponents {
  std::vector<std::uint32_t> list;
};
template <>
struct Cast<VersionComponents> {
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Int || v.kind() == Value::Kind::Array;
  }
  static HintedStrResult<VersionComponents> from(const Value& v);
  static CastInfo info() {
    return CastInfo::of(Value::Kind::Int) + CastInfo::of(Value::Kind::Array);
  }
};

Version version_from(std::vector<std::uint32_t> components);
// Negative indices count from the end of the given components; past the end is 0.
StrResult<std::int64_t> version_at(const Version& v, std::int64_t index);
bool version_equal(const Version& a, const Version& b);
// "1.2.3"; the empty version is the empty text.
std::string version_display(const Version& v);

}  // namespace morvane::library
