#pragma once
// Script values to and from the font variant types and variation coordinates.

#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/text/info.hpp"
#include "morvane/library/text/variations.hpp"

namespace morvane::library {

template <>
struct Cast<text::FontStyle> {
  static Value into(text::FontStyle s);
  static bool castable(const Value& v) { return v.kind() == Value::Kind::Str; }
  static HintedStrResult<text::FontStyle> from(const Value& v);
  static CastInfo info();
};

// An integer clamped into 100 to 900, or one of the nine weight names.
template <>
struct Cast<text::FontWeight> {
  // A weight with a name reads back as the name ("bold"), any other as its number.
  static Value into(text::FontWeight w);
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Int || v.kind() == Value::Kind::Str;
  }
  static HintedStrResult<text::FontWeight> from(const Value& v);
  static CastInfo info();
};

// A ratio, clamped into 50% to 200%.
template <>
struct Cast<text::FontStretch> {
  static Value into(text::FontStretch s) { return Value(Ratio{s.ratio()}); }
  static bool castable(const Value& v) { return v.kind() == Value::Kind::Ratio; }
  static HintedStrResult<text::FontStretch> from(const Value& v);
  static CastInfo info() { return CastInfo::of(Value::Kind::Ratio); }
};

template <>
struct Cast<text::Tag> {
  static Value into(const text::Tag& t) { return Value(Str{SharedString(t.text())}); }
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Str || v.kind() == Value::Kind::Symbol;
  }
  static HintedStrResult<text::Tag> from(const Value& v);
  static CastInfo info() { return CastInfo::of(Value::Kind::Str); }
};

// A dictionary from tags to numbers, in its order; the first failing entry ends the
// cast with a hint naming it.
template <>
struct Cast<text::FontVariations> {
  static Value into(const text::FontVariations& v);
  static bool castable(const Value& v) { return v.kind() == Value::Kind::Dict; }
  static HintedStrResult<text::FontVariations> from(const Value& v);
  static CastInfo info() { return CastInfo::of(Value::Kind::Dict); }
};

namespace text {
// The hint that places a failed tag of a dictionary or array.
SharedString tag_hint_helper(std::size_t index, std::string_view key);
// A coordinate: an integer or a float, narrowed to 32 bits.
HintedStrResult<float> axis_value_from(const Value& v);
}  // namespace text

}  // namespace morvane::library
