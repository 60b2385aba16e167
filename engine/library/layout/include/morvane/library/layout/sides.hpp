#pragma once
// Values per side of a box and per corner: insets, outsets, radii, strokes. Scripts give
// one value for all four, or a dictionary by side ("left", "top", "right", "bottom",
// "x", "y", "rest") or by corner; a uniform container reads back as the one value.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/dict.hpp"
#include "morvane/library/layout/axes.hpp"

namespace morvane::library {

enum class Side : std::uint8_t { Left, Top, Right, Bottom };

template <class T>
struct Sides {
  T left{};
  T top{};
  T right{};
  T bottom{};

  static Sides splat(const T& v) { return Sides{v, v, v, v}; }
  template <class F>
  auto map(F&& f) const -> Sides<decltype(f(left))> {
    return {f(left), f(top), f(right), f(bottom)};
  }
  bool is_uniform() const { return left == top && top == right && right == bottom; }
  const T& get(Side s) const {
    switch (s) {
      case Side::Left:
        return left;
      case Side::Top:
        return top;
      case Side::Right:
        return right;
      case Side::Bottom:
        return bottom;
    }
    return left;
  }
  friend bool operator==(const Sides&, const Sides&) = default;
};

template <class T>
struct Corners {
  T top_left{};
  T top_right{};
  T bottom_right{};
  T bottom_left{};

  static Corners splat(const T& v) { return Corners{v, v, v, v}; }
  template <class F>
  auto map(F&& f) const -> Corners<decltype(f(top_left))> {
    return {f(top_left), f(top_right), f(bottom_right), f(bottom_left)};
  }
  bool is_uniform() const {
    return top_left == top_right && top_right == bottom_right && bottom_right == bottom_left;
  }
  friend bool operator==(const Corners&, const Corners&) = default;
};

inline bool is_zero(const Sides<RelAbs>& s) {
  return s.left.is_zero() && s.top.is_zero() && s.right.is_zero() && s.bottom.is_zero();
}
// Left and right against the width, top and bottom against the height.
inline Sides<Abs> relative_to(const Sides<RelAbs>& s, Size size) {
  return {s.left.relative_to(size.x), s.top.relative_to(size.y), s.right.relative_to(size.x),
          s.bottom.relative_to(size.y)};
}

namespace sides_detail {

// The keys of a dictionary that are not among `known`, in the dictionary's order.
std::vector<std::string> leftover_keys(const Dict& d, std::span<const char* const> known);
std::vector<std::string> all_keys(const Dict& d);
std::vector<std::string> key_list(std::span<const char* const> keys);
bool has_any(const Dict& d, std::span<const char* const> keys);

inline constexpr const char* kSideKeys[] = {"left", "top", "right", "bottom", "x", "y", "rest"};
inline constexpr const char* kCornerKeys[] = {"top-left",    "top-right", "bottom-right",
                                              "bottom-left", "left",      "top",
                                              "right",       "bottom",    "rest"};

// The value of `key` cast to T; nothing when the key is absent.
template <class T>
HintedStrResult<std::optional<T>> take(const Dict& d, const char* key) {
  const Value* v = d.get(key);
  if (v == nullptr) return std::optional<T>();
  auto t = Cast<T>::from(*v);
  if (!t) return std::unexpected(std::move(t.error()));
  return std::optional<T>(std::move(*t));
}

template <class T>
std::optional<T> first_of(const std::optional<T>& a, const std::optional<T>& b) {
  return a ? a : b;
}

template <class T>
Value dict_of(std::initializer_list<std::pair<const char*, const std::optional<T>*>> entries) {
  Dict d;
  for (const auto& [key, v] : entries) {
    if (*v) dict_insert(d, key, Cast<T>::into(**v));
  }
  return Value(std::move(d));
}

}  // namespace sides_detail

// One value for all sides, or a dictionary by side; unset sides are taken from further out.
template <class T>
struct Cast<Sides<std::optional<T>>> {
  using S = Sides<std::optional<T>>;
  static Value into(const S& s) {
    if (s.is_uniform() && s.left) return Cast<T>::into(*s.left);
    return sides_detail::dict_of<T>(
        {{"left", &s.left}, {"top", &s.top}, {"right", &s.right}, {"bottom", &s.bottom}});
  }
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Dict || Cast<T>::castable(v);
  }
  static HintedStrResult<S> from(const Value& v) {
    using namespace sides_detail;
    const Dict* d = v.get_if<Dict>();
    if (d != nullptr && d->size() == 0) return S{};
    if (d != nullptr && has_any(*d, kSideKeys)) {
      std::optional<T> got[7];
      const char* const order[] = {"rest", "x", "y", "left", "top", "right", "bottom"};
      for (std::size_t i = 0; i < 7; ++i) {
        auto t = take<T>(*d, order[i]);
        if (!t) return std::unexpected(std::move(t.error()));
        got[i] = std::move(*t);
      }
      const auto& [rest, x, y, left, top, right, bottom] = got;
      const std::optional<T> xv = first_of(x, rest), yv = first_of(y, rest);
      auto left_over = leftover_keys(*d, kSideKeys);
      if (!left_over.empty()) {
        const auto valid = key_list(kSideKeys);
        return std::unexpected(HintedString(dict_unexpected_keys(left_over, &valid)));
      }
      return S{first_of(left, xv), first_of(top, yv), first_of(right, xv), first_of(bottom, yv)};
    }
    if (Cast<T>::castable(v)) {
      auto t = Cast<T>::from(v);
      if (!t) return std::unexpected(std::move(t.error()));
      return S::splat(std::optional<T>(std::move(*t)));
    }
    if (d != nullptr)
      return std::unexpected(HintedString(dict_unexpected_keys(all_keys(*d), nullptr)));
    return std::unexpected(info().error(v));
  }
  static CastInfo info() { return Cast<T>::info() + CastInfo::of(Value::Kind::Dict); }
};

// One value for all corners, or a dictionary by corner, by side or "rest".
template <class T>
struct Cast<Corners<std::optional<T>>> {
  using C = Corners<std::optional<T>>;
  static Value into(const C& c) {
    if (c.is_uniform() && c.top_left) return Cast<T>::into(*c.top_left);
    return sides_detail::dict_of<T>({{"top-left", &c.top_left},
                                     {"top-right", &c.top_right},
                                     {"bottom-right", &c.bottom_right},
                                     {"bottom-left", &c.bottom_left}});
  }
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Dict || Cast<T>::castable(v);
  }
  static HintedStrResult<C> from(const Value& v) {
    using namespace sides_detail;
    const Dict* d = v.get_if<Dict>();
    if (d != nullptr && d->size() == 0) return C{};
    if (d != nullptr && has_any(*d, kCornerKeys)) {
      std::optional<T> got[9];
      const char* const order[] = {"rest",     "left",      "top",          "right",      "bottom",
                                   "top-left", "top-right", "bottom-right", "bottom-left"};
      for (std::size_t i = 0; i < 9; ++i) {
        auto t = take<T>(*d, order[i]);
        if (!t) return std::unexpected(std::move(t.error()));
        got[i] = std::move(*t);
      }
      const auto& rest = got[0];
      const auto left = first_of(got[1], rest), top = first_of(got[2], rest),
                 right = first_of(got[3], rest), bottom = first_of(got[4], rest);
      auto left_over = leftover_keys(*d, kCornerKeys);
      if (!left_over.empty()) {
        const auto valid = key_list(kCornerKeys);
        return std::unexpected(HintedString(dict_unexpected_keys(left_over, &valid)));
      }
      // A corner prefers its vertical side over its horizontal one.
      return C{first_of(got[5], first_of(top, left)), first_of(got[6], first_of(top, right)),
               first_of(got[7], first_of(bottom, right)), first_of(got[8], first_of(bottom, left))};
    }
    if (Cast<T>::castable(v)) {
      auto t = Cast<T>::from(v);
      if (!t) return std::unexpected(std::move(t.error()));
      return C::splat(std::optional<T>(std::move(*t)));
    }
    if (d != nullptr)
      return std::unexpected(HintedString(dict_unexpected_keys(all_keys(*d), nullptr)));
    return std::unexpected(info().error(v));
  }
  static CastInfo info() { return Cast<T>::info() + CastInfo::of(Value::Kind::Dict); }
};

// The vertices of a polygon: an array of points, each an array of x and y.
Value points_into_value(std::span<const Axes<Rel>> points);

}  // namespace morvane::library
