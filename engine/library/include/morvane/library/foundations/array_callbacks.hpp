#pragma once
// The array methods that call script functions: search, iteration, reduction, zipping,
// sorting and deduplication. A callback is a function value and the span its errors
// point at; its own failures pass through unchanged.

#include <optional>
#include <vector>

#include "morvane/library/diag.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

struct Callback {
  Func func;
  Span span;
};

SourceResult<std::optional<Value>> array_find(Engine& engine, const Array& a,
                                              const Callback& searcher);
SourceResult<std::optional<std::int64_t>> array_position(Engine& engine, const Array& a,
                                                         const Callback& searcher);
SourceResult<Array> array_filter(Engine& engine, const Array& a, const Callback& test);
SourceResult<Array> array_map(Engine& engine, Array a, const Callback& mapper);
SourceResult<Value> array_fold(Engine& engine, Array a, Value init, const Callback& folder);
SourceResult<bool> array_any(Engine& engine, Array a, const Callback& test);
SourceResult<bool> array_all(Engine& engine, Array a, const Callback& test);
SourceResult<Value> array_reduce(Engine& engine, Array a, const Callback& reducer);

// The positional arguments after the receiver, each with the span errors about it use.
struct ZipOperand {
  Value value;
  Span span;
};
SourceResult<Array> array_zip(Array a, std::vector<ZipOperand> others, bool exact);

// Sorts by `key` (called afresh at every comparison) and `by`; a failing call does not
// stop the sort: the first error met is reported once it has ended. `span` is where
// comparison failures point (the call's arguments).
SourceResult<Array> array_sorted(Engine& engine, Array a, Span span,
                                 const std::optional<Callback>& key,
                                 const std::optional<Callback>& by);
// Keeps the first item of each distinct key; stops at the first failing call.
SourceResult<Array> array_dedup(Engine& engine, Array a, const std::optional<Callback>& key);

}  // namespace morvane::library
