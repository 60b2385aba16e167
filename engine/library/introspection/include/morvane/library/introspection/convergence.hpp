#pragma once
// Recorded introspections: every question content asks about the laid-out document is
// performed through `Engine::introspect` and kept in the sink. When the compile loop
// gives up, each recorded question of the last attempt is asked again of every
// attempt's introspector; the ones whose last two answers differ explain themselves in
// warnings, headed by one summary.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/introspection/introspector.hpp"
#include "morvane/library/library.hpp"
#include "morvane/library/world.hpp"

namespace morvane::library {

inline constexpr std::size_t kHistoryLength = 6;
using Introspectors = std::span<const Introspector* const, kHistoryLength>;

// One question's answers against the six introspectors: the empty one, those of the
// documents of attempts 1 to 4, and the final document's.
template <class A>
struct History {
  struct Entry {
    const Introspector* introspector = nullptr;
    A answer;
  };
  std::array<std::optional<Entry>, kHistoryLength> entries;

  const Entry& operator[](std::size_t i) const { return *entries[i]; }
  const Introspector& final_introspector() const {
    return *entries[kHistoryLength - 1]->introspector;
  }
};

// A kind of recorded question: a plain record of its inputs, with an answer type whose
// hash `hash_answer` writes, the question itself and the warning for a history that
// did not settle.
template <class K>
concept Introspect = requires(const K& k, Engine& engine, const memo::Tracked<Introspector>& i,
                              const History<typename K::Answer>& history, utils::StableHasher& h,
                              const typename K::Answer& a, std::string& out) {
  { k.introspect(engine, i) } -> std::same_as<typename K::Answer>;
  { k.diagnose(history) } -> std::same_as<SourceDiagnostic>;
  K::hash_answer(h, a);
  k.hash(h);
  k.debug(out);
  { k == k } -> std::convertible_to<bool>;
  { K::kName } -> std::convertible_to<const char*>;
};

template <class A, class K>
bool history_converged(const History<A>& history) {
  utils::StableHasher a;
  utils::StableHasher b;
  K::hash_answer(a, history[4].answer);
  K::hash_answer(b, history[5].answer);
  return a.finish128() == b.finish128();
}

// The one object form every kind is stored through.
template <Introspect K>
class IntrospectionOf final : public Introspection {
 public:
  explicit IntrospectionOf(K kind) : kind_(std::move(kind)) {}
  const K& kind() const { return kind_; }

  void debug(std::string& out) const override { kind_.debug(out); }
  utils::Hash128 type_identity() const override {
    static const utils::Hash128 id = utils::hash128(std::string_view(K::kName));
    return id;
  }
  std::optional<SourceDiagnostic> diagnose(const memo::Tracked<World>& world,
                                           Introspectors introspectors) const override {
    const Library& lib = world_library(world);
    History<typename K::Answer> history;
    for (std::size_t i = 0; i < kHistoryLength; ++i) {
      // A fresh engine per run: what the re-asking reports is dropped with its sink.
      Sink sink;
      const Traced traced;
      Engine engine(world, &lib, memo::Tracked<Introspector>(*introspectors[i]),
                    memo::Tracked<Traced>(traced), memo::TrackedMut<Sink>(sink), Route());
      history.entries[i].emplace(typename History<typename K::Answer>::Entry{
          introspectors[i], kind_.introspect(engine, engine.introspector)});
    }
    if (history_converged<typename K::Answer, K>(history)) return std::nullopt;
    return kind_.diagnose(history);
  }
  bool dyn_eq(const Introspection& other) const override {
    if (other.type_identity() != type_identity()) return false;
    return static_cast<const IntrospectionOf&>(other).kind_ == kind_;
  }
  void dyn_hash(utils::StableHasher& h) const override {
    h.write_u64(type_identity().lo);
    kind_.hash(h);
  }

 private:
  K kind_;
};

template <class K>
typename K::Answer Engine::introspect(K kind) {
  static_assert(Introspect<K>);
  // The answer first: the record goes into the sink only after it was asked.
  auto answer = kind.introspect(*this, introspector);
  sink_introspection(sink, std::make_shared<const IntrospectionOf<K>>(std::move(kind)));
  return answer;
}

// The warnings for a document that did not converge: none when every recorded question
// settled, else the summary followed by each unsettled question's warning.
Diagnostics analyze(const memo::Tracked<World>& world, Introspectors introspectors,
                    const utils::CowVec<std::shared_ptr<const Introspection>>& introspections);

// "the following {noun} were observed:" and one line per run, "run 1" to "run 5" and
// "final".
SharedString observed_values_hint(std::string_view noun,
                                  const std::array<std::string, kHistoryLength>& texts);

}  // namespace morvane::library
