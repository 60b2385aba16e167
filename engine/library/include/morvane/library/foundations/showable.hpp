#pragma once
// Selectors that show rules accept: elements, labels, their `or`/`and`, and text on its
// own. Order and ancestry are left to introspection.

#include "morvane/library/foundations/selector.hpp"

namespace morvane::library {

// "this selector cannot be used with show"; `within` is refused with "this selector
// cannot currently be used with show" and a hint that support is planned.
HintedStrResult<void> check_showable(const Selector& s);

struct ShowableSelector {
  Selector selector;
  friend bool operator==(const ShowableSelector&, const ShowableSelector&) = default;
};

template <>
struct Cast<ShowableSelector> {
  static Value into(const ShowableSelector& s) { return into_dyn(s.selector); }
  static bool castable(const Value& v);
  static HintedStrResult<ShowableSelector> from(const Value& v);
  static CastInfo info();
};

}  // namespace morvane::library
