/*
 * Declares which capabilities paragraphs, numbered lines, line markers and paragraph breaks have.
 * The sets differ by type, so a capability added to one of them does not reach the others.
 */
#pragma once
// The capability tables of the paragraph elements.

#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/show_caps.hpp"
#include "morvane/library/introspection/counter.hpp"

namespace morvane::library {

struct ParElem;
struct ParLine;
struct ParLineMarker;
struct ParbreakElem;
template <>
const Locatable& capability_of<Locatable, ParElem>();
template <>
const Tagged& capability_of<Tagged, ParElem>();
template <>
const Locatable& capability_of<Locatable, ParLine>();
template <>
const Locatable& capability_of<Locatable, ParLineMarker>();
// The marker is also Locatable and Count, so it combines a location and a counter role with the
// query exemption.
template <>
const QueryExempt& capability_of<QueryExempt, ParLineMarker>();
template <>
const Count& capability_of<Count, ParLineMarker>();
template <>
const Unlabellable& capability_of<Unlabellable, ParbreakElem>();

}  // namespace morvane::library
