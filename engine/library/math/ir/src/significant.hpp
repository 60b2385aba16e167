#pragma once
// What a body's lists hold, read alike: raw items, or plain items when the body has no
// line breaks and alignment points; and where the last significant one is.

#include <cstddef>
#include <optional>
#include <variant>

#include "morvane/library/math/ir/item.hpp"

namespace morvane::library::math::ir {

inline MathItem* item_of(RawMathItem& r) { return r.item(); }
inline const MathItem* item_of(const RawMathItem& r) { return r.item(); }
inline MathItem* item_of(MathItem& i) { return &i; }
inline const MathItem* item_of(const MathItem& i) { return &i; }

// A tag or an ignorant item, which the end of a body looks past.
template <class T>
bool skipped_at_end(const T& r) {
  const MathItem* i = item_of(r);
  return i != nullptr && (std::holds_alternative<TagItem>(i->v) || i->is_ignorant());
}

// The end of what in [first, last) stands up to its last item that is not a tag or
// ignorant: `first` when there is none.
template <class T>
T* past_significant(T* first, T* last) {
  while (last != first && skipped_at_end(last[-1])) --last;
  return last;
}

// The index of the last item that is not a tag or ignorant, or none.
template <class List>
std::optional<std::size_t> last_significant(const List& out) {
  const auto* const first = out.data();
  const auto* const end = past_significant(first, first + out.size());
  if (end == first) return std::nullopt;
  return static_cast<std::size_t>(end - first) - 1;
}

}  // namespace morvane::library::math::ir
