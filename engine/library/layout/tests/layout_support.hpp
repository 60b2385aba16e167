#pragma once
// Calling the methods of a type's scope as a script would: the receiver first.

#include <string>
#include <string_view>
#include <vector>

#include "morvane/library/introspection/introspector.hpp"
#include "fake_world.hpp"
#include "morvane/library/engine.hpp"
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

inline const Span kCallSpan = node(1, 10);

// "error: ", the message, then each hint after " | ".
inline std::string hinted_text(const HintedString& e) {
  std::string out = "error: " + std::string(e.message().view());
  for (std::size_t i = 1; i < e.parts().size(); ++i)
    out += " | " + std::string(e.parts()[i].view());
  return out;
}

// The method `name` of `type`'s scope called with positional `args`: the result's
// representation, or "error: " and the first message with its hints after " | ".
inline std::string call_method(Type type, std::string_view name, std::vector<Value> args) {
  const Binding* b = type_scope(type).get(name);
  if (b == nullptr) return "no method";
  const Func* f = b->value.get_if<Func>();
  if (f == nullptr || f->native() == nullptr) return "not native";
  std::vector<Arg> items;
  std::uint64_t n = 11;
  for (auto& v : args) {
    const Span s = node(1, n++);
    items.push_back(Arg{s, std::nullopt, std::move(v), s});
  }
  EngineFx fx;
  Args a(kCallSpan, std::move(items));
  auto r = f->native()->call(fx.engine, a);
  if (r) return repr(*r);
  std::string out = "error: " + std::string(r.error()[0].message.view());
  for (const auto& h : r.error()[0].hints) out += " | " + std::string(h.text.view());
  return out;
}

}  // namespace morvane::library::testing
