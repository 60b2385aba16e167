#pragma once
// The capability tables of the title element.

#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/show_caps.hpp"

namespace morvane::library {

struct TitleElem;
template <>
const ShowSet& capability_of<ShowSet, TitleElem>();
template <>
const Locatable& capability_of<Locatable, TitleElem>();
template <>
const Tagged& capability_of<Tagged, TitleElem>();

}  // namespace morvane::library
