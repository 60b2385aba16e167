#pragma once
// Paragraph settings as paragraph layout reads them from a style chain: the line-breaking
// strategy, the first-line indent and the justification limits, with their casts and
// part-wise folds; line numbering's scope; the paragraph's scope and the one shared
// paragraph break.

#include <cstdint>
#include <optional>
#include <string>

#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/value.hpp"
#include "morvane/library/layout/align.hpp"
#include "morvane/library/model/numbering.hpp"
#include "morvane/library/visualize/shape_fields.hpp"

namespace morvane::library {

enum class Linebreaks : std::uint8_t { Simple, Optimized };

// Either part may be missing in what a set rule stores; the chain's reading has both.
struct FirstLineIndent {
  std::optional<Length> amount;
  std::optional<bool> all;
  friend bool operator==(const FirstLineIndent&, const FirstLineIndent&) = default;
};
FirstLineIndent fold(const FirstLineIndent& inner, const FirstLineIndent& outer);

template <class T>
struct Limits {
  T min;
  T max;
  friend bool operator==(const Limits&, const Limits&) = default;
};

struct JustificationLimits {
  std::optional<Limits<Rel>> spacing;
  std::optional<Limits<Length>> tracking;
  // Spacing from 2/3 to 150 % of a normal space, no tracking.
  static JustificationLimits standard();
  friend bool operator==(const JustificationLimits&, const JustificationLimits&) = default;
};
JustificationLimits fold(const JustificationLimits& inner, const JustificationLimits& outer);

// Where line numbers start again.
enum class LineNumberingScope : std::uint8_t { Document, Page };

template <>
struct Cast<Linebreaks> {
  static Value into(Linebreaks l);
  static bool castable(const Value& v);
  static HintedStrResult<Linebreaks> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<FirstLineIndent> {
  static Value into(const FirstLineIndent& f);
  static bool castable(const Value& v);
  static HintedStrResult<FirstLineIndent> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<JustificationLimits> {
  static Value into(const JustificationLimits& j);
  static bool castable(const Value& v);
  static HintedStrResult<JustificationLimits> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<LineNumberingScope> {
  static Value into(LineNumberingScope s);
  static bool castable(const Value& v);
  static HintedStrResult<LineNumberingScope> from(const Value& v);
  static CastInfo info();
};

inline void hash_value(utils::StableHasher& h, Linebreaks l) {
  h.write_u8(static_cast<std::uint8_t>(l));
}
inline void hash_value(utils::StableHasher& h, LineNumberingScope s) {
  h.write_u8(static_cast<std::uint8_t>(s));
}
void hash_value(utils::StableHasher& h, const FirstLineIndent& f);
void hash_value(utils::StableHasher& h, const JustificationLimits& j);

// The paragraph's scope: `line`, the line-numbering settings.
Scope par_scope();
// Line-numbering settings exist only as styles.
SourceResult<Content> par_line_construct(Engine& engine, Args& args);

// One paragraph break for the whole process, made on first use; every caller gets a new
// reference to it.
const Content& shared_parbreak();

}  // namespace morvane::library
