#pragma once
// The capability tables of links and link markers.

#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/show_caps.hpp"

namespace morvane::library {

struct LinkElem;
struct LinkMarker;
template <>
const Locatable& capability_of<Locatable, LinkElem>();
template <>
const Tagged& capability_of<Tagged, LinkMarker>();

}  // namespace morvane::library
