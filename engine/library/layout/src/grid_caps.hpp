#pragma once
// The capabilities of the grid and table elements, for their generated tables.

#include "grid.hpp"
#include "morvane/library/foundations/locatable.hpp"
#include "table.hpp"
#include "morvane/library/foundations/show_caps.hpp"

namespace morvane::library {

// Equality over the field table alone: the resolved grid and the engine's flags on cells
// take no part in it.
template <class E>
bool public_fields_eq(const Content& a, const Content& b) {
  for (const FieldVtable& f : E::table().fields) {
    if (!f.eq(a, b)) return false;
  }
  return true;
}

template <>
const Synthesize& capability_of<Synthesize, GridElem>();
template <>
const Tagged& capability_of<Tagged, GridElem>();
template <>
const Synthesize& capability_of<Synthesize, TableElem>();
template <>
const Tagged& capability_of<Tagged, TableElem>();
template <>
const Locatable& capability_of<Locatable, TableElem>();
template <>
const FigureKindMarker& capability_of<FigureKindMarker, TableElem>();

}  // namespace morvane::library
