#pragma once
// The capability tables of the bibliography element, and its term for the local name.

#include <string_view>

#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/text/terms.hpp"

namespace morvane::library {

struct BibliographyElem;
template <>
const Locatable& capability_of<Locatable, BibliographyElem>();

}  // namespace morvane::library

namespace morvane::library::text {

template <>
struct LocalName<BibliographyElem> {
  static constexpr std::string_view key = "bibliography";
};

}  // namespace morvane::library::text
