#pragma once
// The evaluator's entries: a file into a module, a text into a value, and the routines
// the library calls back through (closures and `eval`). Both entries are memoised over
// their tracked inputs, so a second evaluation of an unchanged file costs a lookup.

#include <atomic>
#include <cstdint>
#include <string_view>
#include <variant>

#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/context.hpp"
#include "morvane/library/foundations/value.hpp"
#include "morvane/library/library.hpp"
#include "morvane/library/world.hpp"
#include "morvane/memo/tracked.hpp"
#include "morvane/syntax/lexer.hpp"
#include "morvane/syntax/source.hpp"

namespace morvane::eval {

// A file's module: its name is the file stem, its scope the top-level bindings.
library::SourceResult<library::Module> eval(const memo::Tracked<library::World>& world,
                                            const library::Library& library,
                                            const memo::Tracked<library::Traced>& traced,
                                            memo::TrackedMut<library::Sink>& sink,
                                            const memo::Tracked<library::Route>& route,
                                            const syntax::Source& source);

// Spans for the nodes of a text taken from a range of another file: the mapper turns
// the text's offsets into that file's; a mapping shorter than the text fails at `report`.
struct SpanMapping {
  syntax::FileId id;
  syntax::SpanMapper mapper;
  library::Span report;
};
// Every node the one span (nodes stay detached for the detached span), or a mapping.
using SpanSpec = std::variant<library::Span, SpanMapping>;

// A text in `mode`, seeing `scope`'s bindings; its own bindings are discarded.
library::SourceResult<library::Value> eval_string(
    const memo::Tracked<library::World>& world, const library::Library& library,
    memo::TrackedMut<library::Sink>& sink, const memo::Tracked<library::Introspector>& introspector,
    const memo::Tracked<library::Context>& context, std::string_view text, const SpanSpec& spans,
    syntax::SyntaxMode mode, library::Scope scope);

// A tree parsed in code mode and numbered for its file, evaluated the way a file's top
// level is (not memoised): what developer tools run code files and snippets through.
library::SourceResult<library::Value> eval_code_tree(const memo::Tracked<library::World>& world,
                                                     const library::Library& library,
                                                     memo::TrackedMut<library::Sink>& sink,
                                                     const syntax::SyntaxNode& root);

// The routines the library's calls reach the evaluator through; `install` makes them the
// process's routines (once, before the first library is built).
library::Routines routines();
void install();

// A bound on the work of every evaluation on this thread (and the stack segments its
// calls continue on), for tests and fuzzing of runaway documents: each loop iteration
// and call is a step, and the step past the budget ends the evaluation with one error.
// The host's cancellation flag (`World::cancellation`) is looked at on the same steps.
class StepBudget {
 public:
  explicit StepBudget(std::uint64_t steps);
  ~StepBudget();
  StepBudget(const StepBudget&) = delete;
  StepBudget& operator=(const StepBudget&) = delete;
  std::uint64_t taken() const { return taken_; }

 private:
  friend struct StepAccess;
  std::uint64_t budget_;
  std::uint64_t taken_ = 0;
  StepBudget* outer_;
};

// Counts evaluations of closure bodies and files (memoisation misses) on all threads.
std::uint64_t body_evaluations();

}  // namespace morvane::eval
