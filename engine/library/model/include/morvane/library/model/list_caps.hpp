#pragma once
// The capability tables of bullet lists and their items.

#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/show_caps.hpp"

namespace morvane::library {

struct ListElem;
struct ListItem;
template <>
const Locatable& capability_of<Locatable, ListElem>();
template <>
const Tagged& capability_of<Tagged, ListElem>();
template <>
const Tagged& capability_of<Tagged, ListItem>();

struct EnumElem;
template <>
const Locatable& capability_of<Locatable, EnumElem>();
template <>
const Tagged& capability_of<Tagged, EnumElem>();

struct TermsElem;
template <>
const Locatable& capability_of<Locatable, TermsElem>();
template <>
const Tagged& capability_of<Tagged, TermsElem>();

}  // namespace morvane::library
