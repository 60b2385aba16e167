/*
 * Declares the capabilities of bullet lists, enumerations and term lists in one pattern: the list
 * type is Locatable and Tagged, its item type is Tagged alone. A change to one kind usually has to
 * be weighed for the other two.
 */
#pragma once
// The capability tables of bullet lists and their items.

#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/show_caps.hpp"

namespace morvane::library {

struct ListElem;
struct ListItem;
// Locatable is declared here for the list and not for its item.
template <>
const Locatable& capability_of<Locatable, ListElem>();
template <>
const Tagged& capability_of<Tagged, ListElem>();
template <>
const Tagged& capability_of<Tagged, ListItem>();

struct EnumElem;
struct EnumItem;
template <>
const Locatable& capability_of<Locatable, EnumElem>();
template <>
const Tagged& capability_of<Tagged, EnumElem>();
template <>
const Tagged& capability_of<Tagged, EnumItem>();

struct TermsElem;
struct TermItem;
template <>
const Locatable& capability_of<Locatable, TermsElem>();
template <>
const Tagged& capability_of<Tagged, TermsElem>();
template <>
const Tagged& capability_of<Tagged, TermItem>();

}  // namespace morvane::library
