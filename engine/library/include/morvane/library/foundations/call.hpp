#pragma once
// The one call path of function values, for script calls and for the library's own
// callbacks (sort keys, `map`, show-rule recipes, numbering). Closures and evaluated
// text need the evaluator, which hands its routines in once at start-up.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/context.hpp"
#include "morvane/library/foundations/value.hpp"
#include "morvane/syntax/lexer.hpp"

namespace morvane::library {

struct ClosureRepr;

struct Module;
class NativeRuleMap;
struct Arenas;
struct RealizationKind;
class SplitLocator;
class Locator;
class Frame;
struct Region;
struct RealizedPair;

// What the library's code calls back into: the evaluator, and the rules of the output
// targets. The compile driver fills the record once per process; slots in this order.
// `eval_closure` binds the parameters and reports leftover arguments itself, and runs
// the body in the caller's context; `eval_string` evaluates text in a mode with the
// given scope; `realize` turns content into the pairs layout consumes. Frame layout
// takes its slot after `realize` when it joins the engine. The HTML slots serve a
// target this system never selects.
struct Routines {
  NativeRuleMap (*rules)() = nullptr;
  SourceResult<Value> (*eval_string)(Engine&, std::string_view text, Span span,
                                     syntax::SyntaxMode mode, Scope scope) = nullptr;
  SourceResult<Value> (*eval_closure)(Engine&, const memo::Tracked<Context>&, const Func&,
                                      const ClosureRepr&, Args) = nullptr;
  SourceResult<std::vector<RealizedPair>> (*realize)(RealizationKind kind, Engine& engine,
                                                     SplitLocator& locator, Arenas& arenas,
                                                     const Content& content,
                                                     const StyleChain& styles) = nullptr;
  SourceResult<Module> (*html_module)() = nullptr;
  SourceResult<Content> (*html_mathml_body)(const Content& elem, Engine& engine,
                                            const StyleChain& styles) = nullptr;
  SourceResult<Content> (*html_span_filled)(const Content& elem, Engine& engine,
                                            const StyleChain& styles) = nullptr;
  // Lays content out into one frame within the region; what `measure` runs.
  SourceResult<Frame> (*layout_frame)(Engine& engine, const Content& content,
                                      const Locator& locator, const StyleChain& styles,
                                      Region region) = nullptr;
  // `eval_closure` without a cache entry: the body is evaluated and its reads and
  // warnings go straight to the caller's inputs.
  SourceResult<Value> (*eval_closure_uncached)(Engine&, const memo::Tracked<Context>&, const Func&,
                                               const ClosureRepr&, Args) = nullptr;
};
void set_routines(Routines routines);
Routines routines();

// Calls `f`, consuming the arguments: native and element functions finish the list
// after they ran, a `with` function puts its stored arguments in front.
SourceResult<Value> call_impl(Engine& engine, const Func& f, Args args);
// The same in a known context, which closures evaluate their bodies in.
SourceResult<Value> call_impl(Engine& engine, const memo::Tracked<Context>& context, const Func& f,
                              Args args);
// The same, a closure evaluated without keeping its result: for callers that call a
// function once for each of many different arguments (a grid's per-cell functions), where
// no result would be asked for again and a cache entry for each costs more than most such
// bodies do. What the call returns, reads and reports is the same.
SourceResult<Value> call_uncached(Engine& engine, const memo::Tracked<Context>& context,
                                  const Func& f, Args args);
// The empty context, untracked: what library callbacks run in.
const memo::Tracked<Context>& empty_context();

// One positional argument of a library call. An unsigned number at or above 2^63 passes
// as the nearest float.
struct CallArg {
  Value value;
  CallArg(Value v) : value(std::move(v)) {}    // NOLINT
  CallArg(Content c) : value(std::move(c)) {}  // NOLINT
  CallArg(std::uint64_t n)                     // NOLINT
      : value(n < (std::uint64_t{1} << 63) ? Value(static_cast<std::int64_t>(n))
                                           : Value(static_cast<double>(n))) {}
};

// Calls `f` with positional arguments; their spans, and the list's, are `f`'s own.
SourceResult<Value> func_call(Engine& engine, const Func& f, std::vector<CallArg> args);

// Calls `f` with positional arguments that each carry `span` (the span of the function
// value, where callback errors point). Arguments the callee leaves over fail.
SourceResult<Value> call_func(Engine& engine, const Func& f, std::vector<Value> args, Span span);

}  // namespace morvane::library
