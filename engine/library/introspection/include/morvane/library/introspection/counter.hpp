#pragma once
// Counters: a counter holds only its key; its numbers at a point of the document come
// from the elements that change it, in document order, computed once per document by
// a memoised sequence. Update elements carry `step` and `update` into the content;
// display elements show a counter where layout puts them.

#include <boost/container/small_vector.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "morvane/library/foundations/bounds.hpp"
#include "morvane/library/foundations/context.hpp"
#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/introspection/convergence.hpp"
#include "morvane/library/model/numbering.hpp"

namespace morvane::library {

struct CounterKey {
  enum class Kind : std::uint8_t { Page = 0, Selector = 1, Str = 2 };
  Kind kind = Kind::Page;
  std::optional<Selector> selector;  // Selector
  SharedString str;                  // Str

  static CounterKey page() { return CounterKey{}; }
  friend bool operator==(const CounterKey& a, const CounterKey& b);
  void hash(utils::StableHasher& h) const;
  std::string repr() const;
  Value into_value() const;
};

template <>
struct Cast<CounterKey> {
  static Value into(const CounterKey& k) { return k.into_value(); }
  static bool castable(const Value& v);
  static HintedStrResult<CounterKey> from(const Value& v);
  static CastInfo info();
};

// The numbers of a counter at one point, outermost level first.
struct CounterState {
  boost::container::small_vector<std::uint64_t, 3> numbers;

  static CounterState init(bool page) { return CounterState{{page ? 1u : 0u}}; }
  // Missing levels up to `level` appear as 0; deeper levels are dropped. Saturates.
  void step(std::uint64_t level, std::uint64_t by);
  SourceResult<void> update(Engine& engine, const struct CounterUpdate& update);
  Value into_value() const;
  std::uint64_t first_or_one() const { return numbers.empty() ? 1 : numbers[0]; }
  friend bool operator==(const CounterState& a, const CounterState& b) {
    return a.numbers == b.numbers;
  }
  void hash(utils::StableHasher& h) const {
    h.write_usize(numbers.size());
    for (auto n : numbers) h.write_u64(n);
  }
};

template <>
struct Cast<CounterState> {
  static Value into(const CounterState& s) { return s.into_value(); }
  static bool castable(const Value& v);
  static HintedStrResult<CounterState> from(const Value& v);
  static CastInfo info();
};

struct CounterUpdate {
  enum class Kind : std::uint8_t { Set = 0, Step = 1, Func = 2 };
  Kind kind = Kind::Step;
  CounterState state;        // Set
  std::uint64_t level = 1;   // Step
  std::optional<Func> func;  // Func
  void hash(utils::StableHasher& h) const;
};

template <>
struct Cast<CounterUpdate> {
  static bool castable(const Value& v);
  static HintedStrResult<CounterUpdate> from(const Value& v);
  static CastInfo info();
};

// What elements that change a counter by appearing answer: the update of this
// occurrence, or none.
struct Count {
  std::optional<CounterUpdate> (*update)(const Content& elem);
};

struct CounterUpdateElem {
  CounterKey key;
  CounterUpdate update;
  static const ContentVtable& table();
  static Element elem() { return Element(table()); }
};

struct Counter;

struct CounterDisplayElem {
  std::shared_ptr<const Counter> counter;
  std::optional<Numbering> numbering;  // none: auto
  bool both = false;
  static const ContentVtable& table();
  static Element elem() { return Element(table()); }
};

// The entries of a counter's run through the document: the initial state on page 1,
// then the state after each element that changes it, with that element's page.
using CounterSequence = utils::CowVec<std::pair<CounterState, std::uint64_t>>;

struct Counter {
  CounterKey key;

  bool is_page() const { return key.kind == CounterKey::Kind::Page; }
  Selector select(const memo::Tracked<Introspector>& introspector, Location location) const;
  SourceResult<CounterState> at(Engine& engine, const memo::Tracked<Context>& context, Span span,
                                const LocatableSelector& selector) const;
  SourceResult<CounterState> get(Engine& engine, const memo::Tracked<Context>& context,
                                 Span span) const;
  SourceResult<CounterState> final_(Engine& engine, const memo::Tracked<Context>& context,
                                    Span span) const;
  SourceResult<Value> display(Engine& engine, const memo::Tracked<Context>& context, Span span,
                              const std::optional<Numbering>& numbering,
                              const std::optional<LocatableSelector>& at, bool both) const;
  // The number of a heading, figure, equation or footnote as its own element shows it:
  // the numbering's value (a string for a pattern), and that value displayed.
  SourceResult<Value> number_at(Engine& engine, Location location, const StyleChain& styles,
                                const Numbering& numbering, Span span) const;
  SourceResult<Content> display_at(Engine& engine, Location location, const StyleChain& styles,
                                   const Numbering& numbering, Span span) const;
  Content update(Span span, CounterUpdate update) const;

  // As a dynamic value.
  void debug(std::string& out) const;
  std::string repr() const { return "counter(" + key.repr() + ")"; }
  friend bool operator==(const Counter& a, const Counter& b) { return a.key == b.key; }
  void hash(DynHasher& h) const;
  static const TypeRecord& type_record();
};

template <>
struct Cast<Counter> {
  static Value into(const Counter& c) { return into_dyn(c); }
  static bool castable(const Value& v) { return dyn_cast<Counter>(v) != nullptr; }
  static HintedStrResult<Counter> from(const Value& v) {
    if (const auto* c = dyn_cast<Counter>(v)) return *c;
    return std::unexpected(info().error(v));
  }
  static CastInfo info() { return CastInfo::of_type(Type{&Counter::type_record()}); }
};

SourceResult<CounterSequence> counter_sequence(const Counter& counter, const Selector& selector,
                                               Engine& engine);

template <class Self, class A>
struct CounterQuestion {
  using Answer = SourceResult<A>;
  Counter counter;
  Location location{};
  Span span = Span::detached();
  friend bool operator==(const CounterQuestion& a, const CounterQuestion& b) {
    return a.counter == b.counter && a.location == b.location && a.span == b.span;
  }
  void hash(utils::StableHasher& h) const {
    counter.key.hash(h);
    h.write_u128(location.v);
    h.write_u64(span.into_raw());
  }
  void debug(std::string& out) const {
    out += Self::kName;
    out += "(" + counter.repr() + ", " + std::to_string(location.v.lo & 0xFFFF) + ", " +
           std::to_string(span.into_raw()) + ")";
  }
  static void hash_answer(utils::StableHasher& h, const Answer& a) {
    h.write_usize(a ? 0 : 1);
    if (a) {
      a->hash(h);
    } else {
      h.write_usize(a.error().size());
      for (const auto& d : a.error()) h.write_str(d.message.view());
    }
  }
  SourceDiagnostic diagnose(const History<Answer>& history) const;
};

struct CounterAtIntrospection : CounterQuestion<CounterAtIntrospection, CounterState> {
  static constexpr const char* kName = "CounterAtIntrospection";
  Answer introspect(Engine& engine, const memo::Tracked<Introspector>& i) const;
};
struct CounterBothIntrospection : CounterQuestion<CounterBothIntrospection, CounterState> {
  static constexpr const char* kName = "CounterBothIntrospection";
  Answer introspect(Engine& engine, const memo::Tracked<Introspector>& i) const;
};
struct CounterFinalIntrospection : CounterQuestion<CounterFinalIntrospection, CounterState> {
  static constexpr const char* kName = "CounterFinalIntrospection";
  Answer introspect(Engine& engine, const memo::Tracked<Introspector>& i) const;
};

// "value of `counter(..)` did not converge", listing the six answers.
SourceDiagnostic counter_convergence_warning(const Counter& counter, Span span,
                                             const std::array<std::string, kHistoryLength>& texts);

// The show rule of the display element.
SourceResult<Content> counter_display_rule(const Content& elem, Engine& engine,
                                           const StyleChain& styles);

// Page layout's own page counter, visited and stepped once per page.
class ManualPageCounter {
 public:
  std::uint64_t physical() const { return physical_; }
  std::uint64_t logical() const { return logical_; }
  // Applies the page-counter updates among a finished page's start tags, in item order.
  SourceResult<void> visit(Engine& engine, std::span<const Content> start_tags);
  void step() {
    if (physical_ != UINT64_MAX) ++physical_;
    if (logical_ != UINT64_MAX) ++logical_;
  }

 private:
  std::uint64_t physical_ = 1;
  std::uint64_t logical_ = 1;
};

}  // namespace morvane::library
