#pragma once
// Folding per-side and per-corner values: an inner setting (closer to the content) onto
// an outer one, member by member. An unset member is filled from outside; an explicit
// none never is. Strokes fold part by part through their own `fold`, found by argument
// lookup, so the stroke type plugs in when its module lands.

#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/layout/sides.hpp"

namespace morvane::library {

// Relative sides and corners: the inner member if set, else the outer one.
template <class T>
std::optional<T> fold_member(const std::optional<T>& inner, const std::optional<T>& outer) {
  return inner ? inner : outer;
}

template <class T>
Sides<std::optional<T>> fold(const Sides<std::optional<T>>& inner,
                             const Sides<std::optional<T>>& outer) {
  return {fold_member(inner.left, outer.left), fold_member(inner.top, outer.top),
          fold_member(inner.right, outer.right), fold_member(inner.bottom, outer.bottom)};
}

template <class T>
Corners<std::optional<T>> fold(const Corners<std::optional<T>>& inner,
                               const Corners<std::optional<T>>& outer) {
  return {fold_member(inner.top_left, outer.top_left),
          fold_member(inner.top_right, outer.top_right),
          fold_member(inner.bottom_right, outer.bottom_right),
          fold_member(inner.bottom_left, outer.bottom_left)};
}

// One side of three states: unset (outer optional empty), none (inner empty), a stroke.
template <class S>
using StrokeSide = std::optional<std::optional<S>>;

template <class S>
StrokeSide<S> fold_side(const StrokeSide<S>& inner, const StrokeSide<S>& outer) {
  if (!inner) return outer;
  if (!outer || !*inner || !*outer) return inner;
  return std::optional<S>(fold_stroke(**inner, **outer));
}

template <class S>
Sides<StrokeSide<S>> fold(const Sides<StrokeSide<S>>& inner, const Sides<StrokeSide<S>>& outer) {
  return {fold_side(inner.left, outer.left), fold_side(inner.top, outer.top),
          fold_side(inner.right, outer.right), fold_side(inner.bottom, outer.bottom)};
}

// The shared form of grid and table cells: a present stroke lives in a shared record;
// folding takes each stroke out of its record (moving it when the record has no other
// holder) and puts the result into a new one.
template <class S>
using SharedStrokeSide = std::optional<std::optional<std::shared_ptr<const S>>>;

template <class S>
S take_stroke(std::shared_ptr<const S>&& record) {
  if (record.use_count() == 1) return std::move(*std::const_pointer_cast<S>(record));
  return *record;
}

template <class S>
SharedStrokeSide<S> fold_side(SharedStrokeSide<S> inner, SharedStrokeSide<S> outer) {
  if (!inner) return outer;
  if (!outer || !*inner || !*outer) return inner;
  S folded = fold_stroke(take_stroke(std::move(**inner)), take_stroke(std::move(**outer)));
  return std::optional<std::shared_ptr<const S>>(std::make_shared<const S>(std::move(folded)));
}

template <class S>
Sides<SharedStrokeSide<S>> fold(Sides<SharedStrokeSide<S>> inner,
                                Sides<SharedStrokeSide<S>> outer) {
  return {fold_side(std::move(inner.left), std::move(outer.left)),
          fold_side(std::move(inner.top), std::move(outer.top)),
          fold_side(std::move(inner.right), std::move(outer.right)),
          fold_side(std::move(inner.bottom), std::move(outer.bottom))};
}

// Both custom: the contents fold; otherwise the inner value, so an inner auto stays auto.
template <class T>
Smart<T> fold(const Smart<T>& inner, const Smart<T>& outer) {
  if (!inner.is_auto() && !outer.is_auto())
    return Smart<T>::custom(fold(inner.custom_value(), outer.custom_value()));
  return inner;
}

// The folded read of a style property: the values set, innermost first, each folded
// under the accumulated value, and the result folded onto the default.
template <class T>
T fold_chain(std::span<const T> innermost_first, const T& fallback) {
  if (innermost_first.empty()) return fallback;
  T acc = innermost_first[0];
  for (std::size_t i = 1; i < innermost_first.size(); ++i) acc = fold(acc, innermost_first[i]);
  return fold(acc, fallback);
}

// Resolving stroke sides side by side: unset and none stay as they are.
template <class S, class Resolve>
auto resolve_sides(const Sides<StrokeSide<S>>& sides, Resolve&& resolve) {
  using R = decltype(resolve(std::declval<const S&>()));
  return sides.map([&](const StrokeSide<S>& side) -> StrokeSide<R> {
    if (!side) return std::nullopt;
    if (!*side) return std::optional<R>();
    return std::optional<R>(resolve(**side));
  });
}

}  // namespace morvane::library
