/*
 * Calls native functions on plain values and turns their outcome into text that tests can compare.
 * construct, type_call and calc_call look a function up in a type's constructor, a type's scope or
 * the calc module, and all pass its record to call_record. That function numbers the argument
 * spans, and where reads the same numbers back to tell which argument an error points at, so the
 * two must change together.
 */
#pragma once
// Calling the number types' constructors and methods and calc's functions by name.

#include "method_support.hpp"
#include "morvane/library/foundations/calc.hpp"
#include "morvane/library/foundations/decimal.hpp"

namespace morvane::library::testing {

// The parse result is dereferenced directly, so the text must be a valid decimal.
inline Value D(std::string_view text) { return Value(*decimal::parse(text)); }
inline Value Fl(double v) { return Value(v); }
inline Value In(std::int64_t v) { return Value(v); }
inline Value Byt(std::string_view bytes) { return Value(Bytes::from(std::string(bytes))); }

// Unlike call_method, this does not run finish afterwards, so arguments the function leaves
// untaken are not reported.
inline SourceResult<Value> call_record(Engine& engine, const NativeFuncData& f,
                                       std::vector<Value> positional,
                                       std::vector<Named> named = {}) {
  std::vector<Arg> items;
  // The counter is raised before use, so the first argument gets 11. Named arguments continue the
  // count after the positional ones.
  std::uint64_t n = 10;
  for (auto& v : positional) {
    ++n;
    items.push_back(Arg{node(1, n), std::nullopt, std::move(v), node(1, n)});
  }
  for (auto& x : named) {
    ++n;
    items.push_back(Arg{node(1, n), SharedString(x.name), std::move(x.value), node(1, n)});
  }
  Args args(call_span(), std::move(items));
  return f.call(engine, args);
}

// A type's constructor.
inline SourceResult<Value> construct(Engine& engine, Value::Kind kind,
                                     std::vector<Value> positional, std::vector<Named> named = {}) {
  const NativeFuncData* f = builtin_type(kind).constructor();
  return call_record(engine, *f, std::move(positional), std::move(named));
}

// A function of the type's scope, called through the type with every argument given.
inline SourceResult<Value> type_call(Engine& engine, Value::Kind kind, std::string_view name,
                                     std::vector<Value> positional, std::vector<Named> named = {}) {
  // No receiver is added, so for a method the caller passes the value itself as the first
  // positional argument.
  const Binding* b = type_scope(Type{&builtin_type(kind)}).get(name);
  if (b == nullptr) return fail_at(call_span(), "no function " + std::string(name));
  return call_record(engine, *b->value.get_if<Func>()->native(), std::move(positional),
                     std::move(named));
}

inline SourceResult<Value> calc_call(Engine& engine, std::string_view name,
                                     std::vector<Value> positional, std::vector<Named> named = {}) {
  // The module is built once and kept, so the binding found in it stays valid during the call.
  static const Module m = calc::module();
  const Binding* b = m.inner->scope.get(name);
  if (b == nullptr) return fail_at(call_span(), "no function " + std::string(name));
  return call_record(engine, *b->value.get_if<Func>()->native(), std::move(positional),
                     std::move(named));
}

// The argument a failure points at: "call", or the position of the argument from 1.
inline std::string where(const SourceResult<Value>& r) {
  if (r) return "ok";
  const auto span = r.error()[0].span.span();
  if (span == call_span()) return "call";
  // Undoes the numbering of call_record: node 12 gives "arg2". The range covers 19 arguments, and
  // a span outside it gives "elsewhere".
  for (std::uint64_t i = 11; i < 30; ++i) {
    if (span == node(1, i)) return "arg" + std::to_string(i - 10);
  }
  return "elsewhere";
}

// The result's representation with its kind, or "error: " and the message with hints.
inline std::string shown(const SourceResult<Value>& r) {
  if (!r) {
    std::string out = "error: " + std::string(r.error()[0].message.view());
    for (const auto& h : r.error()[0].hints) out += " | " + std::string(h.text.view());
    return out;
  }
  return repr(*r);
}

}  // namespace morvane::library::testing
