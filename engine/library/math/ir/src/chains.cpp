#include "chains.hpp"

#include <memory>

namespace morvane::library::math::ir {

// Here rather than with `keep`: the first chain an equation makes takes a run, and the
// path that makes it then has the run's allocation inlined.
void Resolver::new_kept_run() {
  constexpr std::size_t kRun = 16;
  // The equation's region takes its blocks from the same arenas: its first block then
  // holds the first chains too, without a block of the arenas of their own.
  void* block = region != nullptr
                    ? region->allocate(kRun * sizeof(StyleChain), alignof(StyleChain))
                    : arenas.bump.allocate(kRun * sizeof(StyleChain), alignof(StyleChain));
  kept_next = static_cast<StyleChain*>(block);
  kept_end = kept_next + kRun;
}

namespace {

// What both ways of making a chain do, inlined into each, on a run with the two slots
// it may take left. The slot takes the made chain with `fields`, or, without, with links
// no chain has.
[[gnu::always_inline]] inline const StyleChain& make_chain_in(Resolver& r, const StyleChain& outer,
                                                              const Styles& constant,
                                                              std::size_t slot,
                                                              const ChainFields* fields) {
  // Chains over the same outer one, as a construct's two sides are, share its copy.
  const StyleChain* tail = r.kept_outer;
  if (tail == nullptr || !tail->same(outer)) {
    tail = r.last_made != nullptr && r.last_made->same(outer)
               ? r.last_made
               : std::construct_at(r.kept_next++, outer);
    r.kept_outer = tail;
  }
  StyleChain* chain = r.kept_next++;
  std::construct_at(chain, StyleChain(constant).with_tail(tail));
  Resolver::MadeChain& m = r.made_chains.slots[slot];
  if (fields != nullptr)
    m.known = Resolver::KnownFields{chain->head().data(), chain->head_size(), tail, *fields};
  else
    m.known = Resolver::KnownFields{nullptr, 1, tail, {}};
  m.list = &constant;
  m.made = chain;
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
  const StyleChain& made = make_chain_in(r, outer, constant, slot, &fields);
  r.note_fields(made, fields);
  return made;
}

}  // namespace

const StyleChain& Resolver::make_chain(const StyleChain& outer, const Styles& constant,
                                       std::size_t slot) {
  if (!has_room(*this)) new_kept_run();
  return make_chain_in(*this, outer, constant, slot, nullptr);
}

const StyleChain& Resolver::make_chain(const StyleChain& outer, const Styles& constant,
                                       std::size_t slot, const ChainFields& fields) {
  if (!has_room(*this)) [[unlikely]]
    return make_on_new_run(*this, outer, constant, slot, fields);
  const StyleChain& made = make_chain_in(*this, outer, constant, slot, &fields);
  note_fields(made, fields);
  return made;
}

}  // namespace morvane::library::math::ir
