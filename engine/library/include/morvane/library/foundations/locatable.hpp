#pragma once
// Selectors whose matches have locations: what queries, counters and states take. The
// capability `Locatable` gives an element a location during realization; `QueryExempt`
// marks located elements that selectors for queries may still not name.

#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/context.hpp"
#include "morvane/library/foundations/selector.hpp"

namespace morvane::library {

struct Locatable {};
struct QueryExempt {};

// Passes when every element the selector names is locatable and not exempt; else the
// first failure met, depth first: "{} is not locatable", "text is not locatable",
// "capability is not locatable".
StrResult<void> check_locatable(const Selector& s);

struct LocatableSelector {
  Selector selector;

  // The one element the selector matches, through the context's introspection; a
  // location selector answers at once.
  SourceResult<Location> resolve_unique(Engine& engine, const memo::Tracked<Context>& context,
                                        Span span) const;

  void debug(std::string& out) const {
    out += "LocatableSelector(";
    selector.debug(out);
    out += ')';
  }
  friend bool operator==(const LocatableSelector&, const LocatableSelector&) = default;
  void hash(utils::StableHasher& h) const;
};

template <>
struct Cast<LocatableSelector> {
  static Value into(const LocatableSelector& s) { return into_dyn(s.selector); }
  static bool castable(const Value& v);
  static HintedStrResult<LocatableSelector> from(const Value& v);
  static CastInfo info();
};

}  // namespace morvane::library
