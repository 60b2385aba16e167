#pragma once
// The chains constructs put their parts under: the equation's size one step smaller,
// crampedness, or both. Their fields follow from the outer chain's and the list's known
// entries, so a new chain is made without reading its list.

#include "morvane/library/math/elements.hpp"
#include "resolver.hpp"

namespace morvane::library::math::ir {

// `outer` extended by the constant `list`, whose fields are those of `outer`
// (`outer_fields`) as `adjust` changes them. Inlined: half the chains a construct asks
// for were made before, and their lookup is then the whole of the work.
template <class Adjust>
[[gnu::always_inline]] inline const StyleChain& known_chain(Resolver& r, const StyleChain& outer,
                                                            const ChainFields& outer_fields,
                                                            const Styles& list, Adjust&& adjust) {
  const std::size_t slot = r.made_slot(outer, list);
  if (r.holds(slot, outer, list)) return r.found_in(slot);
  ChainFields fields = outer_fields;
  adjust(fields);
  return r.make_chain(outer, list, slot, fields);
}

// `outer` under `size`, and under crampedness too when `cramped`.
[[gnu::always_inline]] inline const StyleChain& sized_chain(Resolver& r, const StyleChain& outer,
                                                            const ChainFields& outer_fields,
                                                            MathSize size, bool cramped) {
  return known_chain(r, outer, outer_fields, style::styles_sized(size, cramped),
                     [&](ChainFields& f) {
                       f.size = size;
                       if (cramped) f.cramped = true;
                     });
}

// `outer` under crampedness alone.
[[gnu::always_inline]] inline const StyleChain& cramped_chain(Resolver& r, const StyleChain& outer,
                                                              const ChainFields& outer_fields) {
  return known_chain(r, outer, outer_fields, style::styles_cramped(),
                     [](ChainFields& f) { f.cramped = true; });
}

// Whether a field of element `E` that `own` leaves unset is unset on the chain too, when
// its getter gives the default: a chain whose fields say it sets no construct's field is
// not searched, and otherwise the lookup of the entry tells without reading a value.
template <class E, class T>
bool unset_under(const Settable<T>& own, std::uint8_t field, const StyleChain& styles,
                 const ChainFields& fields) {
  return !own && (!fields.constructs || styles.find(E::elem(), field) == nullptr);
}

}  // namespace morvane::library::math::ir
