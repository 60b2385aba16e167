/*
 * Declares, for four footnote element types, which capabilities each one has, as explicit
 * specializations of `capability_of` that return a reference to the table. The element types stay
 * incomplete, since they serve just as template arguments.
 */
#pragma once
// The capability tables of footnotes and their entries.

#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/show_caps.hpp"
#include "morvane/library/introspection/counter.hpp"

namespace morvane::library {

struct FootnoteElem;
struct FootnoteEntry;
struct FootnoteContainer;
struct FootnoteMarker;
template <>
const Count& capability_of<Count, FootnoteElem>();
template <>
const Locatable& capability_of<Locatable, FootnoteElem>();
template <>
const Tagged& capability_of<Tagged, FootnoteElem>();
template <>
const ShowSet& capability_of<ShowSet, FootnoteEntry>();
template <>
const Locatable& capability_of<Locatable, FootnoteEntry>();
template <>
const Tagged& capability_of<Tagged, FootnoteEntry>();
// The container and the marker get Locatable without Tagged, unlike the two types above.
template <>
const Locatable& capability_of<Locatable, FootnoteContainer>();
template <>
const Locatable& capability_of<Locatable, FootnoteMarker>();

}  // namespace morvane::library
