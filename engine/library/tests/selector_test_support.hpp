/*
 * Gives heading and counter-display a `Locatable` table, and counter-display a `QueryExempt` one
 * too; the tests expect counter-display to be refused as not locatable all the same.
 */
#pragma once
// The capability tables of the selector test elements.

#include "morvane/library/foundations/locatable.hpp"
#include "selector_elements.hpp"

namespace morvane::library {

template <>
inline const Locatable& capability_of<Locatable, TestHeadingElem>() {
  // A static local, so the returned reference stays valid after the call.
  static const Locatable table{};
  return table;
}
template <>
inline const Locatable& capability_of<Locatable, TestCounterDisplayElem>() {
  static const Locatable table{};
  return table;
}
template <>
inline const QueryExempt& capability_of<QueryExempt, TestCounterDisplayElem>() {
  static const QueryExempt table{};
  return table;
}

}  // namespace morvane::library
