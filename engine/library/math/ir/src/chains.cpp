#include "chains.hpp"

#include <memory>

namespace morvane::library::math::ir {

namespace {

// What both ways of making a chain do, inlined into each.
[[gnu::always_inline]] inline const StyleChain& make_chain_in(Resolver& r, const StyleChain& outer,
                                                              const Styles& constant,
                                                              Resolver::MadeChain& m) {
  // Chains over the same outer one, as a construct's two sides are, share its copy.
  const StyleChain* tail = r.kept_outer;
  if (tail == nullptr || !tail->same(outer)) {
    tail = r.last_made != nullptr && r.last_made->same(outer)
               ? r.last_made
               : std::construct_at(r.kept_slot(), outer);
    r.kept_outer = tail;
  }
  StyleChain* chain = r.kept_slot();
  if (constant.empty()) {
    std::construct_at(chain, *tail);
  } else {
    std::construct_at(chain, StyleChain(constant).with_tail(tail));
  }
  m = Resolver::MadeChain{outer.head().data(), outer.head_size(), outer.tail(), &constant, chain};
  r.made_used |= r.made_bit(m);
  r.last_made = chain;
  return *chain;
}

}  // namespace

const StyleChain& Resolver::make_chain(const StyleChain& outer, const Styles& constant,
                                       MadeChain& m) {
  return make_chain_in(*this, outer, constant, m);
}

const StyleChain& Resolver::make_chain(const StyleChain& outer, const Styles& constant,
                                       MadeChain& m, const ChainFields& fields) {
  const StyleChain& made = make_chain_in(*this, outer, constant, m);
  note_fields(made, fields);
  return made;
}

}  // namespace morvane::library::math::ir
