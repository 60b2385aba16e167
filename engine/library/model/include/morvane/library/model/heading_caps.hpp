/*
 * Binds seven capabilities to the one heading type, so generic code can reach heading behaviour
 * through `capability_of` without the element's definition. A specialization must be declared
 * before its first use in a translation unit, so code asking for one of these pairs needs this
 * header first.
 */
#pragma once
// The capability tables of headings.

#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/show_caps.hpp"
#include "morvane/library/introspection/counter.hpp"
#include "morvane/library/model/supplement.hpp"

namespace morvane::library {

struct HeadingElem;
template <>
const Synthesize& capability_of<Synthesize, HeadingElem>();
template <>
const ShowSet& capability_of<ShowSet, HeadingElem>();
template <>
const Count& capability_of<Count, HeadingElem>();
template <>
const Refable& capability_of<Refable, HeadingElem>();
template <>
const Outlinable& capability_of<Outlinable, HeadingElem>();
template <>
const Locatable& capability_of<Locatable, HeadingElem>();
template <>
const Tagged& capability_of<Tagged, HeadingElem>();

}  // namespace morvane::library
