/*
 * Runs a native function record on handmade arguments and reduces the result to text or stored
 * components that a test can compare. The link between the two ends is the span: run_record stamps
 * each argument with one derived from its position, and outcome searches the same spans to turn a
 * diagnostic back into an index. Functions are looked up in the scope of the colour type, and
 * small builders supply colour values as arguments.
 */
#pragma once
// Calling the colour functions as a script would, and showing the outcome as one line:
// the result's representation, or "error@where: message | hint" where `where` is the
// argument's index or "call".

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "method_support.hpp"
#include "morvane/library/visualize/color_funcs.hpp"

namespace morvane::library::testing {

using NamedArgs = std::vector<std::pair<std::string, Value>>;

inline Span arg_span(std::size_t i) { return node(1, 11 + i); }

// Shows just the first diagnostic. An error whose span is neither the call nor one of the first
// count arguments appears as "?".
inline std::string outcome(const SourceResult<Value>& r, std::size_t count) {
  if (r) return repr(*r);
  const SourceDiagnostic& d = r.error()[0];
  std::string where = "?";
  if (d.span == DiagSpan::from(call_span())) where = "call";
  for (std::size_t i = 0; i < count; ++i) {
    if (d.span == DiagSpan::from(arg_span(i))) where = std::to_string(i);
  }
  std::string out = "error@" + where + ": " + std::string(d.message.view());
  for (const auto& h : d.hints) out += " | " + std::string(h.text.view());
  return out;
}

// Named arguments are numbered on from the positional ones, so after two positional arguments the
// first named one has index 2. Argument and value share a span, so an error on either maps to the
// same index.
inline SourceResult<Value> run_record(const NativeFuncData& f, std::vector<Value> positional,
                                      NamedArgs named = {}) {
  std::vector<Arg> items;
  std::size_t i = 0;
  for (auto& v : positional) {
    items.push_back(Arg{arg_span(i), std::nullopt, std::move(v), arg_span(i)});
    ++i;
  }
  for (auto& [name, v] : named) {
    items.push_back(Arg{arg_span(i), SharedString(name), std::move(v), arg_span(i)});
    ++i;
  }
  EngineFx fx;
  Args args(call_span(), std::move(items));
  return f.call(fx.engine, args);
}

inline std::string call_record(const NativeFuncData& f, std::vector<Value> positional,
                               NamedArgs named = {}) {
  // Taken before both vectors are moved from, since their sizes can't be relied on afterwards.
  const std::size_t count = positional.size() + named.size();
  return outcome(run_record(f, std::move(positional), std::move(named)), count);
}

inline const Scope& color_type_scope() {
  return type_scope(Type{&builtin_type(Value::Kind::Color)});
}

// A function of the colour type's scope (constructors, methods, `mix`).
inline std::string call_color(std::string_view name, std::vector<Value> positional,
                              NamedArgs named = {}) {
  const Binding* b = color_type_scope().get(name);
  // An unknown name becomes ordinary text, so the test fails on a readable comparison.
  if (b == nullptr || b->value.get_if<Func>() == nullptr) return "no function " + std::string(name);
  return call_record(*b->value.get_if<Func>()->native(), std::move(positional), std::move(named));
}

// The name must be bound to a native function; unlike call_color, there is no fallback for a wrong
// one.
inline const NativeFuncData& color_record(std::string_view name) {
  return *color_type_scope().get(name)->value.get_if<Func>()->native();
}

// The stored components of a successful call's colour.
inline ProcessColor stored_of(std::string_view name, std::vector<Value> positional) {
  auto r = run_record(color_record(name), std::move(positional));
  // A failed call yields a luma of -1, which differs from the components the tests expect.
  return r && r->get_if<Color>() ? stored_process(*r->get_if<Color>()) : ProcessColor::luma(-1);
}

inline Value color_fn(std::string_view name) { return color_type_scope().get(name)->value; }

inline Value rgb_value(float r, float g, float b, float a = 1) {
  return Value(make_color(ProcessColor::of(ColorVariant::Rgb, r, g, b, a)));
}

inline Value spot_value(std::string name, const ProcessColor& fallback) {
  return into_dyn(SpotColorantValue{std::make_shared<const SpotColorant>(
      SpotColorant{SpotColorantName{false, std::move(name)}, fallback})});
}

// Needs a value made by spot_value or another that holds a spot colorant, and a tint that
// spot_tint accepts.
inline Value tinted(const Value& colorant, double tint) {
  return Value(*spot_tint(dyn_cast<SpotColorantValue>(colorant)->colorant, Ratio{tint}));
}

}  // namespace morvane::library::testing
