#pragma once
// The value types of page settings: margins side by side with an optional two-sided
// (inside and outside) reading, the binding side, the parity of a page break and page
// ranges. The page margin is `Smart<Margin<Smart<Rel>>>`, the bleed `Margin<Rel>`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/dict.hpp"
#include "morvane/library/layout/align.hpp"
#include "morvane/library/layout/length.hpp"
#include "morvane/library/layout/sides.hpp"

namespace morvane::library {

// With `two_sided` true the left slot holds the inside margin and the right slot the
// outside one; unset says nothing about two-sidedness. An unset side is inherited.
template <class T>
struct Margin {
  Sides<std::optional<T>> sides;
  std::optional<bool> two_sided;
  friend bool operator==(const Margin&, const Margin&) = default;
};

// The inner value's sides where it sets them, and always its two-sidedness.
template <class T>
Margin<T> fold(const Margin<T>& inner, const Margin<T>& outer) {
  Margin<T> out;
  out.sides = {inner.sides.left ? inner.sides.left : outer.sides.left,
               inner.sides.top ? inner.sides.top : outer.sides.top,
               inner.sides.right ? inner.sides.right : outer.sides.right,
               inner.sides.bottom ? inner.sides.bottom : outer.sides.bottom};
  out.two_sided = inner.two_sided;
  return out;
}

namespace margin_detail {

inline constexpr const char* kValidKeys[] = {"left",   "top", "right", "bottom", "outside",
                                             "inside", "x",   "y",     "rest"};

HintedString mutually_exclusive();
std::vector<std::string> leftover(const Dict& d);

template <class T>
HintedStrResult<Margin<T>> from_dict(const Dict& d) {
  const char* const order[] = {"rest",    "x",      "y",    "top",  "bottom",
                               "outside", "inside", "left", "right"};
  std::optional<T> got[9];
  for (std::size_t i = 0; i < 9; ++i) {
    auto t = sides_detail::take<T>(d, order[i]);
    if (!t) return std::unexpected(std::move(t.error()));
    got[i] = std::move(*t);
  }
  const auto& [rest, x, y, top, bottom, outside, inside, left, right] = got;
  const bool io = inside || outside, lr = left || right;
  if (io && lr) return std::unexpected(mutually_exclusive());
  if (auto keys = leftover(d); !keys.empty()) {
    const std::vector<std::string> valid(std::begin(kValidKeys), std::end(kValidKeys));
    return std::unexpected(HintedString(dict_unexpected_keys(keys, &valid)));
  }
  const std::optional<T> xv = x ? x : rest, yv = y ? y : rest;
  Margin<T> m;
  m.sides.top = top ? top : yv;
  m.sides.bottom = bottom ? bottom : yv;
  m.sides.left = inside ? inside : (left ? left : xv);
  m.sides.right = outside ? outside : (right ? right : xv);
  if (io)
    m.two_sided = true;
  else if (lr)
    m.two_sided = false;
  return m;
}

template <class T>
Value into(const Margin<T>& m) {
  const auto& s = m.sides;
  if (m.two_sided != true && s.left && s.is_uniform()) return Cast<T>::into(*s.left);
  Dict d;
  auto put = [&](const char* key, const std::optional<T>& v) {
    if (v) dict_insert(d, key, Cast<T>::into(*v));
  };
  put("top", s.top);
  put("bottom", s.bottom);
  if (m.two_sided == true) {
    put("inside", s.left);
    put("outside", s.right);
  } else {
    put("left", s.left);
    put("right", s.right);
  }
  return Value(std::move(d));
}

}  // namespace margin_detail

// The bleed: a relative length for every side or a dictionary of sides; never auto.
template <>
struct Cast<Margin<Rel>> {
  static Value into(const Margin<Rel>& m) { return margin_detail::into(m); }
  static bool castable(const Value& v) {
    return Cast<Rel>::castable(v) || v.kind() == Value::Kind::Dict;
  }
  static HintedStrResult<Margin<Rel>> from(const Value& v) {
    if (const Dict* d = v.get_if<Dict>()) return margin_detail::from_dict<Rel>(*d);
    if (Cast<Rel>::castable(v)) {
      auto r = Cast<Rel>::from(v);
      if (!r) return std::unexpected(std::move(r.error()));
      return Margin<Rel>{Sides<std::optional<Rel>>::splat(*r), std::nullopt};
    }
    return std::unexpected(info().error(v));
  }
  static CastInfo info() { return Cast<Rel>::info() + CastInfo::of(Value::Kind::Dict); }
};

// The page margin: auto as a whole, or sides that may each be auto.
using PageMargin = Smart<Margin<Smart<Rel>>>;

template <>
struct Cast<Margin<Smart<Rel>>> {
  static Value into(const Margin<Smart<Rel>>& m) { return margin_detail::into(m); }
  static bool castable(const Value& v) {
    return Cast<Rel>::castable(v) || v.kind() == Value::Kind::Dict;
  }
  static HintedStrResult<Margin<Smart<Rel>>> from(const Value& v) {
    if (const Dict* d = v.get_if<Dict>()) return margin_detail::from_dict<Smart<Rel>>(*d);
    if (Cast<Rel>::castable(v)) {
      auto r = Cast<Rel>::from(v);
      if (!r) return std::unexpected(std::move(r.error()));
      return Margin<Smart<Rel>>{Sides<std::optional<Smart<Rel>>>::splat(Smart<Rel>::custom(*r)),
                                std::nullopt};
    }
    return std::unexpected(info().error(v));
  }
  static CastInfo info() { return Cast<Rel>::info() + CastInfo::of(Value::Kind::Dict); }
};

template <>
struct Cast<PageMargin> {
  static Value into(const PageMargin& m) {
    return m.is_auto() ? Value(AutoValue{}) : Cast<Margin<Smart<Rel>>>::into(m.custom_value());
  }
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Auto || Cast<Margin<Smart<Rel>>>::castable(v);
  }
  static HintedStrResult<PageMargin> from(const Value& v) {
    if (v.kind() == Value::Kind::Auto) return PageMargin();
    if (!Cast<Margin<Smart<Rel>>>::castable(v)) return std::unexpected(info().error(v));
    auto m = Cast<Margin<Smart<Rel>>>::from(v);
    if (!m) return std::unexpected(std::move(m.error()));
    return PageMargin::custom(std::move(*m));
  }
  static CastInfo info() {
    return Cast<Rel>::info() + CastInfo::of(Value::Kind::Auto) + CastInfo::of(Value::Kind::Dict);
  }
};

// The side pages are bound on; auto (in `Smart`) follows the text direction.
enum class PageBinding : std::uint8_t { Left, Right };

template <>
struct Cast<PageBinding> {
  static Value into(PageBinding b);
  static bool castable(const Value& v) { return Cast<Alignment>::castable(v); }
  static HintedStrResult<PageBinding> from(const Value& v);
  static CastInfo info() { return Cast<Alignment>::info(); }
};

// Whether the page after a break must be even or odd.
enum class Parity : std::uint8_t { Even, Odd };

template <>
struct Cast<Parity> {
  static Value into(Parity p);
  static bool castable(const Value& v);
  static HintedStrResult<Parity> from(const Value& v);
  static CastInfo info();
};

void hash_value(utils::StableHasher& h, Parity p);
namespace gen {
void debug_value(std::string& out, Parity p);
}  // namespace gen

// Page numbers from 1; an unset bound is open on that side, both bounds are inclusive.
struct PageRanges {
  struct Range {
    std::optional<std::uint64_t> start;
    std::optional<std::uint64_t> end;
  };
  std::vector<Range> ranges;

  bool includes_page(std::uint64_t page) const;
  // A zero-based index: index 0 is page 1.
  bool includes_page_index(std::uint64_t index) const { return includes_page(index + 1); }
};

}  // namespace morvane::library
