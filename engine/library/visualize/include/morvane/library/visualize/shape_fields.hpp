#pragma once
// The field types of the shape elements that the geometry module does not bring: sizes
// that may be fractions, fill rules, close modes and curve components, with the hashing
// and debug forms the generated element tables ask of every field type.

#include <bit>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/element_support.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/layout/axes.hpp"
#include "morvane/library/layout/fold.hpp"
#include "morvane/library/layout/length.hpp"
#include "morvane/library/layout/sides.hpp"
#include "morvane/library/visualize/geometry.hpp"
#include "morvane/library/visualize/paint.hpp"
#include "morvane/library/visualize/stroke.hpp"

namespace morvane::library {

namespace gen {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
}  // namespace gen

// A height: auto, a relative length or a fraction of the remaining room.
struct Sizing {
  std::variant<std::monostate, Rel, Fr> v;
  static Sizing automatic() { return Sizing{}; }
  static Sizing rel(Rel r) { return Sizing{r}; }
  friend bool operator==(const Sizing&, const Sizing&) = default;
};

template <>
struct Cast<Sizing> {
  static Value into(const Sizing& s);
  static bool castable(const Value& v);
  static HintedStrResult<Sizing> from(const Value& v);
  static CastInfo info();
};

enum class CloseMode : std::uint8_t { Smooth, Straight };

template <>
struct Cast<FillRule> {
  static Value into(FillRule r);
  static bool castable(const Value& v);
  static HintedStrResult<FillRule> from(const Value& v);
  static CastInfo info();
};
template <>
struct Cast<CloseMode> {
  static Value into(CloseMode m);
  static bool castable(const Value& v);
  static HintedStrResult<CloseMode> from(const Value& v);
  static CastInfo info();
};

// One component of a curve: a move, line, quadratic, cubic or close element.
struct CurveComponent {
  enum class Kind : std::uint8_t { Move, Line, Quad, Cubic, Close };
  Kind kind = Kind::Move;
  Content elem;
  friend bool operator==(const CurveComponent& a, const CurveComponent& b) {
    return a.kind == b.kind && a.elem == b.elem;
  }
};
template <>
struct Cast<CurveComponent> {
  static Value into(const CurveComponent& c) { return Value(c.elem); }
  static bool castable(const Value& v) { return Cast<Content>::castable(v); }
  static HintedStrResult<CurveComponent> from(const Value& v);
  static CastInfo info() { return CastInfo::of(Value::Kind::Content); }
};

// Field hashing: the value with its variant, as scripts would see it. The scalar kinds
// write those items directly (the same bytes `hash_value` of the value writes): every
// shape and block hashes a dozen of them.
inline void hash_value(utils::StableHasher& h, const Length& l) {
  h.write_isize(static_cast<std::int64_t>(Value::Kind::Length));
  h.write_u64(std::bit_cast<std::uint64_t>(l.abs));
  h.write_u64(std::bit_cast<std::uint64_t>(l.em));
}
inline void hash_value(utils::StableHasher& h, const Rel& r) {
  h.write_isize(static_cast<std::int64_t>(Value::Kind::Relative));
  h.write_u64(std::bit_cast<std::uint64_t>(r.rel.v));
  h.write_u64(std::bit_cast<std::uint64_t>(r.abs.abs));
  h.write_u64(std::bit_cast<std::uint64_t>(r.abs.em));
}
inline void hash_value(utils::StableHasher& h, const Angle& a) {
  h.write_isize(static_cast<std::int64_t>(Value::Kind::Angle));
  h.write_u64(std::bit_cast<std::uint64_t>(a.rad));
}
inline void hash_value(utils::StableHasher& h, FillRule r) {
  h.write_u8(static_cast<std::uint8_t>(r));
}
inline void hash_value(utils::StableHasher& h, CloseMode m) {
  h.write_u8(static_cast<std::uint8_t>(m));
}
inline void hash_value(utils::StableHasher& h, const Sizing& s) {
  if (const Rel* r = std::get_if<Rel>(&s.v)) return hash_value(h, *r);
  if (const Fr* f = std::get_if<Fr>(&s.v)) {
    h.write_isize(static_cast<std::int64_t>(Value::Kind::Fraction));
    h.write_u64(std::bit_cast<std::uint64_t>(f->v));
    return;
  }
  h.write_isize(static_cast<std::int64_t>(Value::Kind::Auto));
}
inline void hash_value(utils::StableHasher& h, const CurveComponent& c) { c.elem.hash(h); }
template <class T>
void hash_value(utils::StableHasher& h, const Axes<T>& a) {
  using utils::hash_value;
  hash_value(h, a.x);
  hash_value(h, a.y);
}
template <class T>
void hash_value(utils::StableHasher& h, const Sides<T>& s) {
  using utils::hash_value;
  for (const T* x : {&s.left, &s.top, &s.right, &s.bottom}) hash_value(h, *x);
}
template <class T>
void hash_value(utils::StableHasher& h, const Corners<T>& c) {
  using utils::hash_value;
  for (const T* x : {&c.top_left, &c.top_right, &c.bottom_right, &c.bottom_left}) hash_value(h, *x);
}

// Debug forms: the field's script value written out. Found by argument lookup from the
// generated debug operations, so it lives beside the field types.
template <class T>
concept ShapeDebugged = requires(const T& v) {
  Cast<T>::into(v);
}
&&!std::is_same_v<T, Content> && !gen::IsOptional<T>::value && !gen::IsVector<T>::value;
template <ShapeDebugged T>
void debug_value(std::string& out, const T& v) {
  out += repr(Cast<T>::into(v));
}
namespace gen {
using morvane::library::debug_value;
}

// The constructors and set rules whose arguments are not their fields one to one.
SourceResult<Content> square_construct(Engine& engine, Args& args);
SourceResult<Styles> square_set(Engine& engine, Args& args);
SourceResult<Content> circle_construct(Engine& engine, Args& args);
SourceResult<Styles> circle_set(Engine& engine, Args& args);

// A line built in code with a stroke of its own; the stroke replaces any set before.
struct LineElem;
LineElem with_stroke(LineElem line, Stroke stroke);

// `polygon.regular` and the scopes of polygon and curve.
Scope polygon_scope();
Scope curve_scope();
struct PolygonElem;
SourceResult<Content> regular_polygon(Engine& engine, std::optional<std::optional<Paint>> fill,
                                      std::optional<Smart<std::optional<Stroke>>> stroke,
                                      Length size, std::uint64_t vertices, Span span);

}  // namespace morvane::library
