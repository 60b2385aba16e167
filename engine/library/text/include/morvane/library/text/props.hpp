#pragma once
// The values of the text element's properties that have cast rules of their own: the
// costs of layout choices, raw OpenType features, stylistic sets and alternates, the
// edges of the text frame, numeral kinds and widths, and the text direction. Each is
// small, comparable and hashable, so that it can be stored as itself in a style list;
// reading a value back never goes through its script form, which would lose the
// difference between an unset cost and 100%.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/element_support.hpp"
#include "morvane/library/layout/dir.hpp"
#include "morvane/library/layout/length.hpp"
#include "morvane/library/visualize/paint.hpp"
#include "morvane/library/text/casts.hpp"
#include "morvane/library/text/family.hpp"
#include "morvane/library/text/font.hpp"
#include "morvane/library/text/features.hpp"
#include "morvane/library/text/info.hpp"
#include "morvane/library/text/lang.hpp"
#include "morvane/library/text/variations.hpp"

namespace morvane::library::text {

struct Costs {
  std::optional<Ratio> hyphenation, runt, widow, orphan;
  // An unset cost is the built-in one: 100%.
  static Ratio or_full(const std::optional<Ratio>& r) { return r ? *r : Ratio{1.0}; }
  friend bool operator==(const Costs&, const Costs&) = default;
};
// Per cost: the inner one where it is set.
Costs fold(const Costs& inner, const Costs& outer);

// Tag and value pairs in the order given; a tag may come several times.
struct FontFeatures {
  std::vector<std::pair<Tag, std::uint32_t>> list;
  friend bool operator==(const FontFeatures&, const FontFeatures&) = default;
};
// The outer pairs, then the inner ones.
FontFeatures fold(const FontFeatures& inner, const FontFeatures& outer);
// The variations fold the same way.
FontVariations fold(const FontVariations& inner, const FontVariations& outer);

// Bit n for stylistic set n, 1 to 20.
struct StylisticSets {
  std::uint32_t bits = 0;
  friend bool operator==(StylisticSets, StylisticSets) = default;
};

// 0 is off, 1 is what true means, more selects among alternates.
struct Alternates {
  std::uint32_t v = 0;
  friend bool operator==(Alternates, Alternates) = default;
};

// The frame edges are the font instance's (font.hpp): a metric or a length.

// Auto or a horizontal direction; vertical ones never get in.
struct TextDir {
  Smart<Dir> v;
  friend bool operator==(const TextDir& a, const TextDir& b) {
    if (a.v.is_auto() || b.v.is_auto()) return a.v.is_auto() == b.v.is_auto();
    return a.v.custom_value().kind == b.v.custom_value().kind;
  }
};

// The script forms, as the fields of elements print.
void debug_value(std::string& out, const TopEdge& e);
void debug_value(std::string& out, const BottomEdge& e);
void debug_value(std::string& out, const TextSize& s);

Length edge_length(EdgeLength e);
EdgeLength edge_of(Length l);

// Hashes of the values a text property holds, each with what tells its states apart.
void hash_value(utils::StableHasher& h, const Costs& c);
void hash_value(utils::StableHasher& h, const FontFeatures& f);
void hash_value(utils::StableHasher& h, const FontVariations& f);
void hash_value(utils::StableHasher& h, StylisticSets s);
void hash_value(utils::StableHasher& h, Alternates a);
void hash_value(utils::StableHasher& h, const TopEdge& e);
void hash_value(utils::StableHasher& h, const BottomEdge& e);
void hash_value(utils::StableHasher& h, const TextDir& d);
void hash_value(utils::StableHasher& h, const FontList& l);
void hash_value(utils::StableHasher& h, TextSize s);
void hash_value(utils::StableHasher& h, FontWeight w);
void hash_value(utils::StableHasher& h, FontStretch s);
template <class E>
requires std::is_enum_v<E>
void hash_value(utils::StableHasher& h, E e) { h.write_u8(static_cast<std::uint8_t>(e)); }

}  // namespace morvane::library::text

namespace morvane::library {

void hash_value(utils::StableHasher& h, const Dir& d);
void hash_value(utils::StableHasher& h, const Never&);

template <>
struct Cast<text::Costs> {
  static Value into(const text::Costs& c);
  static bool castable(const Value& v) { return v.kind() == Value::Kind::Dict; }
  static HintedStrResult<text::Costs> from(const Value& v);
  static CastInfo info() { return CastInfo::of(Value::Kind::Dict); }
};
template <>
struct Cast<text::FontFeatures> {
  static Value into(const text::FontFeatures& f);
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Array || v.kind() == Value::Kind::Dict;
  }
  static HintedStrResult<text::FontFeatures> from(const Value& v);
  static CastInfo info() {
    return CastInfo::of(Value::Kind::Array) + CastInfo::of(Value::Kind::Dict);
  }
};
template <>
struct Cast<text::StylisticSets> {
  static Value into(text::StylisticSets s);
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::None || v.kind() == Value::Kind::Int ||
           v.kind() == Value::Kind::Array;
  }
  static HintedStrResult<text::StylisticSets> from(const Value& v);
  static CastInfo info() {
    return CastInfo::of(Value::Kind::None) + CastInfo::of(Value::Kind::Int) +
           CastInfo::of(Value::Kind::Array);
  }
};
template <>
struct Cast<text::Alternates> {
  static Value into(text::Alternates a) { return Value(std::int64_t{a.v}); }
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Bool || v.kind() == Value::Kind::Int;
  }
  static HintedStrResult<text::Alternates> from(const Value& v);
  static CastInfo info() {
    return CastInfo::of(Value::Kind::Bool) + CastInfo::of(Value::Kind::Int);
  }
};
template <>
struct Cast<text::TopEdge> {
  static Value into(const text::TopEdge& e);
  static bool castable(const Value& v);
  static HintedStrResult<text::TopEdge> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<text::BottomEdge> {
  static Value into(const text::BottomEdge& e);
  static bool castable(const Value& v);
  static HintedStrResult<text::BottomEdge> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<text::NumberType> {
  static Value into(text::NumberType t);
  static bool castable(const Value& v);
  static HintedStrResult<text::NumberType> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<text::NumberWidth> {
  static Value into(text::NumberWidth w);
  static bool castable(const Value& v);
  static HintedStrResult<text::NumberWidth> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<text::TextDir> {
  static Value into(const text::TextDir& d);
  static bool castable(const Value& v);
  static HintedStrResult<text::TextDir> from(const Value& v);
  static CastInfo info() { return Cast<Dir>::info() + CastInfo::of(Value::Kind::Auto); }
};

}  // namespace morvane::library
