// Turning the vocabulary tables into scope bindings: symbols and nested modules.

#include <memory>

#include "morvane/library/foundations/symbol.hpp"

namespace morvane::library {

// Walks a vocabulary table and defines one scope entry per table entry; a nested table first fills
// the scope of a fresh module, which is then wrapped as a value. Recursion therefore goes as deep
// as the tables nest. The lookup by root name reuses the same walk for a single top-level module,
// and gives nothing when the name is absent or belongs to a plain symbol.
void bind_symbol_table(Scope& scope, const symbols::Module& table) {
  for (const symbols::Entry& e : table.entries) {
    Value value;
    switch (e.kind) {
      case symbols::Entry::Kind::Single:
        value = Value(symbol_single(e.single.data()));
        break;
      case symbols::Entry::Kind::Variants:
        value = Value(symbol_static(e.variants));
        break;
      case symbols::Entry::Kind::Module: {
        auto inner = std::make_shared<ModuleRepr>();
        bind_symbol_table(inner->scope, *e.module);  // nested modules carry no category
        Module m;
        m.name = SharedString(e.name);
        m.inner = std::move(inner);
        value = Value(std::move(m));
        break;
      }
    }
    std::optional<Deprecation> deprecation;
    // A null message means the entry is not deprecated, and the scope then receives an empty
    // optional.
    if (e.deprecation != nullptr)
      deprecation = Deprecation{SharedString(e.deprecation), std::nullopt};
    scope.define(std::string(e.name), std::move(value), std::move(deprecation));
  }
}

std::optional<Value> symbol_module(std::string_view root_name) {
  const symbols::Entry* e = symbols::root().find(root_name);
  if (e == nullptr || e->kind != symbols::Entry::Kind::Module) return std::nullopt;
  auto inner = std::make_shared<ModuleRepr>();
  bind_symbol_table(inner->scope, *e->module);
  Module m;
  m.name = SharedString(e->name);
  m.inner = std::move(inner);
  return Value(std::move(m));
}

}  // namespace morvane::library
