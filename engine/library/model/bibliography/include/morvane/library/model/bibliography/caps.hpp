#pragma once
// The capability tables of the bibliography element.

#include "morvane/library/foundations/locatable.hpp"

namespace morvane::library {

struct BibliographyElem;
template <>
const Locatable& capability_of<Locatable, BibliographyElem>();

}  // namespace morvane::library
