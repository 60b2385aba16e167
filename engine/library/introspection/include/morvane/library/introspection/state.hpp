/*
 * Models a state as a key with an initial value, changed by update elements that carry the same
 * kind of key. Reads go through get, at and final_, which need a context and can fail, while
 * update only builds content. Two question structs carry a copy of the state, one with a location
 * and one without, and their answers are hashed the same way.
 */
#pragma once
// User state: a key and an initial value. Placed updates change it in document order;
// every read is a recorded question against the last laid-out document.

#include <string>

#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/context.hpp"
#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/introspection/convergence.hpp"

namespace morvane::library {

// The kind says which field counts: value for Set, func for Func. A default update is a Set with a
// default value, so a Func update must set both kind and func.
struct StateUpdate {
  enum class Kind : std::uint8_t { Set = 0, Func = 1 };
  Kind kind = Kind::Set;
  Value value;               // Set
  std::optional<Func> func;  // Func
};

struct StateUpdateElem {
  Str key;
  StateUpdate update;
  static const ContentVtable& table();
  static Element elem() { return Element(table()); }
};

// The values of a state: the initial one, then the value after each update.
using StateSequence = utils::CowVec<Value>;

struct State {
  Str key;
  Value init;

  SourceResult<Value> get(Engine& engine, const memo::Tracked<Context>& context, Span span) const;
  SourceResult<Value> at(Engine& engine, const memo::Tracked<Context>& context, Span span,
                         const LocatableSelector& selector) const;
  SourceResult<Value> final_(Engine& engine, const memo::Tracked<Context>& context,
                             Span span) const;
  // Leaves this state untouched and returns content; the change counts only once that content is
  // placed in the document.
  Content update(Span span, StateUpdate update) const;

  void debug(std::string& out) const;
  std::string repr() const;
  // Must stay in step with both hashes below, since equal states have to hash alike: the questions
  // compare with this operator and hash with hash_stable.
  friend bool operator==(const State& a, const State& b);
  void hash(DynHasher& h) const;
  void hash_stable(utils::StableHasher& h) const;
  static const TypeRecord& type_record();
};

template <>
struct Cast<State> {
  static Value into(const State& s) { return into_dyn(s); }
  static bool castable(const Value& v) { return dyn_cast<State>(v) != nullptr; }
  static HintedStrResult<State> from(const Value& v) {
    if (const auto* s = dyn_cast<State>(v)) return *s;
    return std::unexpected(info().error(v));
  }
  static CastInfo info() { return CastInfo::of_type(Type{&State::type_record()}); }
};

// With an initial value of 1, a Set to 5 and then a function that doubles, the sequence is 1, 5,
// 10. It holds one more value than there are updates, so it is not empty even without updates.
SourceResult<StateSequence> state_sequence(const State& state, Engine& engine);

// The answer is a result, so a failed read is also an answer that gets hashed and kept in the
// history.
struct StateAtIntrospection {
  using Answer = SourceResult<Value>;
  static constexpr const char* kName = "StateAtIntrospection";
  State state;
  Location location{};
  Span span = Span::detached();
  Answer introspect(Engine& engine, const memo::Tracked<Introspector>& i) const;
  SourceDiagnostic diagnose(const History<Answer>& history) const;
  static void hash_answer(utils::StableHasher& h, const Answer& a);
  friend bool operator==(const StateAtIntrospection& a, const StateAtIntrospection& b) {
    return a.state == b.state && a.location == b.location && a.span == b.span;
  }
  void hash(utils::StableHasher& h) const {
    state.hash_stable(h);
    h.write_u128(location.v);
    h.write_u64(span.into_raw());
  }
  void debug(std::string& out) const;
};

struct StateFinalIntrospection {
  using Answer = SourceResult<Value>;
  static constexpr const char* kName = "StateFinalIntrospection";
  State state;
  Span span = Span::detached();
  Answer introspect(Engine& engine, const memo::Tracked<Introspector>& i) const;
  SourceDiagnostic diagnose(const History<Answer>& history) const;
  static void hash_answer(utils::StableHasher& h, const Answer& a) {
    StateAtIntrospection::hash_answer(h, a);
  }
  friend bool operator==(const StateFinalIntrospection& a, const StateFinalIntrospection& b) {
    return a.state == b.state && a.span == b.span;
  }
  // Covers the same fields as equality above; there is no location, as the final value does not
  // depend on where it is asked.
  void hash(utils::StableHasher& h) const {
    state.hash_stable(h);
    h.write_u64(span.into_raw());
  }
  void debug(std::string& out) const;
};

}  // namespace morvane::library
