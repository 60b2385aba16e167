#pragma once
// The capability tables of the bibliography element, and its term for the local name.

#include <string_view>

#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/show_caps.hpp"
#include "morvane/library/text/terms.hpp"

namespace morvane::library {

struct BibliographyElem;
struct CiteElem;
struct CiteGroupElem;
template <>
const Locatable& capability_of<Locatable, BibliographyElem>();
template <>
const Locatable& capability_of<Locatable, CiteGroupElem>();
// Located so that a bibliography's target can claim a citation.
template <>
const Locatable& capability_of<Locatable, CiteElem>();
// Inside a bibliography: an unnumbered title, and the indent of indented entry parts.
template <>
const ShowSet& capability_of<ShowSet, BibliographyElem>();
// Both record the text language and region where they stand, for their locale.
template <>
const Synthesize& capability_of<Synthesize, BibliographyElem>();
template <>
const Synthesize& capability_of<Synthesize, CiteElem>();

}  // namespace morvane::library

namespace morvane::library::text {

template <>
struct LocalName<BibliographyElem> {
  static constexpr std::string_view key = "bibliography";
};

}  // namespace morvane::library::text
