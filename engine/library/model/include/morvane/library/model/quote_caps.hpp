/*
 * Declares, with QuoteElem only forward-declared, the capability_of specializations that have to
 * be visible before code first asks a quote for them.
 */
#pragma once
// The capability table of quotes.

#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/show_caps.hpp"

namespace morvane::library {

struct QuoteElem;
template <>
const ShowSet& capability_of<ShowSet, QuoteElem>();
template <>
const Locatable& capability_of<Locatable, QuoteElem>();
template <>
const Tagged& capability_of<Tagged, QuoteElem>();

}  // namespace morvane::library
