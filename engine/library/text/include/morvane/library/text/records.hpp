#pragma once
// The records other elements' show rules store in the text element's internal fields:
// decorations of a run, case conversion, small capitals, the script shift of sub- and
// superscripts, and the weight delta, italic toggle and source offset of strong and
// emphasised text and of highlighted pieces. They are plain values, compared, hashed
// and printed as style values must be; none of them has a script form.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/style_entry.hpp"
#include "morvane/library/layout/abs.hpp"
#include "morvane/library/layout/length.hpp"
#include "morvane/library/layout/sides.hpp"
#include "morvane/library/text/case.hpp"
#include "morvane/library/text/features.hpp"
#include "morvane/library/text/lang.hpp"
#include "morvane/library/text/props.hpp"
#include "morvane/library/visualize/paint.hpp"
#include "morvane/library/visualize/stroke.hpp"

namespace morvane::library::text {

struct UnderlineLine {
  ResolvedStroke stroke;
  Smart<Abs> offset;
  bool evade = true;
  bool background = false;
  friend bool operator==(const UnderlineLine&, const UnderlineLine&) = default;
};
struct StrikethroughLine {
  ResolvedStroke stroke;
  Smart<Abs> offset;
  bool background = false;
  friend bool operator==(const StrikethroughLine&, const StrikethroughLine&) = default;
};
struct OverlineLine {
  ResolvedStroke stroke;
  Smart<Abs> offset;
  bool evade = true;
  bool background = false;
  friend bool operator==(const OverlineLine&, const OverlineLine&) = default;
};
struct HighlightLine {
  std::optional<Paint> fill;
  Sides<std::optional<FixedStroke>> stroke;
  TopEdge top_edge;
  BottomEdge bottom_edge;
  Corners<RelAbs> radius;
  friend bool operator==(const HighlightLine&, const HighlightLine&) = default;
};

// Underline, Strikethrough, Overline, Highlight, in this order.
using DecoLine = std::variant<UnderlineLine, StrikethroughLine, OverlineLine, HighlightLine>;

struct Decoration {
  DecoLine line;
  Abs extent;
  friend bool operator==(const Decoration&, const Decoration&) = default;
  void hash(utils::StableHasher& h) const;
  std::string debug() const;
};

// The decorations of a run, outermost first; lists along a chain are joined.
struct Decorations {
  std::vector<Decoration> list;
  friend bool operator==(const Decorations&, const Decorations&) = default;
};
Decorations fold(const Decorations& inner, const Decorations& outer);

enum class ScriptKind : std::uint8_t { Sub, Super };

struct ShiftSettings {
  bool typographic = true;
  Smart<Em> shift;
  Smart<Em> size;
  ScriptKind kind = ScriptKind::Sub;
  friend bool operator==(const ShiftSettings& a, const ShiftSettings& b) {
    const auto same = [](const Smart<Em>& x, const Smart<Em>& y) {
      return x.is_auto() == y.is_auto() &&
             (x.is_auto() || x.custom_value().get() == y.custom_value().get());
    };
    return a.typographic == b.typographic && same(a.shift, b.shift) && same(a.size, b.size) &&
           a.kind == b.kind;
  }
  std::string debug() const;
};

// Added to the weight along the whole chain.
struct WeightDelta {
  std::int64_t v = 0;
  friend bool operator==(WeightDelta, WeightDelta) = default;
};
inline WeightDelta fold(WeightDelta inner, WeightDelta outer) {
  // Saturating: the sum is clamped to 16 bits when the variant is computed anyway.
  const std::int64_t limit = std::int64_t{1} << 40;
  const auto clamp = [&](std::int64_t x) { return x < -limit ? -limit : x > limit ? limit : x; };
  return WeightDelta{clamp(clamp(inner.v) + clamp(outer.v))};
}

// Flips upright and slanted; toggles along the chain cancel in pairs.
struct ItalicToggle {
  bool v = false;
  friend bool operator==(ItalicToggle, ItalicToggle) = default;
};
inline ItalicToggle fold(ItalicToggle inner, ItalicToggle outer) {
  return ItalicToggle{inner.v != outer.v};
}

// Where a highlighted piece starts in the raw text it came from.
struct SourceOffset {
  std::size_t v = 0;
  friend bool operator==(SourceOffset, SourceOffset) = default;
};

void hash_value(utils::StableHasher& h, const Decorations& d);
void hash_value(utils::StableHasher& h, const ShiftSettings& s);
inline void hash_value(utils::StableHasher& h, WeightDelta d) { h.write_i64(d.v); }
inline void hash_value(utils::StableHasher& h, ItalicToggle t) { h.write_u8(t.v ? 1 : 0); }
inline void hash_value(utils::StableHasher& h, SourceOffset o) { h.write_usize(o.v); }

std::string debug_string(const Decorations& d);
std::string_view case_name(Case c);
std::string_view smallcaps_name(Smallcaps s);

}  // namespace morvane::library::text

namespace morvane::library {

// Style values without a script form: they print their debug form and read back as
// nothing from a script value.
template <class T>
struct RecordBlockTraits {
  static Value into_value(const T&) { return Value(); }
  static std::optional<T> from_value(const Value&) { return std::nullopt; }
};
template <>
struct BlockTraits<text::Decorations> : RecordBlockTraits<text::Decorations> {
  static void debug(std::string& out, const text::Decorations& d) { out += text::debug_string(d); }
};
template <>
struct BlockTraits<std::optional<text::ShiftSettings>>
    : RecordBlockTraits<std::optional<text::ShiftSettings>> {
  static void debug(std::string& out, const std::optional<text::ShiftSettings>& s) {
    out += s ? s->debug() : "None";
  }
};
template <>
struct BlockTraits<std::optional<text::Case>> : RecordBlockTraits<std::optional<text::Case>> {
  static void debug(std::string& out, const std::optional<text::Case>& c) {
    out += c ? std::string(text::case_name(*c)) : "None";
  }
};
template <>
struct BlockTraits<std::optional<text::Smallcaps>>
    : RecordBlockTraits<std::optional<text::Smallcaps>> {
  static void debug(std::string& out, const std::optional<text::Smallcaps>& s) {
    out += s ? std::string(text::smallcaps_name(*s)) : "None";
  }
};
template <>
struct BlockTraits<text::WeightDelta> : RecordBlockTraits<text::WeightDelta> {
  static void debug(std::string& out, text::WeightDelta d) {
    out += "WeightDelta(" + std::to_string(d.v) + ")";
  }
};
template <>
struct BlockTraits<text::ItalicToggle> : RecordBlockTraits<text::ItalicToggle> {
  static void debug(std::string& out, text::ItalicToggle t) {
    out += t.v ? "ItalicToggle(true)" : "ItalicToggle(false)";
  }
};
template <>
struct BlockTraits<text::SourceOffset> : RecordBlockTraits<text::SourceOffset> {
  static void debug(std::string& out, text::SourceOffset o) {
    out += "SourceOffset(" + std::to_string(o.v) + ")";
  }
};
template <>
struct BlockTraits<text::Locale> : RecordBlockTraits<text::Locale> {
  static void debug(std::string& out, const text::Locale& l) { text::debug_value(out, l); }
};

}  // namespace morvane::library
