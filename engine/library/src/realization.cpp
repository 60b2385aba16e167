// The capabilities realization reads from the elements of this library, and the locator.

#include "morvane/library/realization.hpp"

#include "content_elements.hpp"

namespace morvane::library {

template <>
const Unlabellable& capability_of<Unlabellable, TagElem>() {
  static const Unlabellable cap;
  return cap;
}

template <>
const Tagged& capability_of<Tagged, HeadingElem>() {
  static const Tagged cap;
  return cap;
}

template <>
const Tagged& capability_of<Tagged, RawElem>() {
  static const Tagged cap;
  return cap;
}

Location Locator::next(utils::Hash128 key) {
  const std::uint64_t n = counts_[key]++;
  utils::StableHasher h;
  h.write_u128(key);
  h.write_u64(n);
  return Location{h.finish128()};
}

}  // namespace morvane::library
