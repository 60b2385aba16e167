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

inline bool is_script(const MathItem& i) {
  const Component* c = i.component();
  return c != nullptr &&
         (c->props.size == MathSize::Script || c->props.size == MathSize::ScriptScript);
}

// A fenced item without an explicit class reads as its delimiter on that side. Inlined:
// each pair of neighbours asks it twice.
[[gnu::always_inline]] inline MathClass class_of(const MathItem& i, bool as_prev) {
  const Component* c = i.component();
  if (c != nullptr && !c->props.class_) {
    if (const auto* f = std::get_if<Part<FencedItem>>(&c->kind)) {
      if (as_prev && (*f)->close) return MathClass::Closing;
      if (!as_prev && (*f)->open) return MathClass::Opening;
    }
  }
  return i.effective_class();
}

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

// May set the previous item's rspace or the next one's lspace; whether a space between
// them stays. Inlined into the pass over a body, which asks it for nearly every pair of
// neighbours.
[[gnu::always_inline]] inline bool spacing_keeps(MathItem& prev, bool space, MathItem& next) {
  const MathClass p = class_of(prev, true);
  const MathClass n = class_of(next, false);
  const bool ps = is_script(prev);
  const bool ns = is_script(next);
  if (n == MathClass::Punctuation) return false;
  if (p == MathClass::Opening) return false;
  if (p == MathClass::Punctuation && !ps) {
    space_after(prev, kThin);
    return false;
  }
  if (n == MathClass::Closing) return false;
  if (n == MathClass::Relation) {
    if (p == MathClass::Relation) return false;
    if (!ns) {
      space_before(next, kThick);
      return false;
    }
  }
  if (p == MathClass::Relation && !ps) {
    space_after(prev, kThick);
    return false;
  }
  if (p == MathClass::Binary && !ps) {
    space_after(prev, kMedium);
    return false;
  }
  if (n == MathClass::Binary && !ns) {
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
