/*
 * Limits how deeply evaluation may nest, detects files already on the current route, and gathers
 * what evaluation reports on the side. A Route links to its outer one through a tracked handle, so
 * questions about depth and files climb the chain through ask. Reports travel the other way: the
 * sink_ functions pack them into calls pushed on a tracked Sink, and Surface<Sink>::apply turns
 * such a call back into the matching Sink method.
 */
#include "morvane/library/engine.hpp"

#include <vector>

namespace morvane::library {

namespace {

// Unsigned addition wraps, so a sum below an operand means overflow. Clamping to the maximum keeps
// a very large upper_ from passing as a small depth in Route::within.
std::size_t saturating_add(std::size_t a, std::size_t b) {
  const std::size_t s = a + b;
  return s < a ? std::numeric_limits<std::size_t>::max() : s;
}

}  // namespace

// With len_ 2 and depth 10, the outer route is asked for 8. A yes stores 8 in upper_, and the next
// question for 10 passes at once, as 8 + 2 <= 10.
bool Route::within(std::size_t depth) const {
  // Relaxed order is enough: the bound is a number on its own, and no other data is published
  // through it.
  const std::size_t u = upper_.load(std::memory_order_relaxed);
  if (saturating_add(u, len_) <= depth) return true;
  // The outermost route still counts the levels realization adds to it.
  if (!outer_) return len_ <= depth;
  // Must come before the subtraction below, which would wrap to a huge depth and let the outer
  // route agree.
  if (depth < len_) return false;
  // The bound kept is the outer route's depth found within, which the fast path above
  // adds this route's own levels to: asking the same depth again answers at once.
  const bool answer = library::within(*outer_, depth - len_);
  if (answer && depth - len_ < u) {
    // The exchange succeeds only if upper_ still holds the value read above, so a bound stored
    // meanwhile by another thread is not overwritten. Losing that race costs no more than another
    // walk later.
    std::size_t expected = u;
    upper_.compare_exchange_strong(expected, depth - len_, std::memory_order_relaxed);
  }
  return answer;
}

bool Route::contains(FileId id) const {
  // A loop, not a call per level: a chain of ten thousand imported files is a route that
  // long. Each outer route on the way is asked as the recursive form would ask it,
  // the outermost first recorded, all with the one answer.
  std::vector<const memo::Tracked<Route>*> asked;
  bool answer = false;
  for (const Route* r = this;; r = &r->outer_->untracked()) {
    // Tested before the outer route is added, so routes beyond the match are not asked. If the
    // direct outer route matches, it is the one entry in the list.
    if (r->id_ == id) {
      answer = true;
      break;
    }
    if (!r->outer_) break;
    asked.push_back(&*r->outer_);
  }
  using S = memo::Surface<Route>;
  for (auto it = asked.rbegin(); it != asked.rend(); ++it) {
    (*it)->ask(S::Call{S::kContains, id.into_raw()}, [answer](const Route&) { return answer; });
  }
  return answer;
}

// This check and the two below differ in their limit and in the error they build; the depth itself
// is settled by within.
StrResult<void> Route::check_call_depth() const {
  if (within(kMaxCallDepth)) return {};
  return std::unexpected(SharedString("maximum function call depth exceeded"));
}

HintedStrResult<void> Route::check_show_depth() const {
  if (within(kMaxShowRuleDepth)) return {};
  return std::unexpected(HintedString("maximum show rule depth exceeded")
                             .with_hint("maybe a show rule matches its own output")
                             .with_hint("maybe there are too deeply nested elements"));
}

HintedStrResult<void> Route::check_layout_depth() const {
  if (within(kMaxLayoutDepth)) return {};
  return std::unexpected(HintedString("maximum layout depth exceeded")
                             .with_hint("try to reduce the amount of nesting in your layout"));
}

// The call names the question and its argument, while the lambda computes the answer.
// Route::within comes back here for its own outer route, one level at a time.
bool within(const memo::Tracked<Route>& route, std::size_t depth) {
  using S = memo::Surface<Route>;
  return route.ask(S::Call{S::kWithin, depth}, [depth](const Route& r) { return r.within(depth); });
}

bool contains(const memo::Tracked<Route>& route, FileId id) {
  using S = memo::Surface<Route>;
  return route.ask(S::Call{S::kContains, id.into_raw()},
                   [id](const Route& r) { return r.contains(id); });
}

// The tracked answer is the span's raw number, not the Span itself, and the Span is rebuilt
// outside the call.
std::optional<Span> traced_get(const memo::Tracked<Traced>& traced, FileId id) {
  using S = memo::Surface<Traced>;
  const auto raw = traced.ask(S::Call{id.into_raw()}, [id](const Traced& t) {
    const auto s = t.get(id);
    return s ? std::optional<std::uint64_t>(s->into_raw()) : std::nullopt;
  });
  if (!raw) return std::nullopt;
  return Span::from_raw(*raw);
}

// Only the position and the message count. Two warnings that agree in these are the same warning,
// whatever else they carry.
utils::Hash128 Sink::warning_key(const SourceDiagnostic& warning) {
  utils::StableHasher h;
  h.write_u64(warning.span.span().into_raw());
  h.write_u64(warning.span.second());
  h.write_str(warning.message.view());
  return h.finish128();
}

void Sink::warn(SourceDiagnostic warning) {
  // The set decides and the list keeps the order of arrival: the first of several equal warnings
  // stays, later ones are dropped.
  if (!warnings_set_.insert(warning_key(warning)).second) return;
  warnings_.push_back(std::move(warning));
}

void Sink::delayed_errors(const Diagnostics& errors) {
  if (errors.empty()) return;
  auto& list = delayed_.make_mut();
  list.insert(list.end(), errors.begin(), errors.end());
}

void Sink::value(Value v, std::optional<Styles> styles) {
  // Once kMaxValues are held, further values are dropped silently; extend keeps to the same cap.
  if (values_.size() < kMaxValues) values_.push_back(TracedValue{std::move(v), std::move(styles)});
}

void Sink::extend(const utils::CowVec<std::shared_ptr<const Introspection>>& introspections,
                  const Diagnostics& delayed, const Diagnostics& warnings,
                  const utils::CowVec<TracedValue>& values) {
  for (const auto& i : introspections) introspections_.push_back(i);
  delayed_errors(delayed);
  // Goes through warn and not straight into the list, so a warning both sinks have seen is kept
  // once.
  for (const auto& w : warnings) warn(w);
  for (const auto& v : values) {
    if (values_.size() >= kMaxValues) break;
    values_.push_back(v);
  }
}

void sink_introspection(memo::TrackedMut<Sink>& sink, std::shared_ptr<const Introspection> i) {
  using S = memo::Surface<Sink>;
  sink.push(S::Call{S::kIntrospection, std::move(i)});
}
void sink_delayed_error(memo::TrackedMut<Sink>& sink, SourceDiagnostic error) {
  using S = memo::Surface<Sink>;
  sink.push(S::Call{S::kDelayedError, std::move(error)});
}
void sink_delayed_errors(memo::TrackedMut<Sink>& sink, Diagnostics errors) {
  using S = memo::Surface<Sink>;
  sink.push(S::Call{S::kDelayedErrors, std::move(errors)});
}
void sink_warn(memo::TrackedMut<Sink>& sink, SourceDiagnostic warning) {
  using S = memo::Surface<Sink>;
  sink.push(S::Call{S::kWarn, std::move(warning)});
}
void sink_value(memo::TrackedMut<Sink>& sink, Value v, std::optional<Styles> styles) {
  using S = memo::Surface<Sink>;
  sink.push(S::Call{S::kValue, TracedValue{std::move(v), std::move(styles)}});
}
void sink_extend(memo::TrackedMut<Sink>& sink, Sink other) {
  using S = memo::Surface<Sink>;
  // The set of warning keys is not handed over; the receiving sink computes the keys again as it
  // takes in each warning.
  sink.push(S::Call{S::kExtend, S::Extend{other.introspections(), other.delayed(),
                                          other.warning_list(), other.values()}});
}

// Turns a failure into empty content, so the caller can carry on while the errors wait in the
// sink.
Content Engine::delay(SourceResult<Content> result) {
  if (result) return std::move(*result);
  sink_delayed_errors(sink, std::move(result.error()));
  return Content::empty();
}

}  // namespace morvane::library

namespace morvane::memo {

// The kind must match the type stored by the sink_ function, or std::get throws. The type alone
// would not do: a delayed error and a warning both carry a SourceDiagnostic.
void Surface<library::Sink>::apply(library::Sink& s, const Call& c) {
  switch (c.kind) {
    case kIntrospection:
      s.introspection(std::get<std::shared_ptr<const library::Introspection>>(c.args));
      break;
    case kDelayedError:
      s.delayed_error(std::get<library::SourceDiagnostic>(c.args));
      break;
    case kDelayedErrors:
      s.delayed_errors(std::get<library::Diagnostics>(c.args));
      break;
    case kWarn:
      s.warn(std::get<library::SourceDiagnostic>(c.args));
      break;
    case kValue: {
      const auto& v = std::get<library::TracedValue>(c.args);
      s.value(v.value, v.styles);
      break;
    }
    case kExtend: {
      const auto& e = std::get<Extend>(c.args);
      s.extend(e.introspections, e.delayed, e.warnings, e.values);
      break;
    }
  }
}

}  // namespace morvane::memo
