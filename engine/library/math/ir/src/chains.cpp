#include "chains.hpp"

#include <memory>

namespace morvane::library::math::ir {

namespace {

// What both ways of making a chain do, inlined into each, on a run with the two slots
// it may take left. A list that may be empty (`kMayBeEmpty`) makes a copy of the outer
// chain then; the lists of known fields never are.
template <bool kMayBeEmpty>
[[gnu::always_inline]] inline const StyleChain& make_chain_in(Resolver& r, const StyleChain& outer,
                                                              const Styles& constant,
                                                              std::size_t slot) {
  // Chains over the same outer one, as a construct's two sides are, share its copy.
  const StyleChain* tail = r.kept_outer;
  if (tail == nullptr || !tail->same(outer)) {
    tail = r.last_made != nullptr && r.last_made->same(outer)
               ? r.last_made
               : std::construct_at(r.kept_next++, outer);
    r.kept_outer = tail;
  }
  StyleChain* chain = r.kept_next++;
  if (kMayBeEmpty && constant.empty()) {
    std::construct_at(chain, *tail);
  } else {
    std::construct_at(chain, StyleChain(constant).with_tail(tail));
  }
  r.made_chains.slots[slot] =
      Resolver::MadeChain{outer.head().data(), outer.head_size(), outer.tail(), &constant, chain};
  r.made_used |= Resolver::made_bit(slot);
  r.last_made = chain;
  return *chain;
}

// Whether the kept run has the two slots a made chain may take.
bool has_room(const Resolver& r) { return r.kept_end - r.kept_next >= 2; }

// The same with known fields on a new run, out of line: the common path then saves no
// registers.
[[gnu::noinline]] const StyleChain& make_on_new_run(Resolver& r, const StyleChain& outer,
                                                    const Styles& constant, std::size_t slot,
                                                    const ChainFields& fields) {
  r.new_kept_run();
  const StyleChain& made = make_chain_in<false>(r, outer, constant, slot);
  r.note_fields(made, fields);
  return made;
}

}  // namespace

const StyleChain& Resolver::make_chain(const StyleChain& outer, const Styles& constant,
                                       std::size_t slot) {
  if (!has_room(*this)) new_kept_run();
  return make_chain_in<true>(*this, outer, constant, slot);
}

const StyleChain& Resolver::make_chain(const StyleChain& outer, const Styles& constant,
                                       std::size_t slot, const ChainFields& fields) {
  if (!has_room(*this)) [[unlikely]]
    return make_on_new_run(*this, outer, constant, slot, fields);
  const StyleChain& made = make_chain_in<false>(*this, outer, constant, slot);
  note_fields(made, fields);
  return made;
}

}  // namespace morvane::library::math::ir
