#pragma once
// The metadata element's capability: every placed metadata element is located, so
// queries find it.

#include "morvane/library/foundations/locatable.hpp"

namespace morvane::library {

struct MetadataElem;
template <>
const Locatable& capability_of<Locatable, MetadataElem>();

}  // namespace morvane::library
