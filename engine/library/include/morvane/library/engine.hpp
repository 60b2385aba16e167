#pragma once
// The engine context every evaluation, realization and layout function receives: the
// world, the library, the introspector, the traced span, the sink and the route. All but
// the library and the route are tracked handles, so a memoised function records what it
// asked and what it reported; the route tracks itself.

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/foundations/value.hpp"
#include "morvane/library/world.hpp"
#include "morvane/memo/tracked.hpp"
#include "morvane/syntax/file_id.hpp"

namespace morvane::library {

using syntax::FileId;

// The span whose values tooling wants to see; compilation always leaves it empty.
struct Traced {
  std::optional<Span> span;
  // The span when it lies in `id`'s file.
  std::optional<Span> get(FileId id) const {
    if (span && span->id() == id) return span;
    return std::nullopt;
  }
};

// The engine's view of the last laid-out document; `introspection/introspector.hpp`
// gives its operations and the tracked surface they are recorded through.
class Introspector;

// One recorded question about the laid-out document, kept in the sink so that a
// document that does not settle can name what kept changing. Every kind gets these
// operations from `IntrospectionOf` (`introspection/convergence.hpp`).
class Introspection {
 public:
  virtual ~Introspection() = default;
  virtual void debug(std::string& out) const = 0;
  virtual utils::Hash128 type_identity() const = 0;
  // Asks the question again of the six introspectors of the compile loop (the empty
  // one, then each attempt's document); a warning when the last two answers differ.
  virtual std::optional<SourceDiagnostic> diagnose(
      const memo::Tracked<World>& world,
      std::span<const Introspector* const, 6> introspectors) const = 0;
  virtual bool dyn_eq(const Introspection& other) const = 0;
  virtual void dyn_hash(utils::StableHasher& h) const = 0;
};
class Library;

class Route {
 public:
  static constexpr std::size_t kMaxCallDepth = 80;
  static constexpr std::size_t kMaxShowRuleDepth = 64;
  static constexpr std::size_t kMaxLayoutDepth = 72;

  // The outermost route: no outer route, no file, adds no level.
  Route() = default;
  // A route nested in `outer` (a file's evaluation when `id` is given, else a call or
  // a memoised layout): adds one level.
  static Route nested(memo::Tracked<Route> outer, std::optional<FileId> id = std::nullopt) {
    Route r;
    r.outer_ = outer;
    r.id_ = id;
    r.len_ = 1;
    r.upper_.store(std::numeric_limits<std::size_t>::max(), std::memory_order_relaxed);
    return r;
  }
  Route(const Route& other)
      : outer_(other.outer_),
        id_(other.id_),
        len_(other.len_),
        upper_(other.upper_.load(std::memory_order_relaxed)) {}
  Route& operator=(const Route& other) {
    outer_ = other.outer_;
    id_ = other.id_;
    len_ = other.len_;
    upper_.store(other.upper_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }

  bool within(std::size_t depth) const;
  bool contains(FileId id) const;
  StrResult<void> check_call_depth() const;
  HintedStrResult<void> check_show_depth() const;
  HintedStrResult<void> check_layout_depth() const;

  // Realization raises the level while a show rule's output is realized here.
  void increase() { ++len_; }
  void decrease() { --len_; }

  // This route as a tracked input. A route that adds no level and names no file
  // answers exactly as its outer route does, so the outer route stands for it.
  memo::Tracked<Route> track(memo::ReadRecorder<Route>* recorder = nullptr) const {
    if (outer_ && !id_ && len_ == 0) return *outer_;
    return memo::Tracked<Route>(*this, recorder);
  }

  std::size_t len() const { return len_; }
  std::size_t upper() const { return upper_.load(std::memory_order_relaxed); }

 private:
  std::optional<memo::Tracked<Route>> outer_;
  std::optional<FileId> id_;
  std::size_t len_ = 0;
  // A depth for which `within` is known to succeed on the outer route (this route's own
  // levels come on top); a lost update only costs a longer walk next time.
  mutable std::atomic<std::size_t> upper_{0};
};

struct TracedValue {
  Value value;
  std::optional<Styles> styles;
};

class Sink {
 public:
  static constexpr std::size_t kMaxValues = 10;

  void warn(SourceDiagnostic warning);
  void delayed_error(SourceDiagnostic error) { delayed_.push_back(std::move(error)); }
  void delayed_errors(const Diagnostics& errors);
  void introspection(std::shared_ptr<const Introspection> i) {
    introspections_.push_back(std::move(i));
  }
  void value(Value v, std::optional<Styles> styles);
  void extend(const utils::CowVec<std::shared_ptr<const Introspection>>& introspections,
              const Diagnostics& delayed, const Diagnostics& warnings,
              const utils::CowVec<TracedValue>& values);
  void extend_from_sink(Sink other) {
    extend(other.introspections_, other.delayed_, other.warnings_, other.values_);
  }

  Diagnostics warnings() && { return std::move(warnings_); }
  Diagnostics take_delayed() { return std::exchange(delayed_, Diagnostics()); }

  const Diagnostics& warning_list() const { return warnings_; }
  const Diagnostics& delayed() const { return delayed_; }
  const utils::CowVec<std::shared_ptr<const Introspection>>& introspections() const {
    return introspections_;
  }
  const utils::CowVec<TracedValue>& values() const { return values_; }

  // The key duplicates are recognised by: place and message, nothing else.
  static utils::Hash128 warning_key(const SourceDiagnostic& warning);

 private:
  struct Key {
    std::size_t operator()(utils::Hash128 h) const noexcept {
      return static_cast<std::size_t>(h.lo ^ h.hi);
    }
  };
  utils::CowVec<std::shared_ptr<const Introspection>> introspections_;
  Diagnostics delayed_;
  Diagnostics warnings_;
  std::unordered_set<utils::Hash128, Key> warnings_set_;
  utils::CowVec<TracedValue> values_;
};

}  // namespace morvane::library

namespace morvane::memo {

template <>
struct Surface<library::Route> {
  enum Kind : std::uint32_t { kContains = 0, kWithin = 1 };
  struct Call {
    Kind kind;
    std::uint64_t arg = 0;  // the file id, or the depth
    void hash(utils::StableHasher& h) const {
      h.write_u32(kind);
      h.write_u64(arg);
    }
    utils::Hash128 key() const { return {arg, std::uint64_t{kind} + 1}; }
  };
  static utils::Hash128 replay(const library::Route& r, const Call& c) {
    return c.kind == kContains ? answer_hash(r.contains(
                                     library::FileId::from_raw(static_cast<std::uint16_t>(c.arg))))
                               : answer_hash(r.within(c.arg));
  }
};

template <>
struct Surface<library::Traced> {
  struct Call {
    std::uint16_t id = 0;
    void hash(utils::StableHasher& h) const {
      h.write_u32(0);
      h.write_u16(id);
    }
    utils::Hash128 key() const { return {id, 1}; }
  };
  static utils::Hash128 replay(const library::Traced& t, const Call& c) {
    const auto s = t.get(library::FileId::from_raw(c.id));
    return answer_hash(s ? std::optional<std::uint64_t>(s->into_raw()) : std::nullopt);
  }
};

template <>
struct Surface<library::Sink> {
  enum Kind : std::uint32_t {
    kIntrospection = 0,
    kDelayedError,
    kDelayedErrors,
    kWarn,
    kValue,
    kExtend
  };
  struct Extend {
    utils::CowVec<std::shared_ptr<const library::Introspection>> introspections;
    library::Diagnostics delayed;
    library::Diagnostics warnings;
    utils::CowVec<library::TracedValue> values;
  };
  struct Call {
    Kind kind;
    std::variant<std::shared_ptr<const library::Introspection>, library::SourceDiagnostic,
                 library::Diagnostics, library::TracedValue, Extend>
        args;
  };
  static void apply(library::Sink& s, const Call& c);
};

}  // namespace morvane::memo

namespace morvane::library {

// The tracked questions and pushes, as memoised code makes them.
bool within(const memo::Tracked<Route>& route, std::size_t depth);
bool contains(const memo::Tracked<Route>& route, FileId id);
std::optional<Span> traced_get(const memo::Tracked<Traced>& traced, FileId id);

void sink_introspection(memo::TrackedMut<Sink>& sink, std::shared_ptr<const Introspection> i);
void sink_delayed_error(memo::TrackedMut<Sink>& sink, SourceDiagnostic error);
void sink_delayed_errors(memo::TrackedMut<Sink>& sink, Diagnostics errors);
void sink_warn(memo::TrackedMut<Sink>& sink, SourceDiagnostic warning);
void sink_value(memo::TrackedMut<Sink>& sink, Value v, std::optional<Styles> styles);
void sink_extend(memo::TrackedMut<Sink>& sink, Sink other);

class Engine {
 public:
  Engine(memo::Tracked<World> world_, const Library* library_,
         memo::Tracked<Introspector> introspector_, memo::Tracked<Traced> traced_,
         memo::TrackedMut<Sink> sink_, Route route_)
      : world(world_),
        library(library_),
        introspector(introspector_),
        traced(traced_),
        sink(sink_),
        route(std::move(route_)) {}

  // The content on success; otherwise its errors wait in the sink and the work goes on
  // with empty content.
  Content delay(SourceResult<Content> result);
  void sink_warn(SourceDiagnostic warning) { library::sink_warn(sink, std::move(warning)); }

  // Performs a recorded question against the tracked introspector, keeps a shared copy
  // of it in the sink and gives its answer (`introspection/convergence.hpp`).
  template <class K>
  typename K::Answer introspect(K kind);

  memo::Tracked<World> world;
  const Library* library;
  memo::Tracked<Introspector> introspector;
  memo::Tracked<Traced> traced;
  memo::TrackedMut<Sink> sink;
  Route route;
};

}  // namespace morvane::library
