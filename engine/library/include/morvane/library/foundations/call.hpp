#pragma once
// Calling a function value from library code (the callbacks of collection methods).
// Native functions and functions with applied arguments are called here; closures and
// plugin functions need the evaluator, which hands its entry in once at start-up.

#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

// Calls a closure, plugin or element function with the given arguments.
using FuncCaller = SourceResult<Value> (*)(Engine&, const Func&, Args&);
void set_func_caller(FuncCaller caller);

// Calls `f` with `args` as positional arguments, each carrying `span` (the span of the
// function value, where callback errors point). Arguments the callee leaves over fail.
SourceResult<Value> call_func(Engine& engine, const Func& f, std::vector<Value> args, Span span);

}  // namespace morvane::library
