// A counter's run through the document, the questions about it, its display and the
// counter type's constructor and methods.

#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/scope.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "morvane/library/introspection/counter.hpp"
#include "morvane/library/introspection/element_index.hpp"
#include "morvane/library/introspection/location_methods.hpp"
#include "morvane/library/introspection/query.hpp"
#include "morvane/library/library.hpp"
#include "morvane/library/model/supplement.hpp"
#include "morvane/memo/memoize.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace morvane::library {

namespace {

// Filter 0 is the `key` field of the update element. The selector matches the updates whose key
// gives the same value as this counter's, which leaves out the updates of other counters.
Selector make_update_selector(const Counter& c) {
  SelectorFilters f;
  f.push(SelectorFilter{0, c.key.into_value()});
  return Selector::elem(CounterUpdateElem::elem(), std::move(f));
}

// What every question about a counter starts from: the selector of its updates (with
// the selected elements, for a counter of a selector's elements) and the stable hash of
// the counter's key and that selector, which keys the counter's sequence.
struct Plan {
  Selector selector;
  utils::Hash128 key;
};

// The selector is hashed before it is moved into the plan. Its hash is part of the key because one
// counter can run over different selectors, as the page counter does for each document, and those
// runs must not share a sequence.
Plan make_plan(const Counter& c, Selector selector) {
  utils::StableHasher h;
  c.key.hash(h);
  h.write_u128(selector_hash(selector));
  return Plan{std::move(selector), h.finish128()};
}

// Every question about a counter selects its updates: one shared plan per named counter
// keeps the selector's hash, so that each question does not build and hash it again. A
// document naming counters without end stops adding them at the bound.
Plan update_plan(const Counter& c) {
  if (c.key.kind == CounterKey::Kind::Page) {
    // There is one page key, so a single plan serves every page counter. The language makes sure
    // that only one thread builds the static.
    static const Plan page = make_plan(c, make_update_selector(c));
    return page;
  }
  // Only names are kept in this map. A selector counter gets its update selector built afresh
  // here, as selected_plan keeps the finished pair.
  if (c.key.kind != CounterKey::Kind::Str) return make_plan(c, make_update_selector(c));
  constexpr std::size_t kBound = 4096;
  // Never released: a worker may still ask while the process exits.
  static auto* lock = new std::shared_mutex;
  static auto* shared = new std::unordered_map<std::string, Plan>;
  std::string name(c.key.str.view());
  {
    // Lookups share the lock and so do not hold each other up. The plan is copied out while the
    // lock is held, as the map may change right after.
    const std::shared_lock guard(*lock);
    if (auto it = shared->find(name); it != shared->end()) return it->second;
  }
  Plan made = make_plan(c, make_update_selector(c));
  const std::unique_lock guard(*lock);
  // Two workers may both miss and both build the plan. The first one in stays and the other's
  // emplace does nothing, which is harmless since equal counters give equal plans. At the bound
  // the new plan is returned but not kept.
  if (shared->size() < kBound) shared->emplace(std::move(name), made);
  return made;
}

// A counter of a selector's elements selects its updates and those elements: one shared
// plan per selector met, so that each question (a line number asks one for every line)
// does not build and hash the pair again. Selectors are told apart by their hashes, as
// the caches keyed by them are; at the bound, plans are made afresh.
Plan selected_plan(const Counter& c) {
  constexpr std::size_t kBound = 4096;
  // Never released: a worker may still ask while the process exits.
  static auto* lock = new std::shared_mutex;
  static auto* shared = new std::unordered_map<utils::Hash128, Plan, Hash128Key>;
  const utils::Hash128 key = selector_hash(*c.key.selector);
  {
    const std::shared_lock guard(*lock);
    if (auto it = shared->find(key); it != shared->end()) return it->second;
  }
  // The updates are selected together with the elements, so a single pass in document order sees
  // an element's step and an explicit update in the sequence they take effect.
  Plan made = make_plan(c, Selector::any_of({update_plan(c).selector, *c.key.selector}));
  const std::unique_lock guard(*lock);
  if (shared->size() < kBound) shared->emplace(key, made);
  return made;
}

// The plan of the questions at `location`: the page counter counts within the document
// the location lies in, where there is one.
Plan plan_at(const Counter& c, const memo::Tracked<Introspector>& introspector, Location location) {
  if (c.key.kind == CounterKey::Kind::Selector) return selected_plan(c);
  Plan plan = update_plan(c);
  if (c.key.kind == CounterKey::Kind::Page) {
    // Without a document around the location the plan stays unrestricted. With one, the selector
    // is narrowed to that document, which gives a new key, so that each document has a page
    // sequence of its own.
    if (const auto doc = introspector_document(introspector, location))
      return make_plan(c, Selector::within(std::move(plan.selector), Selector::location(*doc)));
  }
  return plan;
}

// What an element does to the counters that select it: its own update when it counts,
// else a step at level 1. This and its location are all a counter's run reads of it.
std::optional<CounterUpdate> update_of(const Content& elem) {
  if (const auto* count =
          static_cast<const Count*>(elem.elem().table().capability(type_id<Count>())))
    return count->update(elem);
  return CounterUpdate{};
}

// Entry 0 is the state before any update and entry k the state after the k-th selected element, so
// the list is one longer than the elements. Each entry also keeps the page it was reached on, from
// which the page counter goes on later.
SourceResult<CounterSequence> compute_sequence(const Counter& counter, const Selector& selector,
                                               Engine& engine) {
  CounterState state = CounterState::init(counter.is_page());
  std::uint64_t page = 1;
  std::vector<std::pair<CounterState, std::uint64_t>> list;
  list.emplace_back(state, 1);
  const ContentList elems = introspector_query_updates(engine.introspector, selector);
  list.reserve(elems.size() + 1);
  for (const auto& elem : elems) {
    // Pages count without any element of their own, so the pages passed since the last update are
    // added before this update applies. From state [1] on page 1, an update on page 3 first steps
    // by 2 to [3]; if it sets 10, the entry is [10] on page 3.
    if (counter.is_page()) {
      const std::uint64_t p = introspector_page(engine.introspector, *elem.location()).value_or(1);
      if (p > page) state.step(1, p - page);
      if (p != page) page = p;
    }
    const std::optional<CounterUpdate> u = update_of(elem);
    if (u) {
      if (auto ok = state.update(engine, *u); !ok) return std::unexpected(std::move(ok.error()));
    }
    // An entry is added even when the element brought no update. Lookups use the number of
    // selected elements as the index, so leaving one out would shift each later answer.
    list.emplace_back(state, page);
  }
  return CounterSequence(std::move(list));
}

}  // namespace

// This covers what a run reads from the elements themselves, their locations and updates, and
// nothing else of their content. The flags tell a missing location or update apart from one that
// is there, and the leading size fixes where the list ends.
void hash_updates(utils::StableHasher& h, const ContentList& list) {
  h.write_usize(list.size());
  for (const auto& elem : list) {
    const auto loc = elem.location();
    h.write_usize(loc ? 1 : 0);
    if (loc) h.write_u128(loc->v);
    const std::optional<CounterUpdate> u = update_of(elem);
    h.write_usize(u ? 1 : 0);
    if (u) u->hash(h);
  }
}

Selector Counter::select(const memo::Tracked<Introspector>& introspector, Location location) const {
  return plan_at(*this, introspector, location).selector;
}

namespace {

using IntrospectorReads = memo::RecordList<memo::ReadRecord<Introspector>>;

// The run through the sequence cache, keyed by the plan and the library.
SourceResult<CounterSequence> cached_sequence(const Counter& counter, const Plan& plan,
                                              const Library* library, memo::Tracked<World> world,
                                              memo::Tracked<Introspector> introspector,
                                              memo::Tracked<Traced> traced,
                                              memo::Tracked<Route> route,
                                              memo::TrackedMut<Sink> sink) {
  // One cache serves all counters. The plan and the library are hashed into the key, while the
  // world, introspector, traced value, route and sink go in as tracked handles, so that an entry
  // depends only on what the run asked of them.
  static auto& cache =
      memo::Cache<SourceResult<CounterSequence>, memo::Tracked<World>, memo::Tracked<Introspector>,
                  memo::Tracked<Traced>, memo::Tracked<Route>, memo::TrackedMut<Sink>>::make();
  utils::StableHasher h;
  h.write_u128(plan.key);
  h.write_u128(library->hash128());
  const Selector& selector = plan.selector;
  return memo::memoize(
      cache, h.finish128(),
      [&](memo::Tracked<World> w, memo::Tracked<Introspector> i, memo::Tracked<Traced> t,
          memo::Tracked<Route> outer, memo::TrackedMut<Sink> s) {
        // The run gets an engine built from the handles the cache passes in, not the caller's.
        // Reading through the caller's engine would go past the cache's recording, and an entry
        // could be reused although its inputs had changed.
        Engine inner(w, library, i, t, s, Route::nested(outer));
        return compute_sequence(counter, selector, inner);
      },
      world, introspector, traced, route, sink);
}

// The runs that read nothing but the introspector (no update calls a function), each as
// a lookup last got it, with the questions it was asked. Every number shown asks for its
// counter's run: through the cache that means trying the entries of earlier layouts
// first, each with its own questions, and the bookkeeping of five inputs. Here it is
// one run per counter, valid while the introspector answers its questions alike, which
// is what makes the cache's entry valid too; the caller records the same questions a
// hit of the cache gives it. Its entries age and go with the caches', and an entry
// holds one run, as long as the counter has updates.
class KnownRuns final : public memo::CacheBase {
 public:
  // A counter's plan and the library: compared in full, so that a lookup needs no hash
  // of the two.
  struct Key {
    utils::Hash128 plan;
    utils::Hash128 library;
    friend bool operator==(const Key&, const Key&) = default;
  };
  // The result together with the introspector questions that led to it. The sequence may also be
  // an error, which is kept and returned like any other result.
  struct Run {
    SourceResult<CounterSequence> sequence;
    IntrospectorReads reads;
    // The number of evictions since the last lookup. It is atomic and mutable so that `find` can
    // reset it on a shared run while holding only the shared lock.
    mutable std::atomic<std::size_t> age{0};
  };

  // The one instance is registered with the memo caches as it is made, which is how `evict` and
  // `drop_stale` come to be called on it.
  static KnownRuns& get() {
    // Never released: a worker may still ask while the process exits.
    static KnownRuns* runs = [] {
      auto* made = new KnownRuns;
      memo::register_cache(*made);
      return made;
    }();
    return *runs;
  }

  // A hit says only that a run is stored under the key, not that it still holds. The caller must
  // replay its questions first. The shared pointer keeps the run alive even if another thread
  // drops it in the meantime.
  std::shared_ptr<const Run> find(const Key& key) const {
    const std::shared_lock guard(lock_);
    auto it = runs_.find(key);
    if (it == runs_.end()) return nullptr;
    // The age is read first and written only when it is not already 0, so that workers asking for
    // the same counter do not keep writing to the same memory.
    if (it->second->age.load(std::memory_order_relaxed) != 0)
      it->second->age.store(0, std::memory_order_relaxed);
    return it->second;
  }

  // Stores the run under its key, in place of an older one if there is one. Replacing does not
  // make the map grow, so at the bound only a key not yet present empties it: with 1024 runs held,
  // a new key leaves just its own.
  void keep(const Key& key, std::shared_ptr<const Run> run) {
    // Runs let go of are destroyed after the lock is released, as the caches do theirs.
    Map dropped;
    const std::unique_lock guard(lock_);
    // A document naming counters without end: the runs kept so far go and others come.
    if (runs_.size() >= kBound && !runs_.contains(key)) dropped.swap(runs_);
    // The run it replaces goes with `run`, after the lock too.
    runs_.try_emplace(key).first->second.swap(run);
  }

  // Every run ages by one and goes once its age exceeds the limit. With a limit of 2, a run just
  // looked up survives two evictions and is dropped at the third. The list of dropped runs is
  // declared before the guard, so they are destroyed after the lock is released.
  void evict(std::size_t max_age) override {
    std::vector<std::shared_ptr<const Run>> dropped;
    const std::unique_lock guard(lock_);
    for (auto it = runs_.begin(); it != runs_.end();) {
      if (it->second->age.fetch_add(1, std::memory_order_relaxed) + 1 > max_age) {
        dropped.push_back(std::move(it->second));
        it = runs_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::size_t drop_stale(const memo::CurrentValue& value) override {
    // The runs kept here depend on the introspector alone, so a new value of any other tracked
    // type cannot make one stale.
    if (value.type != memo::tracked_type_id<Introspector>()) return 0;
    const auto& introspector = *static_cast<const Introspector*>(value.value);
    // Replayed without the lock, as the caches do: a question may reach other caches.
    std::vector<std::pair<Key, std::shared_ptr<const Run>>> held;
    {
      const std::shared_lock guard(lock_);
      // The copies share ownership of the runs, so these stay valid while they are replayed
      // without the lock.
      held.assign(runs_.begin(), runs_.end());
    }
    std::size_t dropped = 0;
    for (const auto& [key, run] : held) {
      if (memo::replays_equal<Introspector>(introspector, run->reads)) continue;
      const std::unique_lock guard(lock_);
      // While the lock was released another thread may have put a newer run under this key. Only
      // the very run that failed the replay is erased and counted; a replacement stays.
      if (auto it = runs_.find(key); it != runs_.end() && it->second == run) {
        runs_.erase(it);
        ++dropped;
      }
    }
    return dropped;
  }

  std::size_t entries() const override {
    const std::shared_lock guard(lock_);
    return runs_.size();
  }

 private:
  struct KeyHash {
    // Only the low halves of the two hashes go into the bucket choice. Keys that land together are
    // told apart by Key's comparison, which looks at all of both.
    std::size_t operator()(const Key& k) const noexcept {
      return static_cast<std::size_t>(k.plan.lo ^ (k.library.lo * 0x9e3779b97f4a7c15ULL));
    }
  };
  using Map = std::unordered_map<Key, std::shared_ptr<const Run>, KeyHash>;
  static constexpr std::size_t kBound = 1024;
  mutable std::shared_mutex lock_;
  Map runs_;
};

// Hands finished reads to whoever is recording on the caller's handle. A handle without a recorder
// has nobody to tell, so nothing is done.
template <class T>
void pass_on(const memo::Tracked<T>& to, const memo::RecordList<memo::ReadRecord<T>>& reads) {
  if (to.recorder() != nullptr) to.recorder()->record_all(reads);
}

// The counter's run under the introspector `i`, the questions behind it recorded on the
// engine's handles as a call of the cache records them.
SourceResult<CounterSequence> sequence_of(const Counter& counter, const Plan& plan, Engine& engine,
                                          const memo::Tracked<Introspector>& i) {
  KnownRuns& known = KnownRuns::get();
  const KnownRuns::Key key{plan.key, engine.library->hash128()};
  if (const auto run = known.find(key)) {
    // The kept run counts only if this introspector gives its questions the same answers. They are
    // then passed on, because an outer cached call depends on them just as if it had asked them
    // itself.
    if (memo::replays_equal<Introspector>(i.untracked(), run->reads)) {
      pass_on(i, run->reads);
      return run->sequence;
    }
  }
  // Through the cache, with what the call reads and pushes caught on the way: a run
  // that read only the introspector is kept.
  memo::ReadRecorder<World> world;
  // Each handle is rewrapped with a recorder of its own around the same value. This shows exactly
  // which inputs the run touched, which the caller's recorders, perhaps already holding other
  // reads, could not tell.
  memo::ReadRecorder<Introspector> reads;
  memo::ReadRecorder<Traced> traced;
  memo::ReadRecorder<Route> route;
  memo::PushRecorder<Sink> pushes;
  const Route route_value = engine.route;
  const memo::Tracked<Route> outer_route = route_value.track();
  auto sequence = cached_sequence(counter, plan, engine.library,
                                  memo::Tracked<World>(engine.world.untracked(), &world),
                                  memo::Tracked<Introspector>(i.untracked(), &reads),
                                  memo::Tracked<Traced>(engine.traced.untracked(), &traced),
                                  memo::Tracked<Route>(outer_route.untracked(), &route),
                                  memo::TrackedMut<Sink>(engine.sink.untracked(), &pushes));
  const auto world_reads = world.take_finished();
  auto run = std::make_shared<KnownRuns::Run>();
  run->reads = reads.take_finished();
  const auto traced_reads = traced.take_finished();
  const auto route_reads = route.take_finished();
  const auto pushed = pushes.take_finished();
  // The fresh recorders stood in for the caller's, so what they caught has to be handed on.
  // Without this an outer cached call would miss these dependencies and could stay valid after
  // they changed.
  pass_on(engine.world, world_reads);
  pass_on(i, run->reads);
  pass_on(engine.traced, traced_reads);
  pass_on(outer_route, route_reads);
  if (engine.sink.recorder() != nullptr) engine.sink.recorder()->record_all(pushed);
  // All four must be empty. A later hit replays and passes on only introspector reads, so a run
  // that also read the world or pushed to the sink would lose those reads or warnings if it were
  // kept.
  if (world_reads.empty() && traced_reads.empty() && route_reads.empty() && pushed.empty()) {
    run->sequence = sequence;
    known.keep(key, std::move(run));
  }
  return sequence;
}

}  // namespace

// The caller chooses the selector here, and the plan is made from it directly without the shared
// ones. The result still goes through the kept runs and the cache, since the selector's hash is
// part of the key.
SourceResult<CounterSequence> counter_sequence(const Counter& counter, const Selector& selector,
                                               Engine& engine) {
  Plan plan = make_plan(counter, selector);
  return sequence_of(counter, plan, engine, engine.introspector);
}

namespace {

// The state at `location` from the sequence: its entry, and for the page counter the
// step to the location's own page.
CounterState state_in(const Counter& counter, const CounterSequence& seq, const Plan& plan,
                      Location location, const memo::Tracked<Introspector>& i) {
  // The count of selected elements before the location is the index of the entry, with 0 for the
  // state before any of them. The minimum keeps the index inside the sequence, which always has at
  // least its first entry.
  const std::size_t n = introspector_query_count_before(i, plan.selector, location);
  auto [state, page] = seq[std::min(n, seq.size() - 1)];
  if (counter.is_page()) {
    const std::uint64_t p = introspector_page(i, location).value_or(1);
    // Adds the pages between the entry and the location: entry [3] on page 2 seen from page 5
    // gives [6]. The comparison keeps the unsigned difference from wrapping. A step by 0 is still
    // made and cuts a page state of [3, 2] down to [3].
    state.step(1, p > page ? p - page : 0);
  }
  return state;
}

// The state at the end of the document.
CounterState state_last(const Counter& counter, const CounterSequence& seq, Location location,
                        const memo::Tracked<Introspector>& i) {
  // The last entry holds the state after all updates, so no location has to be looked up in the
  // sequence. Only the page counter still has to add the pages that follow the last update.
  auto [state, page] = seq[seq.size() - 1];
  if (counter.is_page()) {
    std::uint64_t n = introspector_pages(i, location).value_or(1);
    // An unknown or empty page count is taken as one page. The entry's page may lie beyond the
    // count, and then nothing is added.
    if (n == 0) n = 1;
    state.step(1, n > page ? n - page : 0);
  }
  return state;
}

// The plan is made with the introspector passed in and not the engine's, so that the question can
// be asked again under another introspector. The same `i` must be used for the plan, the sequence
// and the lookup, or the index and the entries come from different layouts.
SourceResult<CounterState> state_at(const Counter& counter, Location location, Engine& engine,
                                    const memo::Tracked<Introspector>& i) {
  const Plan plan = plan_at(counter, i, location);
  auto seq = sequence_of(counter, plan, engine, i);
  if (!seq) return std::unexpected(std::move(seq.error()));
  return state_in(counter, *seq, plan, location, i);
}

SourceResult<CounterState> state_final(const Counter& counter, Location location, Engine& engine,
                                       const memo::Tracked<Introspector>& i) {
  const Plan plan = plan_at(counter, i, location);
  auto seq = sequence_of(counter, plan, engine, i);
  if (!seq) return std::unexpected(std::move(seq.error()));
  return state_last(counter, *seq, location, i);
}

}  // namespace

CounterAtIntrospection::Answer CounterAtIntrospection::introspect(
    Engine& engine, const memo::Tracked<Introspector>& i) const {
  return state_at(counter, location, engine, i);
}

CounterFinalIntrospection::Answer CounterFinalIntrospection::introspect(
    Engine& engine, const memo::Tracked<Introspector>& i) const {
  return state_final(counter, location, engine, i);
}

// Both answers come from one plan and one sequence, so they belong to the same run. Only the first
// number of each is kept: a state of [2, 1] here and [7, 3] at the end gives [2, 7].
CounterBothIntrospection::Answer CounterBothIntrospection::introspect(
    Engine& engine, const memo::Tracked<Introspector>& i) const {
  const Plan plan = plan_at(counter, i, location);
  auto seq = sequence_of(counter, plan, engine, i);
  if (!seq) return std::unexpected(std::move(seq.error()));
  const CounterState at = state_in(counter, *seq, plan, location, i);
  const CounterState fin = state_last(counter, *seq, location, i);
  return CounterState{{at.first_or_one(), fin.first_or_one()}};
}

SourceDiagnostic counter_convergence_warning(const Counter& counter, Span span,
                                             const std::array<std::string, kHistoryLength>& texts) {
  const std::string name = counter.is_page() ? "the page counter" : "`" + counter.repr() + "`";
  auto w = SourceDiagnostic::warning(span, SharedString("value of " + name + " did not converge"));
  w.hint(observed_values_hint("values", texts));
  return w;
}

// Turns the recorded answers into one line of text each, so that the warning can list them:
// numbers [1, 2] become "1, 2", a state without numbers an empty text, and a failed answer
// "(errored)" in place of its error.
template <class Self, class A>
SourceDiagnostic CounterQuestion<Self, A>::diagnose(const History<Answer>& history) const {
  std::array<std::string, kHistoryLength> texts;
  for (std::size_t k = 0; k < kHistoryLength; ++k) {
    const Answer& a = history[k].answer;
    if (!a) {
      texts[k] = "(errored)";
      continue;
    }
    std::string t;
    for (std::size_t n = 0; n < a->numbers.size(); ++n) {
      if (n > 0) t += ", ";
      t += std::to_string(a->numbers[n]);
    }
    texts[k] = t;
  }
  return counter_convergence_warning(counter, span, texts);
}

// The body of `diagnose` is visible only in this source file, so it has to be instantiated here
// for each question type. A new counter question needs its line too, or linking fails.
template struct CounterQuestion<CounterAtIntrospection, CounterState>;
template struct CounterQuestion<CounterBothIntrospection, CounterState>;
template struct CounterQuestion<CounterFinalIntrospection, CounterState>;

// The selector must resolve to a single element, whose location is then asked about. The location
// of the call plays no part in the answer.
SourceResult<CounterState> Counter::at(Engine& engine, const memo::Tracked<Context>& context,
                                       Span span, const LocatableSelector& selector) const {
  auto loc = selector.resolve_unique(engine, context, span);
  if (!loc) return std::unexpected(std::move(loc.error()));
  return engine.introspect(CounterAtIntrospection{{*this, *loc, span}});
}

// Asks the same question as `at`, only for the location in the context. Going through
// engine.introspect, and not straight to the sequence, is what lets a value that does not settle
// be diagnosed later.
SourceResult<CounterState> Counter::get(Engine& engine, const memo::Tracked<Context>& context,
                                        Span span) const {
  auto loc = context_location(context);
  if (!loc) return std::unexpected(at_span(loc.error(), span));
  return engine.introspect(CounterAtIntrospection{{*this, *loc, span}});
}

// The location does not choose an entry here, but it is still needed: the page counter uses it to
// find its document and that document's number of pages.
SourceResult<CounterState> Counter::final_(Engine& engine, const memo::Tracked<Context>& context,
                                           Span span) const {
  auto loc = context_location(context);
  if (!loc) return std::unexpected(at_span(loc.error(), span));
  return engine.introspect(CounterFinalIntrospection{{*this, *loc, span}});
}

namespace {

Numbering default_numbering() { return Numbering{*NumberingPattern::parse("1.1")}; }

// The numbering a display without one of its own uses.
Numbering auto_numbering(const Counter& counter, Engine& engine,
                         const memo::Tracked<Context>& context, Location location, Span span) {
  // Without styles in the context the fixed pattern is used at once, for the page counter as well,
  // and no further question is asked.
  if (!context_styles(context)) return default_numbering();
  if (counter.is_page()) {
    auto n = engine.introspect(PageNumberingIntrospection{{location, span}});
    return n ? std::move(*n) : default_numbering();
  }
  // Only a plain element selector leads to an element whose numbering can be used. The element at
  // the location is looked up, and if it is not refable or has no numbering, the default below
  // applies.
  if (counter.key.kind == CounterKey::Kind::Selector &&
      counter.key.selector->kind() == Selector::Kind::Elem) {
    // Headings, figures and equations bring their own numberings.
    if (auto found =
            engine.introspect(QueryFirstIntrospection(Selector::location(location), span))) {
      if (const Refable* r = refable_of(*found)) {
        if (auto n = r->numbering(*found)) return std::move(*n);
      }
    }
  }
  return default_numbering();
}

}  // namespace

// Finds the location, asks for the state, chooses a numbering and applies it. With `both` the
// state is the pair of current and final value, so a pattern or function receives two numbers,
// such as 1 and 4.
SourceResult<Value> Counter::display(Engine& engine, const memo::Tracked<Context>& context,
                                     Span span, const std::optional<Numbering>& numbering,
                                     const std::optional<LocatableSelector>& at, bool both) const {
  Location location{};
  if (!at) {
    auto loc = context_location(context);
    if (!loc) return std::unexpected(at_span(loc.error(), span));
    location = *loc;
  } else {
    auto loc = at->resolve_unique(engine, context, span);
    if (!loc) return std::unexpected(std::move(loc.error()));
    location = *loc;
  }
  auto state = both ? engine.introspect(CounterBothIntrospection{{*this, location, span}})
                    : engine.introspect(CounterAtIntrospection{{*this, location, span}});
  if (!state) return std::unexpected(std::move(state.error()));
  const Numbering n =
      numbering ? *numbering : auto_numbering(*this, engine, context, location, span);
  const std::vector<std::uint64_t> numbers(state->numbers.begin(), state->numbers.end());
  // Without `at` the numbering runs in the caller's own context. Otherwise it needs one whose
  // location is the one displayed, so that a numbering function asking where it is gets that place
  // and not the place of the call.
  if (!at) return n.apply(engine, context, span, numbers);
  // Only the location changes. The styles stay those of the call, and their hash is reused when
  // there are any, so the chain need not be hashed again.
  auto styles = context_styles(context);
  const Context located(location, styles ? *styles : nullptr,
                        styles ? context.untracked().styles_hash() : utils::Hash128{});
  return n.apply(engine, memo::Tracked<Context>(located), span, numbers);
}

// For callers that already know the location, the styles and the numbering, so no context is
// consulted and no numbering is looked up.
SourceResult<Value> Counter::number_at(Engine& engine, Location location, const StyleChain& styles,
                                       const Numbering& numbering, Span span) const {
  auto state = engine.introspect(CounterAtIntrospection{{*this, location, span}});
  if (!state) return std::unexpected(std::move(state.error()));
  // A pattern reads nothing of its context, and making one hashes the whole style chain:
  // only a numbering function gets the heading's or figure's own.
  const bool pattern = std::holds_alternative<NumberingPattern>(numbering.v);
  const Context context = pattern ? Context() : Context(location, &styles);
  const std::vector<std::uint64_t> numbers(state->numbers.begin(), state->numbers.end());
  return numbering.apply(engine, memo::Tracked<Context>(context), span, numbers);
}

SourceResult<Content> Counter::display_at(Engine& engine, Location location,
                                          const StyleChain& styles, const Numbering& numbering,
                                          Span span) const {
  auto v = number_at(engine, location, styles, numbering, span);
  if (!v) return std::unexpected(std::move(v.error()));
  // The qualification is needed: inside the class, plain `display` would find the member function
  // and not the free function that turns a value into content.
  return library::display(*v);
}

// The element's own location and styles make up the context, so the counter is read where the
// element was placed, not where it was created. No `at` is passed, which makes `display` take the
// location from that context.
SourceResult<Content> counter_display_rule(const Content& elem, Engine& engine,
                                           const StyleChain& styles) {
  const auto& d = elem.elem_data<CounterDisplayElem>();
  const Context context(elem.location(), &styles);
  auto v = d.counter->display(engine, memo::Tracked<Context>(context), elem.span(), d.numbering,
                              std::nullopt, d.both);
  if (!v) return std::unexpected(std::move(v.error()));
  return display(*v);
}

// ---- The type, its constructor and its methods

namespace {

template <class T>
SourceResult<T> take(Args& args, std::string_view name) {
  return expect<T>(args, name);
}

SourceResult<Value> construct_call(Engine&, Args& args) {
  // Arguments are taken one by one and `finish` comes last, so that whatever is still there counts
  // as unexpected. Calling it earlier would refuse valid arguments.
  auto key = take<CounterKey>(args, "key");
  if (!key) return std::unexpected(std::move(key.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  return Cast<Counter>::into(Counter{std::move(*key)});
}

// The receiver and nothing else.
SourceResult<Counter> self_only(Args& args) {
  auto self = take<Counter>(args, "self");
  if (!self) return self;
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  return self;
}

SourceResult<Value> state_value(SourceResult<CounterState> s) {
  if (!s) return std::unexpected(std::move(s.error()));
  return s->into_value();
}

SourceResult<Value> get_call(Engine& engine, const memo::Tracked<Context>& context, Args& args) {
  auto self = self_only(args);
  if (!self) return std::unexpected(std::move(self.error()));
  return state_value(self->get(engine, context, args.span()));
}

SourceResult<Value> final_call(Engine& engine, const memo::Tracked<Context>& context, Args& args) {
  auto self = self_only(args);
  if (!self) return std::unexpected(std::move(self.error()));
  return state_value(self->final_(engine, context, args.span()));
}

SourceResult<Value> at_call(Engine& engine, const memo::Tracked<Context>& context, Args& args) {
  auto self = take<Counter>(args, "self");
  if (!self) return std::unexpected(std::move(self.error()));
  auto selector = take<LocatableSelector>(args, "selector");
  if (!selector) return std::unexpected(std::move(selector.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  return state_value(self->at(engine, context, args.span(), *selector));
}

SourceResult<Value> display_call(Engine& engine, const memo::Tracked<Context>& context,
                                 Args& args) {
  // The receiver has to be taken first: it is positional too, and the numbering below is simply
  // the next positional argument.
  auto self = take<Counter>(args, "self");
  if (!self) return std::unexpected(std::move(self.error()));
  std::optional<Numbering> numbering;
  if (auto arg = args_detail::take_positional(args)) {
    // An explicit auto is treated like a missing argument: the numbering stays empty and
    // Counter::display picks one. For `at` below, auto likewise means the location of the call.
    if (arg->value.kind() != Value::Kind::Auto) {
      auto n = Cast<Numbering>::from(arg->value);
      if (!n) return std::unexpected(args_detail::cast_failure(*arg, std::move(n.error())));
      numbering = std::move(*n);
    }
  }
  std::optional<LocatableSelector> at;
  if (auto arg = args_detail::take_named(args, "at")) {
    if (arg->value.kind() != Value::Kind::Auto) {
      auto s = Cast<LocatableSelector>::from(arg->value);
      if (!s) return std::unexpected(args_detail::cast_failure(*arg, std::move(s.error())));
      at = std::move(*s);
    }
  }
  auto both = named<bool>(args, "both");
  if (!both) return std::unexpected(std::move(both.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  return self->display(engine, context, args.span(), numbering, at, both->value_or(false));
}

SourceResult<Value> step_call(Engine&, Args& args) {
  auto self = take<Counter>(args, "self");
  if (!self) return std::unexpected(std::move(self.error()));
  auto level = named<NonZero<std::uint64_t>>(args, "level");
  if (!level) return std::unexpected(std::move(level.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  CounterUpdate u;
  u.kind = CounterUpdate::Kind::Step;
  // NonZero has already refused 0, which CounterState::step relies on, as it indexes with level -
  // 1. A missing level means 1, the same as the default listed in step_params, so the two must be
  // changed together.
  u.level = *level ? (*level)->v : 1;
  return Value(self->update(args.span(), std::move(u)));
}

// The new value is only cast and stored in the element here. A function given as the update is not
// called until a counter's run reaches it, so its errors appear then.
SourceResult<Value> update_call(Engine&, Args& args) {
  auto self = take<Counter>(args, "self");
  if (!self) return std::unexpected(std::move(self.error()));
  auto u = take<CounterUpdate>(args, "update");
  if (!u) return std::unexpected(std::move(u.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  return Value(self->update(args.span(), std::move(*u)));
}

// Turns a method that wants a context into one with the plain signature by giving it an empty
// context. The method is a template argument because the record holds a bare function pointer,
// which could not carry a captured one.
template <SourceResult<Value> (*F)(Engine&, const memo::Tracked<Context>&, Args&)>
SourceResult<Value> without_context(Engine& engine, Args& args) {
  const Context empty;
  return F(engine, memo::Tracked<Context>(empty), args);
}

CastInfo counter_info() { return Cast<Counter>::info(); }
CastInfo key_info() { return Cast<CounterKey>::info(); }
CastInfo state_info() { return CastInfo::of(Value::Kind::Int) + CastInfo::of(Value::Kind::Array); }
CastInfo any_info() { return CastInfo::any(); }
CastInfo content_info() { return CastInfo::of(Value::Kind::Content); }
CastInfo selector_info() { return Cast<LocatableSelector>::info(); }
CastInfo numbering_info() { return Cast<Numbering>::info() + CastInfo::of(Value::Kind::Auto); }
CastInfo at_info() { return Cast<LocatableSelector>::info() + CastInfo::of(Value::Kind::Auto); }
CastInfo bool_info() { return CastInfo::of(Value::Kind::Bool); }
CastInfo int_info() { return CastInfo::of(Value::Kind::Int); }
CastInfo update_info() { return Cast<CounterUpdate>::info(); }
// These defaults describe the parameters; the calls above apply their own when an argument is
// missing. Both places must agree, or the described default differs from the one used.
std::optional<Value> auto_default() { return Value(AutoValue{}); }
std::optional<Value> false_default() { return Value(false); }
std::optional<Value> one_default() { return Value(std::int64_t{1}); }

const ParamInfo construct_params[] = {
    ParamInfo{"key",
              "The key that identifies this counter: a string, a label, an element "
              "function, a location or a selector.",
              &key_info, nullptr, true, false, false, true}};
const NativeFuncData construct_rec{"counter",
                                   "Construct",
                                   "Create a new counter identified by a key.",
                                   {},
                                   std::span<const ParamInfo>(construct_params),
                                   &counter_info,
                                   construct_call};

const ParamInfo self_params[] = {
    ParamInfo{"self", "", &counter_info, nullptr, true, false, false, true}};
// The order and names follow display_call, which takes the receiver and the numbering by position
// and the other two by name. A parameter added there has to be listed here as well.
const ParamInfo display_params[] = {
    ParamInfo{"self", "", &counter_info, nullptr, true, false, false, true},
    ParamInfo{"numbering", "A numbering pattern or a function; auto picks the element's own.",
              &numbering_info, auto_default, true, false, false, false},
    ParamInfo{"at", "Where to display the counter; auto: where this call is.", &at_info,
              auto_default, false, true, false, false},
    ParamInfo{"both", "Whether to display the final value too, as `1 of 4`.", &bool_info,
              false_default, false, true, false, false}};
const ParamInfo at_params[] = {
    ParamInfo{"self", "", &counter_info, nullptr, true, false, false, true},
    ParamInfo{"selector", "Where to read the counter: an element with exactly one match.",
              &selector_info, nullptr, true, false, false, true}};
const ParamInfo step_params[] = {
    ParamInfo{"self", "", &counter_info, nullptr, true, false, false, true},
    ParamInfo{"level", "The level to step at; deeper levels are reset.", &int_info, one_default,
              false, true, false, false}};
const ParamInfo update_params[] = {
    ParamInfo{"self", "", &counter_info, nullptr, true, false, false, true},
    ParamInfo{"update", "The new value: an integer, an array, or a function of the numbers.",
              &update_info, nullptr, true, false, false, true}};

// The methods that read a counter are listed twice: first the form with an empty context, last the
// one that takes the caller's context.
const NativeFuncData get_rec{"get",
                             "Get",
                             "Retrieves the value of the counter at the current location.",
                             {},
                             std::span<const ParamInfo>(self_params),
                             &state_info,
                             without_context<get_call>,
                             nullptr,
                             get_call};
const NativeFuncData display_rec{"display",
                                 "Display",
                                 "Displays the value of the counter.",
                                 {},
                                 std::span<const ParamInfo>(display_params),
                                 &any_info,
                                 without_context<display_call>,
                                 nullptr,
                                 display_call};
const NativeFuncData at_rec{"at",
                            "At",
                            "Retrieves the value of the counter at the given location.",
                            {},
                            std::span<const ParamInfo>(at_params),
                            &state_info,
                            without_context<at_call>,
                            nullptr,
                            at_call};
const NativeFuncData final_rec{"final",
                               "Final",
                               "Retrieves the value of the counter at the end of the document.",
                               {},
                               std::span<const ParamInfo>(self_params),
                               &state_info,
                               without_context<final_call>,
                               nullptr,
                               final_call};
// `step` and `update` only make content and ask nothing about where they are, so their records
// have just the plain form.
const NativeFuncData step_rec{"step",
                              "Step",
                              "Increases the value of the counter by one.",
                              {},
                              std::span<const ParamInfo>(step_params),
                              &content_info,
                              step_call};
const NativeFuncData update_rec{"update",
                                "Update",
                                "Updates the value of the counter.",
                                {},
                                std::span<const ParamInfo>(update_params),
                                &content_info,
                                update_call};

const NativeFuncData* counter_constructor() { return &construct_rec; }
Scope counter_scope() {
  Scope s = Scope::deduplicating();
  // A method becomes reachable from scripts only through this list; a record defined above but not
  // named here would stay unknown.
  for (const NativeFuncData* f :
       {&get_rec, &display_rec, &at_rec, &final_rec, &step_rec, &update_rec})
    s.define_func_with_data(*f);
  return s;
}

}  // namespace

const TypeRecord& Counter::type_record() {
  // The record is made once, on the first call, and lives until the program ends, so the returned
  // reference stays valid for callers that keep it.
  static const TypeRecord record{"counter",
                                 "counter",
                                 "Counter",
                                 "Counts through pages, elements, and more.",
                                 "engine/library/introspection/src/counter_sequence.cpp",
                                 "Counter",
                                 {},
                                 counter_constructor,
                                 counter_scope,
                                 {},
                                 nullptr,
                                 {},
                                 {}};
  return record;
}

}  // namespace morvane::library
