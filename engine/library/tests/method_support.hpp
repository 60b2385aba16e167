#pragma once
// Calling methods by their script names, with script functions stood in for by native
// functions whose bodies the test sets.

#include <functional>
#include <string>
#include <vector>

#include "morvane/library/introspection/introspector.hpp"
#include "fake_world.hpp"
#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/func.hpp"
#include "morvane/library/foundations/repr.hpp"
#include "morvane/library/foundations/ty.hpp"
#include "value_support.hpp"

namespace morvane::library::testing {

struct EngineFx {
  FakeWorld world;
  Traced traced;
  Sink sink;
  struct NoIntrospector : EmptyIntrospector {
  } intro;
  Engine engine{memo::Tracked<World>(world),        nullptr,
                memo::Tracked<Introspector>(intro), memo::Tracked<Traced>(traced),
                memo::TrackedMut<Sink>(sink),       Route()};
};

// Stand-ins for script functions: one native record whose first applied argument picks
// the body, kept per thread for the test that made it.
using Body = std::function<SourceResult<Value>(std::vector<Value>)>;
inline std::vector<Body>& script_bodies() {
  thread_local std::vector<Body> bodies;
  return bodies;
}
inline SourceResult<Value> script_call(Engine&, Args& args) {
  std::vector<Value> values;
  for (auto& a : args_detail::take_all_positional(args)) values.push_back(std::move(a.value));
  const auto id = static_cast<std::size_t>(*values.front().get_if<std::int64_t>());
  values.erase(values.begin());
  return script_bodies()[id](std::move(values));
}
inline const NativeFuncData& script_record() {
  static const NativeFuncData record{"f", "F", "", {}, {}, &CastInfo::any, &script_call};
  return record;
}
// A function value that runs `body`, placed at `span`.
inline Value script_fn(Body body, Span span = node(9, 1)) {
  script_bodies().push_back(std::move(body));
  Func inner;
  inner.set_native(&script_record());
  const auto id = static_cast<std::int64_t>(script_bodies().size() - 1);
  auto with = std::make_shared<WithRepr>(
      WithRepr{inner, Args(span, {Arg{span, std::nullopt, Value(id), span}})});
  Func f;
  f.set_with(std::move(with));
  f.span = span;
  return Value(std::move(f));
}

inline SourceResult<Value> fail_at(Span span, std::string message) {
  return std::unexpected(Diagnostics({SourceDiagnostic::error(span, SharedString(message))}));
}

struct Named {
  std::string name;
  Value value;
};

inline Span call_span() { return node(1, 100); }

// Calls the method `name` of `self`'s type with `self` first, as a script call would
// through the type's scope, rejecting leftovers afterwards as the call machinery does.
inline SourceResult<Value> call_method(Engine& engine, const Value& self, std::string_view name,
                                       std::vector<Value> positional = {},
                                       std::vector<Named> named = {}, bool with_self = true) {
  const Binding* b = type_scope(type_of(self)).get(name);
  if (b == nullptr) return fail_at(call_span(), "no method " + std::string(name));
  std::vector<Arg> items;
  std::uint64_t n = 10;
  if (with_self) items.push_back(Arg{node(1, n), std::nullopt, self, node(1, n)});
  for (auto& v : positional) {
    ++n;
    items.push_back(Arg{node(1, n), std::nullopt, std::move(v), node(1, n)});
  }
  for (auto& x : named) {
    ++n;
    items.push_back(Arg{node(1, n), SharedString(x.name), std::move(x.value), node(1, n)});
  }
  Args args(call_span(), std::move(items));
  const Func* f = b->value.get_if<Func>();
  auto r = f->native()->call(engine, args);
  if (!r) return r;
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  return r;
}

// The result's representation, or "error: " and the first message.
inline std::string show(const SourceResult<Value>& r) {
  if (!r) return "error: " + std::string(r.error()[0].message.view());
  return repr(*r);
}

}  // namespace morvane::library::testing
