/*
 * Ties outlines, their entries and the prefix records to their capability tables through
 * specializations of `capability_of`. The outline alone adds ShowSet to Locatable and Tagged.
 */
#pragma once
// The capability tables of outlines, their entries and prefix records.

#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/show_caps.hpp"

namespace morvane::library {

struct OutlineElem;
struct OutlineEntry;
struct PrefixInfo;
template <>
const ShowSet& capability_of<ShowSet, OutlineElem>();
template <>
const Locatable& capability_of<Locatable, OutlineElem>();
template <>
const Tagged& capability_of<Tagged, OutlineElem>();
template <>
const Locatable& capability_of<Locatable, OutlineEntry>();
template <>
const Tagged& capability_of<Tagged, OutlineEntry>();
// Locatable without Tagged, unlike the outline and its entries.
template <>
const Locatable& capability_of<Locatable, PrefixInfo>();

}  // namespace morvane::library
