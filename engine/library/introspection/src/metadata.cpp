// The metadata element's capability table.

#include "morvane/library/introspection/metadata.hpp"

#include "morvane/library/generated/introspection.hpp"

namespace morvane::library {

template <>
const Locatable& capability_of<Locatable, MetadataElem>() {
  static const Locatable cap;
  return cap;
}

}  // namespace morvane::library
