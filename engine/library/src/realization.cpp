// The capabilities realization reads from the elements of this library.

#include "morvane/library/realization.hpp"

#include "content_elements.hpp"

namespace morvane::library {

template <>
const Tagged& capability_of<Tagged, RawElem>() {
  static const Tagged cap;
  return cap;
}
template <>
const FigureKindMarker& capability_of<FigureKindMarker, RawElem>() {
  static const FigureKindMarker cap;
  return cap;
}

}  // namespace morvane::library
