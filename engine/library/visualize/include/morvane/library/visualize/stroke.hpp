#pragma once
// How lines and outlines are drawn: the stroke with its six parts (paint, thickness,
// cap, join, dash pattern, miter limit), each of which may be left open (auto) and is
// then inherited. Strokes set at different levels fold part by part; only at the end
// does `unwrap_or_default` fill what is still open from the built-in default stroke.
//
// A stroke exists as written (lengths with an em part), resolved (absolute lengths, a
// "dot" dash entry still standing for the thickness) and fixed (every part known, as
// frames carry it to the PDF writer). Scripts hold strokes as dynamic values of the type
// "stroke", shared and immutable.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/layout/length.hpp"
#include "morvane/library/visualize/paint.hpp"
#include "morvane/utils/scalar.hpp"

namespace morvane::library {

enum class LineCap : std::uint8_t { Butt, Round, Square };
enum class LineJoin : std::uint8_t { Miter, Round, Bevel };

std::string_view name_of(LineCap c);
std::string_view name_of(LineJoin j);

// One entry of a dash pattern: as long as the stroke is thick (written "dot"), or a length.
template <class T>
struct DashLength {
  bool line_width = false;
  T length{};
  static DashLength dot() { return {true, T{}}; }
  static DashLength of(T l) { return {false, l}; }
  friend bool operator==(const DashLength&, const DashLength&) = default;
};

// Dash and gap lengths alternating, the first a dash, and how far into the pattern
// drawing starts.
template <class T, class DT = DashLength<T>>
struct DashPattern {
  std::vector<DT> array;
  T phase{};
  friend bool operator==(const DashPattern&, const DashPattern&) = default;
};

using WrittenDash = DashPattern<Length>;
using ResolvedDash = DashPattern<Abs>;
using FixedDash = DashPattern<Abs, Abs>;

// The ten named patterns in the order their cast lists them.
struct DashPreset {
  const char* name;
  const char* docs;  // the array in markup syntax
};
std::span<const DashPreset> dash_presets();
WrittenDash dash_preset(std::size_t index);

template <class T>
struct StrokeOf {
  Smart<Paint> paint;
  Smart<T> thickness;
  Smart<LineCap> cap;
  Smart<LineJoin> join;
  Smart<std::optional<DashPattern<T>>> dash;
  Smart<utils::Scalar> miter_limit;

  friend bool operator==(const StrokeOf&, const StrokeOf&) = default;
};

// As written: lengths with an em part. Resolved: absolute.
using Stroke = StrokeOf<Length>;
using ResolvedStroke = StrokeOf<Abs>;

struct FixedStroke {
  Paint paint;
  Abs thickness;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  std::optional<FixedDash> dash;
  utils::Scalar miter_limit{4};
  friend bool operator==(const FixedStroke&, const FixedStroke&) = default;
};

// Black, 1pt, butt caps, miter joins, solid, miter limit 4.
const FixedStroke& default_fixed_stroke();

// Each part the inner stroke leaves auto comes from the outer one; an inner dash of none
// counts as set.
template <class T>
StrokeOf<T> fold_stroke(const StrokeOf<T>& inner, const StrokeOf<T>& outer) {
  const auto pick = [](const auto& in, const auto& out) { return in.is_auto() ? out : in; };
  return StrokeOf<T>{pick(inner.paint, outer.paint), pick(inner.thickness, outer.thickness),
                     pick(inner.cap, outer.cap),     pick(inner.join, outer.join),
                     pick(inner.dash, outer.dash),   pick(inner.miter_limit, outer.miter_limit)};
}
inline Stroke fold(const Stroke& inner, const Stroke& outer) { return fold_stroke(inner, outer); }
// Both present: the two fold; otherwise the inner value (an inner none stays none).
inline std::optional<Stroke> fold(const std::optional<Stroke>& inner,
                                  const std::optional<Stroke>& outer) {
  if (inner && outer) return fold_stroke(*inner, *outer);
  return inner;
}
// Both strokes: they fold; otherwise the inner value (auto and none decide).
inline Smart<std::optional<Stroke>> fold(const Smart<std::optional<Stroke>>& inner,
                                         const Smart<std::optional<Stroke>>& outer) {
  if (inner.is_custom() && outer.is_custom() && inner.custom_value() && outer.custom_value())
    return Smart<std::optional<Stroke>>::custom(
        fold_stroke(*inner.custom_value(), *outer.custom_value()));
  return inner;
}

// Lengths against the text size, which is asked for only when an em part is not zero;
// a non-finite em product counts as zero.
template <class TextSize>
ResolvedStroke resolve(const Stroke& s, TextSize&& text_size) {
  const auto abs_of = [&](Length l) { return resolve(l, text_size); };
  ResolvedStroke r{s.paint, {}, s.cap, s.join, {}, s.miter_limit};
  if (s.thickness.is_custom()) r.thickness = Smart<Abs>::custom(abs_of(s.thickness.custom_value()));
  if (s.dash.is_custom()) {
    const auto& d = s.dash.custom_value();
    if (!d) {
      r.dash = Smart<std::optional<ResolvedDash>>::custom(std::nullopt);
    } else {
      ResolvedDash out;
      out.array.reserve(d->array.size());
      for (const auto& e : d->array)
        out.array.push_back(e.line_width ? DashLength<Abs>::dot()
                                         : DashLength<Abs>::of(abs_of(e.length)));
      out.phase = abs_of(d->phase);
      r.dash = Smart<std::optional<ResolvedDash>>::custom(std::move(out));
    }
  }
  return r;
}

// Every open part from `fallback`; "dot" entries become the final thickness.
FixedStroke unwrap_or(const ResolvedStroke& s, const FixedStroke& fallback);
inline FixedStroke unwrap_or_default(const ResolvedStroke& s) {
  return unwrap_or(s, default_fixed_stroke());
}
// Back to lengths with a zero em part, for resolvers that store strokes as field values.
Stroke unresolve(const ResolvedStroke& s);

std::string stroke_repr(const Stroke& s);
// `s.paint`, `s.thickness`, ... with auto for an open part.
StrResult<Value> stroke_field(const Stroke& s, std::string_view name);
// The stroke of a length and a paint added in either order.
Value stroke_of_sum(Length thickness, Paint paint);

// The script value: the type record and the dynamic-value contract.
struct StrokeValue {
  Stroke stroke;
  void debug(std::string& out) const;
  std::string repr() const { return stroke_repr(stroke); }
  void hash(DynHasher& h) const;
  static const TypeRecord& type_record();
  friend bool operator==(const StrokeValue& a, const StrokeValue& b) {
    return a.stroke == b.stroke;
  }
};

void hash_stroke(DynHasher& h, const Stroke& s);
void hash_value(utils::StableHasher& h, const Stroke& s);
namespace gen {
void debug_value(std::string& out, const Stroke& s);
}  // namespace gen

// The `stroke` constructor.
const NativeFuncData& stroke_constructor();

template <>
struct Cast<LineCap> {
  static Value into(LineCap c);
  static bool castable(const Value& v);
  static HintedStrResult<LineCap> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<LineJoin> {
  static Value into(LineJoin j);
  static bool castable(const Value& v);
  static HintedStrResult<LineJoin> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<DashLength<Length>> {
  static Value into(const DashLength<Length>& d);
  static bool castable(const Value& v);
  static HintedStrResult<DashLength<Length>> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<WrittenDash> {
  static Value into(const WrittenDash& d);
  static bool castable(const Value& v);
  static HintedStrResult<WrittenDash> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<utils::Scalar> {
  static Value into(utils::Scalar s) { return Value(s.get()); }
  static bool castable(const Value& v) { return Cast<double>::castable(v); }
  static HintedStrResult<utils::Scalar> from(const Value& v) {
    auto d = Cast<double>::from(v);
    if (!d) return std::unexpected(std::move(d.error()));
    return utils::Scalar(*d);
  }
  static CastInfo info() { return Cast<double>::info(); }
};
// A length, a paint, a dictionary of the six parts, or a stroke value.
template <>
struct Cast<Stroke> {
  static Value into(const Stroke& s) { return into_dyn(StrokeValue{s}); }
  static bool castable(const Value& v);
  static HintedStrResult<Stroke> from(const Value& v);
  static CastInfo info();
};

}  // namespace morvane::library
