#pragma once
// The automatic spacing between neighbouring items, shared by the pass over a body's
// items and the bodies built straight into their lists.

#include <array>
#include <cstddef>
#include <cstdint>
#include <variant>

#include "morvane/library/math/ir/item.hpp"

namespace morvane::library::math::ir::autospace {

inline constexpr Em kThin{1.0 / 6.0};
inline constexpr Em kMedium{2.0 / 9.0};
inline constexpr Em kThick{5.0 / 18.0};

// Each of these reads an item as its component, and does nothing to any other item. The
// pass over a body knows which of its items are components, and skips the look.
inline void space_after(Component& c, Em amount) {
  if (!c.props.rspace) c.props.rspace = amount;
}
inline void space_after(MathItem& i, Em amount) {
  if (Component* c = i.component()) space_after(*c, amount);
}
inline void space_before(Component& c, Em amount) {
  if (!c.props.lspace) c.props.lspace = amount;
}
inline void space_before(MathItem& i, Em amount) {
  if (Component* c = i.component()) space_before(*c, amount);
}

inline bool keeps_space(const Component& c) {
  if (c.props.class_ == MathClass::Fence) return true;
  return c.props.spaced && (!c.props.class_ || *c.props.class_ == MathClass::Normal ||
                            *c.props.class_ == MathClass::Alphabetic);
}
inline bool keeps_space(const MathItem& i) {
  const Component* c = i.component();
  return c != nullptr && keeps_space(*c);
}

// What the spacing between neighbours reads of an item's class and size, both sides in one
// look: a fenced item without an explicit class reads as its delimiter on each side. Each
// side is kept as its row or column of the rule table: its class and whether it is of
// script size.
struct Sides {
  std::uint8_t as_prev;
  std::uint8_t as_next;
};

constexpr std::size_t kClassSlots = 16;

constexpr std::uint8_t side_key(MathClass c, bool script) {
  return static_cast<std::uint8_t>((static_cast<unsigned>(c) % kClassSlots) << 1 |
                                   (script ? 1 : 0));
}

[[gnu::always_inline]] inline Sides sides_of(const Component& c) {
  const bool script = c.props.size == MathSize::Script || c.props.size == MathSize::ScriptScript;
  if (c.props.class_) {
    const std::uint8_t k = side_key(*c.props.class_, script);
    return {k, k};
  }
  if (const auto* f = std::get_if<Part<FencedItem>>(&c.kind)) {
    return {side_key((*f)->close ? MathClass::Closing : MathClass::Normal, script),
            side_key((*f)->open ? MathClass::Opening : MathClass::Normal, script)};
  }
  const std::uint8_t k = side_key(MathClass::Normal, script);
  return {k, k};
}

[[gnu::always_inline]] inline Sides sides_of(const MathItem& i) {
  if (const Component* c = i.component()) return sides_of(*c);
  const std::uint8_t k = side_key(i.effective_class(), false);
  return {k, k};
}

// What the spacing between two neighbours does, from their classes and sizes alone: space
// the previous item's right or the next one's left by an amount, or leave a space between
// them to the items. Numbered densely from zero: the switch over a rule then jumps
// through its table without a range test.
enum Rule : std::uint8_t {
  kNone,
  // A space between them stays if either keeps it.
  kKeepSpace,
  kAfterThin,
  kAfterMedium,
  kAfterThick,
  kBeforeThin,
  kBeforeMedium,
  kBeforeThick,
};
constexpr std::uint8_t kRuleMask = 7;

constexpr std::uint8_t rule_of(MathClass p, bool p_script, MathClass n, bool n_script) {
  if (n == MathClass::Punctuation) return kNone;
  if (p == MathClass::Opening) return kNone;
  if (p == MathClass::Punctuation && !p_script) return kAfterThin;
  if (n == MathClass::Closing) return kNone;
  if (n == MathClass::Relation) {
    if (p == MathClass::Relation) return kNone;
    if (!n_script) return kBeforeThick;
  }
  if (p == MathClass::Relation && !p_script) return kAfterThick;
  if (p == MathClass::Binary && !p_script) return kAfterMedium;
  if (n == MathClass::Binary && !n_script) return kBeforeMedium;
  if (p == MathClass::Large) {
    return n != MathClass::Fence && n != MathClass::Opening ? kAfterThin : kNone;
  }
  if (n == MathClass::Large) return kBeforeThin;
  return kKeepSpace;
}

// The rule for every pair of side keys, the previous item's row by the next one's column:
// one load per pair of neighbours rather than the chain of class tests. Not `inline`: each
// user's own copy is addressed directly, not through the symbol table.
constexpr std::size_t kSideKeys = kClassSlots * 2;
constexpr auto kRules = [] {
  std::array<std::uint8_t, kSideKeys * kSideKeys> t{};
  for (std::size_t p = 0; p < kSideKeys; ++p) {
    for (std::size_t n = 0; n < kSideKeys; ++n) {
      t[p * kSideKeys + n] = rule_of(static_cast<MathClass>(p >> 1), (p & 1) != 0,
                                     static_cast<MathClass>(n >> 1), (n & 1) != 0);
    }
  }
  return t;
}();

// May set the previous item's rspace or the next one's lspace; whether a space between
// them stays. `ps` and `ns` are what sides_of reads of them. Inlined into the pass over a
// body, which asks it for nearly every pair of neighbours.
template <class Prev, class Next>
[[gnu::always_inline]] inline bool spacing_keeps(Prev& prev, const Sides& ps, bool space,
                                                 Next& next, const Sides& ns) {
  const std::uint8_t rule = kRules[std::size_t{ps.as_prev} * kSideKeys + ns.as_next];
  switch (rule & kRuleMask) {
    case kAfterThin:
      space_after(prev, kThin);
      return false;
    case kAfterMedium:
      space_after(prev, kMedium);
      return false;
    case kAfterThick:
      space_after(prev, kThick);
      return false;
    case kBeforeThin:
      space_before(next, kThin);
      return false;
    case kBeforeMedium:
      space_before(next, kMedium);
      return false;
    case kBeforeThick:
      space_before(next, kThick);
      return false;
    case kKeepSpace:
      return space && (keeps_space(prev) || keeps_space(next));
    case kNone:
    default:
      return false;
  }
}

[[gnu::always_inline]] inline bool spacing_keeps(MathItem& prev, bool space, MathItem& next) {
  return spacing_keeps(prev, sides_of(prev), space, next, sides_of(next));
}

// A varying class after an operand is binary.
inline void settle_vary(const Component& prev, Component& c) {
  const MathClass k = prev.props.class_.value_or(MathClass::Normal);
  if (k == MathClass::Normal || k == MathClass::Alphabetic || k == MathClass::Closing ||
      k == MathClass::Fence)
    c.props.class_ = MathClass::Binary;
}
inline void settle_vary(const MathItem& prev, Component& c) {
  if (const Component* pc = prev.component()) settle_vary(*pc, c);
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
