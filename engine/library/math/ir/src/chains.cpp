#include "chains.hpp"

namespace morvane::library::math::ir {

const StyleChain& make_known_chain(Resolver& r, const StyleChain& outer, const Styles& list,
                                   const ChainFields& fields, Resolver::MadeChain& m) {
  const StyleChain& made = r.make_chain(outer, list, m);
  r.note_fields(made, fields);
  return made;
}

}  // namespace morvane::library::math::ir
