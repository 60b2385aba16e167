#pragma once
// Alignments: where content sits along one or both axes. Horizontal ones are absolute
// ("left", "right") or follow the text direction ("start", "end"); the middles of the
// two axes ("center", "horizon") are distinct values. Scripts hold an alignment as a
// dynamic value of the type "alignment".

#include <cstdint>
#include <optional>
#include <string>

#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/layout/axes.hpp"

namespace morvane::library {

enum class HAlignment : std::uint8_t { Start, Left, Center, Right, End };
enum class VAlignment : std::uint8_t { Top, Horizon, Bottom };
enum class OuterHAlignment : std::uint8_t { Start, Left, Right, End };
enum class OuterVAlignment : std::uint8_t { Top, Bottom };

struct Alignment {
  enum class Kind : std::uint8_t { H, V, Both };
  Kind kind = Kind::H;
  HAlignment h = HAlignment::Start;  // meaningful for H and Both
  VAlignment v = VAlignment::Top;    // meaningful for V and Both

  static constexpr Alignment of(HAlignment x) { return {Kind::H, x, VAlignment::Top}; }
  static constexpr Alignment of(VAlignment y) { return {Kind::V, HAlignment::Start, y}; }
  static constexpr Alignment both(HAlignment x, VAlignment y) { return {Kind::Both, x, y}; }

  std::optional<HAlignment> x() const { return kind == Kind::V ? std::nullopt : std::optional(h); }
  std::optional<VAlignment> y() const { return kind == Kind::H ? std::nullopt : std::optional(v); }
  // None for a 2D alignment.
  std::optional<Axis> axis() const;
  Alignment inv() const;

  // The dynamic-value contract.
  void debug(std::string& out) const { out += repr(); }
  std::string repr() const;
  void hash(DynHasher& h) const;
  static const TypeRecord& type_record();
  friend bool operator==(const Alignment& a, const Alignment& b) {
    return a.kind == b.kind && a.x() == b.x() && a.y() == b.y();
  }
};

inline constexpr Alignment kStart = Alignment::of(HAlignment::Start);
inline constexpr Alignment kLeft = Alignment::of(HAlignment::Left);
inline constexpr Alignment kCenter = Alignment::of(HAlignment::Center);
inline constexpr Alignment kRight = Alignment::of(HAlignment::Right);
inline constexpr Alignment kEnd = Alignment::of(HAlignment::End);
inline constexpr Alignment kTop = Alignment::of(VAlignment::Top);
inline constexpr Alignment kHorizon = Alignment::of(VAlignment::Horizon);
inline constexpr Alignment kBottom = Alignment::of(VAlignment::Bottom);

std::string_view name_of(HAlignment a);
std::string_view name_of(VAlignment a);
HAlignment inv(HAlignment a);
VAlignment inv(VAlignment a);
inline HAlignment widen(OuterHAlignment a) {
  constexpr HAlignment map[] = {HAlignment::Start, HAlignment::Left, HAlignment::Right,
                                HAlignment::End};
  return map[static_cast<int>(a)];
}
inline VAlignment widen(OuterVAlignment a) {
  return a == OuterVAlignment::Top ? VAlignment::Top : VAlignment::Bottom;
}

// The "+" of two alignments: one horizontal and one vertical make a 2D alignment.
StrResult<Alignment> add(Alignment a, Alignment b);

// The restricted variants, from an alignment; the messages end with its representation.
StrResult<HAlignment> to_h(Alignment a);
StrResult<OuterHAlignment> to_outer_h(Alignment a);
StrResult<VAlignment> to_v(Alignment a);
StrResult<OuterVAlignment> to_outer_v(Alignment a);
template <class T>
StrResult<T> restrict_to(Alignment a);
template <>
inline StrResult<HAlignment> restrict_to<HAlignment>(Alignment a) {
  return to_h(a);
}
template <>
inline StrResult<OuterHAlignment> restrict_to<OuterHAlignment>(Alignment a) {
  return to_outer_h(a);
}
template <>
inline StrResult<VAlignment> restrict_to<VAlignment>(Alignment a) {
  return to_v(a);
}
template <>
inline StrResult<OuterVAlignment> restrict_to<OuterVAlignment>(Alignment a) {
  return to_outer_v(a);
}

// An alignment whose horizontal and vertical components are restricted: the page's and
// the equation's number alignment.
template <class H, class V>
struct SpecificAlignment {
  Alignment::Kind kind = Alignment::Kind::H;
  H h{};
  V v{};
  friend bool operator==(const SpecificAlignment&, const SpecificAlignment&) = default;
};

// Element tables hash and print alignment fields with these.
void hash_value(utils::StableHasher& h, const Alignment& a);
inline void debug_value(std::string& out, const Alignment& a) { out += a.repr(); }
inline void hash_value(utils::StableHasher& h, HAlignment a) {
  h.write_u8(static_cast<std::uint8_t>(a));
}
inline void debug_value(std::string& out, HAlignment a) { out += name_of(a); }
inline void hash_value(utils::StableHasher& h, OuterVAlignment a) {
  h.write_u8(static_cast<std::uint8_t>(a));
}
inline void hash_value(utils::StableHasher& h, OuterHAlignment a) {
  h.write_u8(static_cast<std::uint8_t>(a));
}

// The field value of alignment-reading elements: the inner setting's components win.
Alignment fold(Alignment inner, Alignment outer);

template <>
struct Cast<Alignment> {
  static Value into(const Alignment& a) { return into_dyn(a); }
  static bool castable(const Value& v) { return dyn_cast<Alignment>(v) != nullptr; }
  static HintedStrResult<Alignment> from(const Value& v) {
    if (const Alignment* a = dyn_cast<Alignment>(v)) return *a;
    return std::unexpected(info().error(v));
  }
  static CastInfo info() { return CastInfo::of_type(Type{&Alignment::type_record()}); }
};

// The restricted enumerations: an alignment first, then the conversion's message alone.
template <class T>
struct RestrictedAlignmentCast {
  static bool castable(const Value& v) { return Cast<Alignment>::castable(v); }
  static HintedStrResult<T> from(const Value& v) {
    auto a = Cast<Alignment>::from(v);
    if (!a) return std::unexpected(std::move(a.error()));
    auto r = restrict_to<T>(*a);
    if (!r) return std::unexpected(HintedString(std::move(r.error())));
    return *r;
  }
  static CastInfo info() { return Cast<Alignment>::info(); }
};
template <>
struct Cast<HAlignment> : RestrictedAlignmentCast<HAlignment> {
  static Value into(HAlignment a) { return into_dyn(Alignment::of(a)); }
};
template <>
struct Cast<OuterHAlignment> : RestrictedAlignmentCast<OuterHAlignment> {
  static Value into(OuterHAlignment a) { return into_dyn(Alignment::of(widen(a))); }
};
template <>
struct Cast<VAlignment> : RestrictedAlignmentCast<VAlignment> {
  static Value into(VAlignment a) { return into_dyn(Alignment::of(a)); }
};
template <>
struct Cast<OuterVAlignment> : RestrictedAlignmentCast<OuterVAlignment> {
  static Value into(OuterVAlignment a) { return into_dyn(Alignment::of(widen(a))); }
};

inline HAlignment as_h(HAlignment a) { return a; }
inline HAlignment as_h(OuterHAlignment a) { return widen(a); }
inline VAlignment as_v(VAlignment a) { return a; }
inline VAlignment as_v(OuterVAlignment a) { return widen(a); }

template <class H, class V>
struct Cast<SpecificAlignment<H, V>> {
  using S = SpecificAlignment<H, V>;
  static Value into(const S& s) {
    Alignment a;
    a.kind = s.kind;
    a.h = as_h(s.h);
    a.v = as_v(s.v);
    return into_dyn(a);
  }
  static bool castable(const Value& v) { return Cast<Alignment>::castable(v); }
  static HintedStrResult<S> from(const Value& v) {
    auto a = Cast<Alignment>::from(v);
    if (!a) return std::unexpected(std::move(a.error()));
    S out;
    out.kind = a->kind;
    if (auto x = a->x()) {
      auto h = restrict_to<H>(Alignment::of(*x));
      if (!h) return std::unexpected(HintedString(std::move(h.error())));
      out.h = *h;
    }
    if (auto y = a->y()) {
      auto r = restrict_to<V>(Alignment::of(*y));
      if (!r) return std::unexpected(HintedString(std::move(r.error())));
      out.v = *r;
    }
    return out;
  }
  static CastInfo info() { return Cast<Alignment>::info(); }
};

// The fields "x" and "y": a component as an alignment, or none.
StrResult<Value> alignment_field(const Alignment& a, std::string_view name);

// One axis of an alignment with the text direction applied.
enum class ResolvedAlignment : std::uint8_t { Start, Center, End };

// Where content of this alignment starts within free space of `extent`.
Abs position(ResolvedAlignment a, Abs extent);

}  // namespace morvane::library
