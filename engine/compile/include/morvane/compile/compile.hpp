#pragma once
// The engine's entry: a host's main file into a document. The file is evaluated once,
// then its content is laid out until the questions layout asked of the previous
// attempt's document get the same answers from the new one, at most five times.

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <expected>
#include <memory>
#include <new>
#include <optional>
#include <span>

#include "morvane/eval/eval.hpp"
#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/module.hpp"
#include "morvane/library/foundations/output.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/foundations/target.hpp"
#include "morvane/library/introspection/convergence.hpp"
#include "morvane/library/library.hpp"
#include "morvane/library/world.hpp"
#include "morvane/memo/evict.hpp"
#include "morvane/memo/recorder.hpp"
#include "morvane/parallel/pool.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::compile {

using library::Diagnostics;

template <class D>
struct CompileResult {
  std::expected<D, Diagnostics> output;
  Diagnostics warnings;
  // How many times the document was laid out (0 when evaluation failed).
  std::size_t attempts = 0;
};

// What a host asks of a compile beyond its world.
struct CompileSettings {
  // After each layout attempt, the memoised results it did not use are dropped from every
  // cache of the process, and so are those that the attempt's document answers
  // differently, which the next attempt, asking only that document, cannot reuse. For a
  // host that compiles once and exits: what only an earlier attempt needed is freed before
  // the next attempt makes its replacements and before the host works with the document,
  // which lowers its peak memory. A host that compiles again leaves this off, as its next
  // compile starts where this one's first attempt did and reuses those results.
  bool drop_unused_results = false;
  // Called after a layout attempt that another follows, once what that attempt made and
  // the next cannot use is dropped. The content is evaluated by then and keeps spans, not
  // syntax nodes: a host whose world parsed the main file for this compile may let go of
  // the tree there, if the world still answers what it answered before (the ranges of
  // the spans that the attempt's diagnostics asked about) and parses the file again when
  // asked anything else.
  std::function<void()> between_attempts = nullptr;
};

// Later duplicates (same span and message) removed; the first of each stays.
Diagnostics deduplicate(Diagnostics diags);

// The one error for a main file that cannot be read, with hints when it is not UTF-8
// and looks like another kind of file.
Diagnostics hint_invalid_main_file(const memo::Tracked<library::World>& world,
                                   const library::FileError& error, syntax::FileId main);

// The routines the library's code calls back through, filled once per process (and
// installed as the process's routines): the built-in rules, the evaluator's entries,
// and the HTML target's slots, which report that target as unsupported.
const library::Routines& routines();
// A library builder whose routines are these, without features or inputs.
library::LibraryBuilder library_builder();

namespace detail {

// What the convergence loop needs of an output beyond making it: the introspector a
// made document answers with.
template <class D>
concept Introspectable = requires(const D& d) {
  { library::Output<D>::introspector(d) } -> std::convertible_to<const library::Introspector&>;
};

// An output whose document, kept only for its introspector, can let go of the rest.
template <class D>
concept Sheddable = requires(D& d) {
  library::Output<D>::keep_introspector_only(d);
};

inline constexpr std::size_t kMaxAttempts = 5;
inline constexpr timing::StaticName kAttemptNames[kMaxAttempts] = {
    "iter (1)", "iter (2)", "iter (3)", "iter (4)", "iter (5)"};

// The pool the page runs use, one worker while lines are observed: a question may lay
// something out.
parallel::Pool& check_pool();

// Whether `value` answers every recorded question as it was answered. The questions are
// asked on the page runs' pool, a batch to a task: a document that converged is asked all of them,
// thousands of introspector queries, and they only read it. After the first difference
// the batches not yet started ask nothing.
template <class T>
bool answers_as_recorded(const T& value, std::span<const memo::ReadRecord<T>> records) {
  constexpr std::size_t kPerTask = 64;
  if (records.size() <= kPerTask) return memo::replays_equal<T>(value, records);
  std::atomic<bool> differs = false;
  const std::size_t tasks = (records.size() + kPerTask - 1) / kPerTask;
  (void)check_pool().map(tasks, [&](std::size_t task) {
    if (differs.load(std::memory_order_relaxed)) return true;
    const std::size_t begin = task * kPerTask;
    const std::size_t count = std::min(kPerTask, records.size() - begin);
    if (!memo::replays_equal<T>(value, records.subspan(begin, count)))
      differs.store(true, std::memory_order_relaxed);
    return true;
  });
  return !differs.load();
}

library::Style target_style(library::Target target);
Diagnostics one_error(std::string_view message);
Diagnostics one_error_at(library::Span span, std::string_view message);

template <class D>
std::expected<D, Diagnostics> compile_impl(const memo::Tracked<library::World>& world,
                                           const memo::Tracked<library::Traced>& traced,
                                           memo::TrackedMut<library::Sink>& sink,
                                           std::size_t& attempts, const CompileSettings& settings) {
  const bool drop_unused = settings.drop_unused_results;
  using library::Introspector;
  const library::Library& lib = library::world_library(world);
  const library::StyleChain base(lib.styles);
  const library::Styles target(target_style(library::Output<D>::target));
  const syntax::FileId main = library::world_main(world);
  const library::Route outermost;
  auto module = [&]() -> library::SourceResult<library::Module> {
    auto source = library::world_source(world, main);
    if (!source) return std::unexpected(hint_invalid_main_file(world, source.error(), main));
    return eval::eval(world, lib, traced, sink, outermost.track(), *source);
  }();
  if (!module) return std::unexpected(std::move(module.error()));
  const library::Content content = library::module_content(std::move(*module));

  std::vector<D> kept;  // at most kMaxAttempts - 1
  kept.reserve(kMaxAttempts - 1);
  const std::atomic<bool>* cancel = world.untracked().cancellation();
  for (std::size_t k = 0;; ++k) {
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
      return std::unexpected(one_error("compilation was cancelled"));
    const timing::TimingScope attempt(kAttemptNames[k]);
    attempts = k + 1;
    const Introspector& introspector =
        k > 0 ? library::Output<D>::introspector(kept.back()) : library::EmptyIntrospector::get();
    memo::ReadRecorder<Introspector> recording;
    library::Sink attempt_sink;
    memo::TrackedMut<library::Sink> tracked_sink(attempt_sink);
    library::Engine engine(world, &lib, memo::Tracked<Introspector>(introspector, &recording),
                           traced, tracked_sink, outermost);
    const library::StyleChain chain = base.chain(target);
    auto doc = library::Output<D>::create(engine, content, chain);
    if (!doc) return std::unexpected(std::move(doc.error()));
    // Used in this attempt: age 0, kept. Unused since the pass after the previous one:
    // dropped. The documents kept for their introspectors hold what they show.
    if (drop_unused) memo::evict(1);
    bool converged;
    {
      const timing::TimingScope check("check stabilized");
      // Nothing records into it any more: the attempt is made.
      const auto records = recording.take_finished();
      converged =
          answers_as_recorded<Introspector>(library::Output<D>::introspector(*doc), records);
    }
    if (converged) {
      library::sink_extend(sink, std::move(attempt_sink));
      kept.clear();
      kept.push_back(std::move(*doc));
      break;
    }
    if (k + 1 < kMaxAttempts) {
      kept.push_back(std::move(*doc));
      // Later attempts ask this document only its introspector: the rest of it would stay
      // alive beside the next document while that is made.
      if constexpr (Sheddable<D>) library::Output<D>::keep_introspector_only(kept.back());
      if (drop_unused) {
        // The next attempt asks only this document: what it answers differently can never
        // be reused, and its replacement would otherwise be made with it still alive.
        const timing::TimingScope drop("drop stale results");
        memo::drop_stale<Introspector>(library::Output<D>::introspector(kept.back()));
      }
      if (settings.between_attempts) settings.between_attempts();
      continue;
    }
    std::array<const Introspector*, kMaxAttempts + 1> all{};
    all[0] = &library::EmptyIntrospector::get();
    for (std::size_t i = 0; i < kept.size(); ++i)
      all[i + 1] = &library::Output<D>::introspector(kept[i]);
    all[kMaxAttempts] = &library::Output<D>::introspector(*doc);
    auto warnings = library::analyze(world, all, attempt_sink.introspections());
    library::sink_extend(sink, std::move(attempt_sink));
    for (auto& w : warnings) library::sink_warn(sink, std::move(w));
    kept.clear();
    kept.push_back(std::move(*doc));
    break;
  }
  auto delayed = sink.untracked().take_delayed();
  if (!delayed.empty()) return std::unexpected(std::move(delayed));
  return std::move(kept.back());
}

}  // namespace detail

// Compiles the world's main file into a document of type `D`. Nothing escapes into the
// host: internal errors, running out of memory and cancellation each end with one error.
template <class D>
requires library::OutputDocument<D> && detail::Introspectable<D> CompileResult<D> compile(
    const library::World& world, CompileSettings settings = {}) {
  const timing::TimingScope scope("compile");
  library::Sink sink;
  memo::TrackedMut<library::Sink> tracked_sink(sink);
  const library::Traced traced;
  const memo::Tracked<library::World> tracked_world(world);
  const memo::Tracked<library::Traced> tracked_traced(traced);
  CompileResult<D> result;
  try {
    result.output = detail::compile_impl<D>(tracked_world, tracked_traced, tracked_sink,
                                            result.attempts, settings);
  } catch (const library::InternalError& e) {
    result.output = std::unexpected(library::at_span(e.error, library::Span::detached()));
  } catch (const std::bad_alloc&) {
    result.output = std::unexpected(detail::one_error("out of memory"));
  } catch (const std::exception& e) {
    result.output = std::unexpected(detail::one_error(std::string("internal error: ") + e.what()));
  } catch (...) {
    result.output = std::unexpected(detail::one_error("internal error: unknown failure"));
  }
  // What was made after the host asked to stop may be an error saying so, and the caches
  // would hand it to the next compile of the same document: a stopped compile keeps
  // nothing.
  if (const std::atomic<bool>* cancel = world.cancellation();
      cancel != nullptr && cancel->load(std::memory_order_relaxed))
    memo::evict(0);
  if (!result.output)
    result.output =
        std::unexpected(library::cap_per_file(deduplicate(std::move(result.output.error()))));
  result.warnings = library::cap_per_file(std::move(sink).warnings());
  return result;
}

}  // namespace morvane::compile
