#pragma once
// The automatic spacing between neighbouring items, shared by the pass over a body's
// items and the bodies built straight into their lists.

#include <cstddef>
#include <variant>

#include "morvane/library/math/ir/item.hpp"

namespace morvane::library::math::ir::autospace {

inline constexpr Em kThin{1.0 / 6.0};
inline constexpr Em kMedium{2.0 / 9.0};
inline constexpr Em kThick{5.0 / 18.0};

inline void space_after(MathItem& i, Em amount) {
  if (Component* c = i.component(); c != nullptr && !c->props.rspace) c->props.rspace = amount;
}
inline void space_before(MathItem& i, Em amount) {
  if (Component* c = i.component(); c != nullptr && !c->props.lspace) c->props.lspace = amount;
}

inline bool keeps_space(const MathItem& i) {
  const Component* c = i.component();
  if (c == nullptr) return false;
  if (c->props.class_ == MathClass::Fence) return true;
  return c->props.spaced && (!c->props.class_ || *c->props.class_ == MathClass::Normal ||
                             *c->props.class_ == MathClass::Alphabetic);
}

// What the spacing between neighbours reads of an item's class and size, both sides in one
// look: a fenced item without an explicit class reads as its delimiter on each side.
struct Sides {
  MathClass as_prev;
  MathClass as_next;
  bool script;
};

[[gnu::always_inline]] inline Sides sides_of(const MathItem& i) {
  const Component* c = i.component();
  if (c == nullptr) return {i.effective_class(), i.effective_class(), false};
  const bool script = c->props.size == MathSize::Script || c->props.size == MathSize::ScriptScript;
  if (c->props.class_) return {*c->props.class_, *c->props.class_, script};
  if (const auto* f = std::get_if<Part<FencedItem>>(&c->kind)) {
    return {(*f)->close ? MathClass::Closing : MathClass::Normal,
            (*f)->open ? MathClass::Opening : MathClass::Normal, script};
  }
  return {MathClass::Normal, MathClass::Normal, script};
}

// May set the previous item's rspace or the next one's lspace; whether a space between
// them stays. `ps` and `ns` are what sides_of reads of them. Inlined into the pass over a
// body, which asks it for nearly every pair of neighbours.
[[gnu::always_inline]] inline bool spacing_keeps(MathItem& prev, const Sides& ps, bool space,
                                                 MathItem& next, const Sides& ns) {
  const MathClass p = ps.as_prev;
  const MathClass n = ns.as_next;
  if (n == MathClass::Punctuation) return false;
  if (p == MathClass::Opening) return false;
  if (p == MathClass::Punctuation && !ps.script) {
    space_after(prev, kThin);
    return false;
  }
  if (n == MathClass::Closing) return false;
  if (n == MathClass::Relation) {
    if (p == MathClass::Relation) return false;
    if (!ns.script) {
      space_before(next, kThick);
      return false;
    }
  }
  if (p == MathClass::Relation && !ps.script) {
    space_after(prev, kThick);
    return false;
  }
  if (p == MathClass::Binary && !ps.script) {
    space_after(prev, kMedium);
    return false;
  }
  if (n == MathClass::Binary && !ns.script) {
    space_before(next, kMedium);
    return false;
  }
  if (p == MathClass::Large) {
    if (n != MathClass::Fence && n != MathClass::Opening) space_after(prev, kThin);
    return false;
  }
  if (n == MathClass::Large) {
    space_before(next, kThin);
    return false;
  }
  return space && (keeps_space(prev) || keeps_space(next));
}

[[gnu::always_inline]] inline bool spacing_keeps(MathItem& prev, bool space, MathItem& next) {
  return spacing_keeps(prev, sides_of(prev), space, next, sides_of(next));
}

// A varying class after an operand is binary.
inline void settle_vary(const MathItem& prev, Component& c) {
  const Component* pc = prev.component();
  if (pc == nullptr) return;
  const MathClass k = pc->props.class_.value_or(MathClass::Normal);
  if (k == MathClass::Normal || k == MathClass::Alphabetic || k == MathClass::Closing ||
      k == MathClass::Fence)
    c.props.class_ = MathClass::Binary;
}

// The list's last item, a component just built there, spaced against the component
// before it as the pass over a body would, with a space between them if `space` and one
// stays. For a list of components and the spaces this kept alone.
[[gnu::always_inline]] inline void space_appended(ItemList& list, bool space) {
  const std::size_t n = list.size();
  if (n < 2) return;
  MathItem& prev = list[n - 2];
  MathItem& next = list[n - 1];
  Component* c = next.component();
  if (c->props.class_ == MathClass::Vary) settle_vary(prev, *c);
  if (spacing_keeps(prev, space, next)) list.insert(list.end() - 1, MathItem(SpaceItem{}));
}

}  // namespace morvane::library::math::ir::autospace
