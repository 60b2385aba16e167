#pragma once
// The value types of the math elements' fields and of the equation's math style
// properties, with their casts, hashes and debug forms.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/value.hpp"
#include "morvane/library/layout/align.hpp"
#include "morvane/library/model/enum.hpp"
#include "morvane/library/model/numbering.hpp"
#include "morvane/library/text/features.hpp"
#include "morvane/library/text/lang.hpp"
#include "morvane/library/text/records.hpp"
#include "morvane/library/visualize/stroke.hpp"
#include "morvane/symbols/styling.hpp"
#include "morvane/utils/hash.hpp"
#include "morvane/utils/math_class.hpp"

namespace morvane::library {

// The size math is set in, as the text features read it; the order is that of the
// stored byte.
using MathSize = text::MathSize;

namespace math {

enum class FracStyle : std::uint8_t { Vertical, Skewed, Horizontal };

// The scale of script and script-script sizes, in percent of the text size.
struct ScriptScale {
  std::int16_t script = 70;
  std::int16_t script_script = 50;
  friend bool operator==(const ScriptScale&, const ScriptScale&) = default;
};

// An accent mark: one character, normally the combining form of the mark.
struct Accent {
  char32_t c = 0;
  friend bool operator==(Accent, Accent) = default;
  // The combining character the text selects: one of the marks' own characters, or one
  // of the texts that stand for it.
  static std::optional<char32_t> combining(std::string_view text);
};

// One side's delimiter of a matrix, vector or case distinction; none for no delimiter.
struct Delimiter {
  std::optional<char32_t> c;
  friend bool operator==(const Delimiter&, const Delimiter&) = default;
  // A character a user gives must be of math class opening, closing or fence.
  static StrResult<Delimiter> of_char(char32_t c);
};
struct DelimiterPair {
  Delimiter open;
  Delimiter close;
  friend bool operator==(const DelimiterPair&, const DelimiterPair&) = default;
  static DelimiterPair of(char32_t open, char32_t close) {
    return DelimiterPair{Delimiter{open}, Delimiter{close}};
  }
};

// Where augmentation lines go: after row (column) k, or n + k from the end.
struct AugmentOffsets {
  std::vector<std::int64_t> list;
  friend bool operator==(const AugmentOffsets&, const AugmentOffsets&) = default;
};
struct Augment {
  AugmentOffsets hline;
  AugmentOffsets vline;
  Smart<Stroke> stroke;
  friend bool operator==(const Augment&, const Augment&) = default;
};
// Inner none hides the outer lines; otherwise the inner offsets win and the strokes fold.
std::optional<Augment> fold(const std::optional<Augment>& inner,
                            const std::optional<Augment>& outer);

// How a cancel line is turned from the vertical: by an angle, or by a function of the
// default angle that layout calls.
struct CancelAngle {
  std::variant<Angle, Func> v;
};
bool operator==(const CancelAngle& a, const CancelAngle& b);
// A line 0.05em thick, its other parts unset.
Stroke cancel_stroke_default();

SpecificAlignment<OuterHAlignment, VAlignment> equation_number_align_default();

}  // namespace math

template <>
struct Cast<MathSize> {
  static Value into(MathSize s);
  static bool castable(const Value& v);
  static HintedStrResult<MathSize> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<symbols::MathVariant> {
  static Value into(symbols::MathVariant s);
  static bool castable(const Value& v);
  static HintedStrResult<symbols::MathVariant> from(const Value& v);
  static CastInfo info();
};
// The ten classes a user may give; the other five only read back.
template <>
struct Cast<utils::MathClass> {
  static Value into(utils::MathClass c);
  static bool castable(const Value& v);
  static HintedStrResult<utils::MathClass> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<math::FracStyle> {
  static Value into(math::FracStyle s);
  static bool castable(const Value& v);
  static HintedStrResult<math::FracStyle> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<math::ScriptScale> {
  static Value into(const math::ScriptScale& s);
  static bool castable(const Value& v);
  static HintedStrResult<math::ScriptScale> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<math::Accent> {
  static Value into(math::Accent a);
  static bool castable(const Value& v);
  static HintedStrResult<math::Accent> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<math::Delimiter> {
  static Value into(const math::Delimiter& d);
  static bool castable(const Value& v);
  static HintedStrResult<math::Delimiter> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<math::DelimiterPair> {
  static Value into(const math::DelimiterPair& d);
  static bool castable(const Value& v);
  static HintedStrResult<math::DelimiterPair> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<math::AugmentOffsets> {
  static Value into(const math::AugmentOffsets& o);
  static bool castable(const Value& v);
  static HintedStrResult<math::AugmentOffsets> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<math::Augment> {
  static Value into(const math::Augment& a);
  static bool castable(const Value& v);
  static HintedStrResult<math::Augment> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<math::CancelAngle> {
  static Value into(const math::CancelAngle& a);
  static bool castable(const Value& v);
  static HintedStrResult<math::CancelAngle> from(const Value& v);
  static CastInfo info();
};

void hash_value(utils::StableHasher& h, const SpecificAlignment<OuterHAlignment, VAlignment>& a);

// Debug forms: the element tables print optional fields through argument lookup.
namespace gen {
void debug_value(std::string& out, utils::MathClass c);
void debug_value(std::string& out, math::Accent a);
}  // namespace gen
void debug_value(std::string& out, const SpecificAlignment<OuterHAlignment, VAlignment>& a);
namespace math {
void debug_value(std::string& out, FracStyle s);
}  // namespace math

namespace math {
inline void hash_value(utils::StableHasher& h, FracStyle s) {
  h.write_u64(static_cast<std::uint64_t>(s));
}
inline void hash_value(utils::StableHasher& h, const ScriptScale& s) {
  h.write_u16(static_cast<std::uint16_t>(s.script));
  h.write_u16(static_cast<std::uint16_t>(s.script_script));
}
void hash_value(utils::StableHasher& h, const CancelAngle& a);
void debug_value(std::string& out, const CancelAngle& a);
void hash_value(utils::StableHasher& h, const DelimiterPair& d);
void hash_value(utils::StableHasher& h, const Augment& a);
void debug_value(std::string& out, const DelimiterPair& d);
void debug_value(std::string& out, const Augment& a);
inline void hash_value(utils::StableHasher& h, Accent a) {
  h.write_u32(static_cast<std::uint32_t>(a.c));
}
}  // namespace math

}  // namespace morvane::library

// Found by argument lookup from the element tables' hashing.
namespace morvane::library::text {
inline void hash_value(utils::StableHasher& h, MathSize s) {
  h.write_u8(static_cast<std::uint8_t>(s));
}
}  // namespace morvane::library::text
