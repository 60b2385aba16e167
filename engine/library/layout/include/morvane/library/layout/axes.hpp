#pragma once
// Pairs of values, one per axis: points, sizes, gradient centres. Scripts write a pair
// as an array of exactly two items, x first.

#include <cstdint>
#include <optional>

#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/layout/length.hpp"

namespace morvane::library {

enum class Axis : std::uint8_t { X, Y };
inline Axis other(Axis a) { return a == Axis::X ? Axis::Y : Axis::X; }

template <class T>
struct Axes {
  T x{};
  T y{};

  static Axes splat(T v) { return Axes{v, v}; }
  template <class F>
  auto map(F&& f) const -> Axes<decltype(f(x))> {
    return {f(x), f(y)};
  }
  const T& get(Axis a) const { return a == Axis::X ? x : y; }
  T& get_mut(Axis a) { return a == Axis::X ? x : y; }
  friend bool operator==(const Axes&, const Axes&) = default;
};

using Size = Axes<Abs>;
using Point = Axes<Abs>;

inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
inline bool is_zero(Point p) { return p.x.is_zero() && p.y.is_zero(); }

// Whether `other` fits into `self` on both axes, forgiving rounding noise.
inline bool fits(Size self, Size other) { return self.x.fits(other.x) && self.y.fits(other.y); }

inline Axes<Abs> relative_to(const Axes<RelAbs>& a, Size size) {
  return {a.x.relative_to(size.x), a.y.relative_to(size.y)};
}

namespace axes_detail {
HintedString wrong_count();
}

// An array of exactly two items, each cast to T.
template <class T>
struct Cast<Axes<T>> {
  static Value into(const Axes<T>& a) {
    return Value(
        Array{utils::CowVec<Value>(std::vector<Value>{Cast<T>::into(a.x), Cast<T>::into(a.y)})});
  }
  static bool castable(const Value& v) { return v.kind() == Value::Kind::Array; }
  static HintedStrResult<Axes<T>> from(const Value& v) {
    const Array* arr = v.get_if<Array>();
    if (arr == nullptr) return std::unexpected(info().error(v));
    if (arr->items.size() != 2) return std::unexpected(axes_detail::wrong_count());
    auto x = Cast<T>::from(arr->items[0]);
    if (!x) return std::unexpected(std::move(x.error()));
    auto y = Cast<T>::from(arr->items[1]);
    if (!y) return std::unexpected(std::move(y.error()));
    return Axes<T>{std::move(*x), std::move(*y)};
  }
  static CastInfo info() { return CastInfo::of(Value::Kind::Array); }
};

}  // namespace morvane::library
