#pragma once
// The argument types the searching methods of strings share: what to search for (a plain
// string or a regex), what to put in place of a match (a string or a function), which end
// of a string to work on; and the dictionary describing one match.

#include <span>
#include <string_view>
#include <variant>

#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/selector_regex.hpp"

namespace morvane::library {

struct StrPattern {
  std::variant<Str, Regex> v;
};
struct Replacement {
  std::variant<Str, Func> v;
};
enum class StrSide : std::uint8_t { Start, End };

template <>
struct Cast<StrPattern> {
  static bool castable(const Value& v) {
    return Cast<Str>::castable(v) || Cast<Regex>::castable(v);
  }
  static HintedStrResult<StrPattern> from(const Value& v);
  static CastInfo info() { return CastInfo::of(Value::Kind::Str) + Cast<Regex>::info(); }
};
template <>
struct Cast<Replacement> {
  static bool castable(const Value& v) { return Cast<Str>::castable(v) || Cast<Func>::castable(v); }
  static HintedStrResult<Replacement> from(const Value& v);
  static CastInfo info() { return CastInfo::of(Value::Kind::Str) + Cast<Func>::info(); }
};
template <>
struct Cast<StrSide> {
  static bool castable(const Value& v);
  static HintedStrResult<StrSide> from(const Value& v);
  static CastInfo info();
};

// The record of a plain-string match at byte `start`.
Dict match_to_dict(std::size_t start, std::string_view text);
// The record of a regex match: `groups` holds the whole match, then each capture group.
Dict captures_to_dict(std::string_view haystack, std::span<const RegexGroup> groups);

// The regex type's constructor.
const NativeFuncData* regex_constructor();

}  // namespace morvane::library
