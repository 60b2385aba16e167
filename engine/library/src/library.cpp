/*
 * Assembles the standard library by walking the ordered tables of library_order and binding their
 * entries into two scopes, one for math and one for global names. A builder gathers inputs,
 * features and routines; build() then consumes it, creating the math module before the global one
 * that refers to it. The planned functions walk the same tables without calling a provider, so
 * they can also list names that have no value yet.
 */
#include "morvane/library/library.hpp"

#include "library_order.hpp"
#include "morvane/library/foundations/hash.hpp"
#include "morvane/library/foundations/module.hpp"
#include "morvane/library/foundations/ty.hpp"

namespace morvane::library {

namespace {

bool wanted(const order::Entry& e, const Features& features) {
  return !e.feature || features.contains(*e.feature);
}

void bind_groups(Scope& scope, std::span<const order::Group> groups, const order::Needs& needs) {
  for (const order::Group& g : groups) {
    // The category stays current until the next group, so a group without one has to reset it here
    // as well.
    scope.set_category(g.category);
    for (const order::Entry& e : g.entries) {
      if (!wanted(e, needs.features)) continue;
      if (e.expand != nullptr) {
        e.expand(scope);
      } else if (e.provide != nullptr) {
        // A provider that returns nothing leaves its name unbound, with no error.
        if (auto v = e.provide(e, needs)) scope.define(e.name, std::move(*v));
      }
    }
  }
}

std::vector<PlannedBinding> planned(std::span<const order::Group> groups,
                                    const Features& features) {
  std::vector<PlannedBinding> out;
  for (const order::Group& g : groups) {
    for (const order::Entry& e : g.entries) {
      if (!wanted(e, features)) continue;
      out.push_back(PlannedBinding{e.name, g.category, e.provide != nullptr || e.expand != nullptr,
                                   e.expand != nullptr});
    }
  }
  return out;
}

}  // namespace

std::string_view category_name(Category c) {
  static constexpr std::string_view kNames[] = {"foundations",  "introspection", "layout",
                                                "data-loading", "math",          "model",
                                                "symbols",      "text",          "visualize"};
  // Ids index the table: id 3 gives "data-loading", while id 9 is one past the end and gives
  // "unknown".
  return c.id < std::size(kNames) ? kNames[c.id] : std::string_view("unknown");
}

ScopesBase Library::scopes_base() const {
  // These pointers refer into this Library, so it has to stay alive and in place while they are
  // used.
  return ScopesBase{&module_scope(global), &module_scope(math), &std_binding};
}

LibraryBuilder::LibraryBuilder() : routines_(routines()) {}
LibraryBuilder::LibraryBuilder(const Routines& routines) : routines_(routines) {}

LibraryBuilder LibraryBuilder::with_inputs(Dict inputs) && {
  inputs_ = std::move(inputs);
  return std::move(*this);
}

LibraryBuilder LibraryBuilder::with_features(Features features) && {
  features_ = std::move(features);
  return std::move(*this);
}

Library LibraryBuilder::build() && {
  const Dict no_inputs;
  const Module no_math;
  // The math module first: the global scope binds it as `math`.
  Scope math_scope;
  bind_groups(math_scope, order::math_groups(), order::Needs{no_inputs, no_math, features_});
  Module math = module_new("math", std::move(math_scope));

  const Dict inputs = inputs_ ? std::move(*inputs_) : Dict{};
  Scope global_scope;
  // This pass still reads features_, so it can be moved into the library only afterwards.
  bind_groups(global_scope, order::global_groups(), order::Needs{inputs, math, features_});

  Library lib;
  lib.global = module_new("global", std::move(global_scope));
  lib.math = std::move(math);
  lib.std_binding = Binding(Value(lib.global), Span::detached());
  if (routines_.rules != nullptr) lib.rules = routines_.rules();
  lib.routines = routines_;
  lib.features = std::move(features_);

  // Only the two finished modules feed the hash; rules, routines and features are not hashed
  // themselves.
  utils::StableHasher h;
  hash_value(h, Value(lib.global));
  hash_value(h, Value(lib.math));
  lib.hash_ = h.finish128();
  return lib;
}

std::vector<PlannedBinding> planned_global_bindings() {
  return planned(order::global_groups(), Features{});
}
std::vector<PlannedBinding> planned_math_bindings() {
  return planned(order::math_groups(), Features{});
}

std::string binding_kind(const Value& v) {
  if (const Func* f = v.get_if<Func>()) return f->element() != nullptr ? "element" : "function";
  return std::string(type_short_name(type_of(v)));
}

}  // namespace morvane::library
