#pragma once
// Script lengths (an absolute part and an em part), ratios, relative lengths, fractions
// and angles: the operations layout asks of the value payloads, the casts scripts go
// through, and the messages both raise.

#include <string_view>

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/foundations/value.hpp"
#include "morvane/library/layout/abs.hpp"

namespace morvane::library {

inline constexpr double kRadiansPerDegree = 0.017453292519943295;

// Payloads built from numbers that may be NaN: each NaN part becomes zero.
Length make_length(Abs abs, Em em);
Length length_pt(double pt);
Length length_em(double em);
Ratio make_ratio(double ratio);
Rel make_rel(Ratio rel, Length abs);
Fr make_fr(double amount);
Angle angle_rad(double rad);
Angle angle_deg(double deg);

inline Abs length_abs(Length l) { return Abs::raw(l.abs); }
inline Em length_em_part(Length l) { return Em(l.em); }
inline bool is_zero(Length l) { return l.abs == 0 && l.em == 0; }

// abs + em × text size; the text size is asked for only when the em part is not zero.
template <class TextSize>
Abs resolve(Length l, TextSize&& text_size) {
  return length_abs(l) + length_em_part(l).resolve(std::forward<TextSize>(text_size));
}

Length& operator+=(Length& a, Length b);
Length& operator-=(Length& a, Length b);

// Fails with one error at `span` when the em part is not zero: the unit methods cannot
// convert what depends on the text size.
SourceResult<void> ensure_that_em_is_zero(Length l, Span span, std::string_view unit);

// The unit methods: the absolute part in pt, mm, cm or inches.
enum class LengthUnit : std::uint8_t { Pt, Mm, Cm, Inches };
std::string_view unit_word(LengthUnit unit);
SourceResult<double> length_in(Length l, LengthUnit unit, Span span);

// "to-absolute": needs the styles of a known context (null: none is known);
// `text_size_of` reads the text size from them.
template <class TextSizeOf>
SourceResult<Length> to_absolute(Length l, const StyleChain* context, TextSizeOf&& text_size_of,
                                 Span span);
Diagnostics context_unknown(Span span);

// Justification limits: the "max" entry must not be negative, the "min" one not positive.
StrResult<Length> checked_max(Length l);
StrResult<Length> checked_min(Length l);
StrResult<Rel> checked_max(Rel r);
StrResult<Rel> checked_min(Rel r);

// A relative length resolved against the styles: rel × whole + abs.
struct RelAbs {
  Ratio rel;
  Abs abs;
  Abs relative_to(Abs whole) const;
  bool is_zero() const { return rel.v == 0 && abs.is_zero(); }
  friend bool operator==(RelAbs a, RelAbs b) { return a.rel == b.rel && a.abs == b.abs; }
};
template <class TextSize>
RelAbs resolve(Rel r, TextSize&& text_size) {
  return RelAbs{r.rel, resolve(r.abs, std::forward<TextSize>(text_size))};
}

// This fraction's share of `remaining`, out of `total` fractions; never negative.
Abs share(Fr self, Fr total, Abs remaining);

double cos(Angle a);
double sin(Angle a);
Angle atan(double x);
inline double to_deg(Angle a) { return a.rad / kRadiansPerDegree; }

// A length (ratio 0), a ratio (length 0) or a relative length.
template <>
struct Cast<Rel> {
  static Value into(const Rel& v) { return Value(v); }
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Length || v.kind() == Value::Kind::Ratio ||
           v.kind() == Value::Kind::Relative;
  }
  static HintedStrResult<Rel> from(const Value& v);
  static CastInfo info() { return CastInfo::of(Value::Kind::Relative); }
};

template <class TextSizeOf>
SourceResult<Length> to_absolute(Length l, const StyleChain* context, TextSizeOf&& text_size_of,
                                 Span span) {
  if (context == nullptr) return std::unexpected(context_unknown(span));
  return make_length(resolve(l, [&] { return text_size_of(*context); }), Em());
}

}  // namespace morvane::library
