#pragma once
// The capability tables of strong emphasis, emphasis and the divider, and the divider's
// own styles.

#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/show_caps.hpp"

namespace morvane::library {

struct StrongElem;
struct EmphElem;
struct DividerElem;
template <>
const Locatable& capability_of<Locatable, StrongElem>();
template <>
const Tagged& capability_of<Tagged, StrongElem>();
template <>
const Locatable& capability_of<Locatable, EmphElem>();
template <>
const Tagged& capability_of<Tagged, EmphElem>();
template <>
const ShowSet& capability_of<ShowSet, DividerElem>();

// A line as wide as the container, 0.05em thick, with space above and below; the rest
// of the stroke comes from outer line styles.
Styles divider_show_set(const Content& elem, const StyleChain& styles);

}  // namespace morvane::library
