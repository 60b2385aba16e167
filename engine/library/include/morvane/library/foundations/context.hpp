#pragma once
// What contextual code knows about where it runs: the location in the document and the
// styles in force. Each accessor gives its fact or the one error that asks the user for
// a `context` expression. A context is a tracked input of memoised functions; its three
// questions are recorded with the hashes of their answers.

#include <cstdint>
#include <optional>

#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/memo/tracked.hpp"

namespace morvane::library {

class StyleChain;

// "can only be used when context is known", with its two hints.
HintedString context_unknown_error();

class Context {
 public:
  // The empty context: neither location nor styles.
  Context() = default;
  // `styles_hash` identifies the chain for memoisation (equal chains, equal hashes); when
  // it is zero, a chain that keeps its own hash gives that.
  Context(std::optional<Location> location, const StyleChain* styles,
          utils::Hash128 styles_hash = {});

  HintedStrResult<Location> location() const;
  HintedStrResult<const StyleChain*> styles() const;
  // Succeeds when the location or the styles are known; queries of the document ask it first.
  HintedStrResult<void> introspect() const;

  utils::Hash128 styles_hash() const { return styles_hash_; }

 private:
  std::optional<Location> location_;
  const StyleChain* styles_ = nullptr;
  utils::Hash128 styles_hash_{};
};

// The three questions as memoised code asks them, recorded on the handle's recorder.
HintedStrResult<Location> context_location(const memo::Tracked<Context>& context);
HintedStrResult<const StyleChain*> context_styles(const memo::Tracked<Context>& context);
HintedStrResult<void> context_introspect(const memo::Tracked<Context>& context);

// What element functions of `context` expressions hold: the function to call once the
// element has a location. There are no fields; any two such elements are equal.
struct ContextElem {
  Func func;
  static const ContentVtable& table();
  static Element elem() { return Element(table()); }
};

// Shows a located context element: calls its function in a context of the element's
// location and `styles`, and shows the result. `styles_hash` as for `Context`.
SourceResult<Content> context_rule(const Content& elem, Engine& engine, const StyleChain& styles,
                                   utils::Hash128 styles_hash = {});

}  // namespace morvane::library

namespace morvane::memo {

template <>
struct Surface<library::Context> {
  enum Kind : std::uint32_t { kLocation = 0, kStyles = 1, kIntrospect = 2 };
  struct Call {
    Kind kind = kLocation;
    void hash(utils::StableHasher& h) const { h.write_u32(kind); }
  };
  static utils::Hash128 replay(const library::Context& c, const Call& call);
};

}  // namespace morvane::memo
