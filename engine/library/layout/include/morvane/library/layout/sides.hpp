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

inline constexpr const char* kSideKeys[] = {"left", "top", "right", "bottom", "x", "y", "rest"};
inline constexpr const char* kCornerKeys[] = {"top-left",    "top-right", "bottom-right",
                                              "bottom-left", "left",      "top",
                                              "right",       "bottom",    "rest"};

// Where each of `keys` stands in a dictionary, found in one pass over it: whether any
// is there and whether another key is there too.
template <std::size_t N>
struct KeySlots {
  const Value* at[N] = {};
  bool any = false;
  bool stray = false;
};
template <std::size_t N>
KeySlots<N> sort_keys(const Dict& d, const char* const (&keys)[N]) {
  KeySlots<N> out;
  if (d.p == nullptr) return out;
  for (const auto& [slim_key, value] : d.p->entries) {
    const std::string_view key = slim_key;
    // The first letter turns most keys away before the whole comparison.
    std::size_t i = 0;
    while (i < N && (key.empty() || key[0] != keys[i][0] || key != keys[i])) ++i;
    if (i < N) {
      out.at[i] = &value;
      out.any = true;
    } else {
      out.stray = true;
    }
  }
  return out;
}

// Casts the values `slots` found, in `order` (the order that decides which error a
// dictionary of several bad values gives), into `got`; then refuses any other key.
template <class T, std::size_t N>
HintedStrResult<void> cast_slots(const Dict& d, const KeySlots<N>& slots,
                                 const char* const (&keys)[N], const std::size_t (&order)[N],
                                 std::optional<T> (&got)[N]) {
  for (const std::size_t i : order) {
    if (slots.at[i] == nullptr) continue;
    auto t = Cast<T>::from(*slots.at[i]);
    if (!t) return std::unexpected(std::move(t.error()));
    got[i].emplace(std::move(*t));
  }
  if (slots.stray) {
    const auto valid = key_list(keys);
    return std::unexpected(HintedString(dict_unexpected_keys(leftover_keys(d, keys), &valid)));
  }
  return {};
}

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
    // The result is built in place and every path returns it: a stroke per side is
    // large, and returning another object would move all four sides once more.
    HintedStrResult<S> result{std::in_place};
    const auto fail = [&](HintedString error) { result = std::unexpected(std::move(error)); };
    const Dict* d = v.get_if<Dict>();
    if (d != nullptr && d->size() == 0) return result;
    if (d != nullptr) {
      const auto slots = sort_keys(*d, kSideKeys);
      if (slots.any) {
        // Cast from the widest key to the narrowest (rest, x, y, then each side), which is
        // also the order that decides which of several bad values is reported, so each
        // value is cast straight into the sides it serves, and a narrower key's value
        // replaces a wider one's. A value that serves one side only is moved there.
        S& out = *result;
        std::optional<T>* sides[] = {&out.left, &out.top, &out.right, &out.bottom};
        constexpr std::size_t order[] = {6, 4, 5, 0, 1, 2, 3};
        for (const std::size_t i : order) {
          if (slots.at[i] == nullptr) continue;
          auto t = Cast<T>::from(*slots.at[i]);
          if (!t) {
            fail(std::move(t.error()));
            return result;
          }
          if (i < 4) {
            sides[i]->emplace(std::move(*t));
          } else if (i == 4) {
            out.left.emplace(*t);
            out.right.emplace(std::move(*t));
          } else if (i == 5) {
            out.top.emplace(*t);
            out.bottom.emplace(std::move(*t));
          } else {
            out.left.emplace(*t);
            out.top.emplace(*t);
            out.right.emplace(*t);
            out.bottom.emplace(std::move(*t));
          }
        }
        if (slots.stray) {
          const auto valid = key_list(kSideKeys);
          fail(HintedString(dict_unexpected_keys(leftover_keys(*d, kSideKeys), &valid)));
          return result;
        }
        return result;
      }
    }
    if (Cast<T>::castable(v)) {
      auto t = Cast<T>::from(v);
      if (!t) {
        fail(std::move(t.error()));
        return result;
      }
      S& out = *result;
      out.left.emplace(*t);
      out.top.emplace(*t);
      out.right.emplace(*t);
      out.bottom.emplace(std::move(*t));
      return result;
    }
    if (d != nullptr) {
      fail(HintedString(dict_unexpected_keys(all_keys(*d), nullptr)));
    } else {
      fail(info().error(v));
    }
    return result;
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
    if (d != nullptr) {
      const auto slots = sort_keys(*d, kCornerKeys);
      if (slots.any) {
        // Indices into kCornerKeys: the four corners, left, top, right, bottom, rest.
        std::optional<T> got[9];
        constexpr std::size_t order[] = {8, 4, 5, 6, 7, 0, 1, 2, 3};
        if (auto ok = cast_slots(*d, slots, kCornerKeys, order, got); !ok)
          return std::unexpected(std::move(ok.error()));
        const auto& rest = got[8];
        const std::optional<T>& left = got[4] ? got[4] : rest;
        const std::optional<T>& top = got[5] ? got[5] : rest;
        const std::optional<T>& right = got[6] ? got[6] : rest;
        const std::optional<T>& bottom = got[7] ? got[7] : rest;
        // A corner's own value serves only that corner and is moved; the others are copied.
        const auto pick = [](std::optional<T>& corner, const std::optional<T>& vertical,
                             const std::optional<T>& horizontal) {
          return corner ? std::move(corner) : vertical ? vertical : horizontal;
        };
        // A corner prefers its vertical side over its horizontal one.
        return C{pick(got[0], top, left), pick(got[1], top, right), pick(got[2], bottom, right),
                 pick(got[3], bottom, left)};
      }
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
