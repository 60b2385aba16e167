/*
 * Turns alignments into text, inverses, hashes and offsets, and merges or narrows them. An
 * alignment carries a kind that says whether its horizontal part, its vertical part or both count,
 * and nearly every function here branches on that kind first. Combining goes two ways: adding
 * demands one part per axis and fails otherwise, while folding cannot fail and lets the inner
 * value win. The narrowing functions accept a single kind and otherwise return an error that
 * quotes the rejected alignment's text.
 */
#include "morvane/library/layout/align.hpp"

namespace morvane::library {

std::string_view name_of(HAlignment a) {
  // Indexed by the enumerator's value, so the order here must match the enum; a new enumerator
  // needs an entry at the same place.
  constexpr std::string_view names[] = {"start", "left", "center", "right", "end"};
  return names[static_cast<int>(a)];
}
std::string_view name_of(VAlignment a) {
  constexpr std::string_view names[] = {"top", "horizon", "bottom"};
  return names[static_cast<int>(a)];
}

HAlignment inv(HAlignment a) {
  // Mirrors by position: index 1 (left) gives right, and center at index 2 maps to itself.
  constexpr HAlignment map[] = {HAlignment::End, HAlignment::Right, HAlignment::Center,
                                HAlignment::Left, HAlignment::Start};
  return map[static_cast<int>(a)];
}
VAlignment inv(VAlignment a) {
  constexpr VAlignment map[] = {VAlignment::Bottom, VAlignment::Horizon, VAlignment::Top};
  return map[static_cast<int>(a)];
}

std::optional<Axis> Alignment::axis() const {
  switch (kind) {
    case Kind::H:
      return Axis::X;
    case Kind::V:
      return Axis::Y;
    case Kind::Both:
      return std::nullopt;
  }
  return std::nullopt;
}

// Both parts are inverted whatever the kind, which is kept. The qualifier is needed because this
// member's name hides the free functions.
Alignment Alignment::inv() const { return Alignment{kind, library::inv(h), library::inv(v)}; }

std::string Alignment::repr() const {
  switch (kind) {
    case Kind::H:
      return std::string(name_of(h));
    case Kind::V:
      return std::string(name_of(v));
    case Kind::Both:
      return std::string(name_of(h)) + " + " + std::string(name_of(v));
  }
  return {};
}

// The kind goes in first, so a horizontal and a vertical alignment whose parts share the same
// number still feed different bytes.
void Alignment::hash(DynHasher& hasher) const {
  hasher.write_u8(static_cast<std::uint8_t>(kind));
  if (auto x = this->x()) hasher.write_u8(static_cast<std::uint8_t>(*x));
  if (auto y = this->y()) hasher.write_u8(static_cast<std::uint8_t>(*y));
}

void hash_value(utils::StableHasher& h, const Alignment& a) {
  h.write_u8(static_cast<std::uint8_t>(a.kind));
  if (auto x = a.x()) h.write_u8(static_cast<std::uint8_t>(*x));
  if (auto y = a.y()) h.write_u8(static_cast<std::uint8_t>(*y));
}

// The order of the operands doesn't matter: `top + left` and `left + top` both give `left + top`.
StrResult<Alignment> add(Alignment a, Alignment b) {
  using K = Alignment::Kind;
  auto fail = [](const char* m) -> StrResult<Alignment> {
    return std::unexpected(SharedString(m));
  };
  if (a.kind == K::H && b.kind == K::V) return Alignment::both(a.h, b.v);
  if (a.kind == K::V && b.kind == K::H) return Alignment::both(b.h, a.v);
  if (a.kind == K::H && b.kind == K::H) return fail("cannot add two horizontal alignments");
  if (a.kind == K::V && b.kind == K::V) return fail("cannot add two vertical alignments");
  if (a.kind == K::Both && b.kind == K::Both) return fail("cannot add two 2D alignments");
  // Equal kinds are gone by now, so one operand is 2D and the other has a single axis.
  if (a.kind == K::H || b.kind == K::H) return fail("cannot add a horizontal and a 2D alignment");
  return fail("cannot add a vertical and a 2D alignment");
}

namespace {
SharedString expected(const char* list, Alignment found) {
  return SharedString(std::string("expected ") + list + ", found " + found.repr());
}
}  // namespace

StrResult<HAlignment> to_h(Alignment a) {
  if (a.kind == Alignment::Kind::H) return a.h;
  return std::unexpected(expected("`start`, `left`, `center`, `right`, or `end`", a));
}
StrResult<OuterHAlignment> to_outer_h(Alignment a) {
  if (a.kind == Alignment::Kind::H && a.h != HAlignment::Center) {
    // The center slot only keeps the indices aligned; the condition above never lets it be read.
    constexpr OuterHAlignment map[] = {OuterHAlignment::Start, OuterHAlignment::Left,
                                       OuterHAlignment::Left, OuterHAlignment::Right,
                                       OuterHAlignment::End};
    return map[static_cast<int>(a.h)];
  }
  return std::unexpected(expected("`start`, `left`, `right`, or `end`", a));
}
StrResult<VAlignment> to_v(Alignment a) {
  if (a.kind == Alignment::Kind::V) return a.v;
  return std::unexpected(expected("`top`, `horizon`, or `bottom`", a));
}
StrResult<OuterVAlignment> to_outer_v(Alignment a) {
  if (a.kind == Alignment::Kind::V && a.v != VAlignment::Horizon) {
    return a.v == VAlignment::Top ? OuterVAlignment::Top : OuterVAlignment::Bottom;
  }
  return std::unexpected(expected("`top` or `bottom`", a));
}

// With inner `right`, outer `left + top` gives `right + top`, but outer `center` gives plain
// `right`.
Alignment fold(Alignment inner, Alignment outer) {
  using K = Alignment::Kind;
  switch (inner.kind) {
    case K::H:
      return outer.kind == K::H ? inner : Alignment::both(inner.h, outer.v);
    case K::V:
      return outer.kind == K::V ? inner : Alignment::both(outer.h, inner.v);
    case K::Both:
      return inner;
  }
  return inner;
}

// An extent of 40pt gives 0pt, 20pt or 40pt.
Abs position(ResolvedAlignment a, Abs extent) {
  switch (a) {
    case ResolvedAlignment::Start:
      return Abs::zero();
    case ResolvedAlignment::Center:
      return extent / 2;
    case ResolvedAlignment::End:
      return extent;
  }
  return Abs::zero();
}

}  // namespace morvane::library
