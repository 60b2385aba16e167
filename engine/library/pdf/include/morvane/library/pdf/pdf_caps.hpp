#pragma once
// The capability tables of the pdf module's elements.

#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/show_caps.hpp"

namespace morvane::library {

namespace pdf {
struct ArtifactElem;
struct PdfMarkerTag;
struct AttachElem;
}  // namespace pdf

template <>
const Tagged& capability_of<Tagged, pdf::ArtifactElem>();
template <>
const Tagged& capability_of<Tagged, pdf::PdfMarkerTag>();
template <>
const Locatable& capability_of<Locatable, pdf::AttachElem>();

}  // namespace morvane::library
