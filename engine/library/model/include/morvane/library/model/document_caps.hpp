#pragma once
// The capability tables of the document element.

#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/show_caps.hpp"

namespace morvane::library {

struct DocumentElem;
template <>
const ShowSet& capability_of<ShowSet, DocumentElem>();
template <>
const Locatable& capability_of<Locatable, DocumentElem>();
struct AssetElem;
template <>
const Locatable& capability_of<Locatable, AssetElem>();

}  // namespace morvane::library
