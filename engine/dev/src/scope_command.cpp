/*
 * Writes one line for each binding of the chosen scope, and puts a module's members, indented,
 * right after the module itself.
 */
#include "scope_command.hpp"

#include "morvane/library/foundations/module.hpp"
#include "morvane/library/foundations/repr.hpp"

namespace morvane::dev {

namespace {

void print_binding(std::ostream& out, std::string_view indent, const std::string& name,
                   const library::Binding& b) {
  const std::string kind = library::binding_kind(b.value);
  out << indent << name << ' ' << (b.category ? library::category_name(*b.category) : "-") << ' '
      << kind;
  // These three kinds stop at the kind name; other values add their representation.
  const auto k = b.value.kind();
  if (k != library::Value::Kind::Func && k != library::Value::Kind::Type &&
      k != library::Value::Kind::Module) {
    out << ' ' << library::repr(b.value);
  }
  out << '\n';
}

}  // namespace

void print_scope(std::ostream& out, const library::Library& lib, ScopeChoice which) {
  const library::Scope& scope =
      library::module_scope(which == ScopeChoice::Global ? lib.global : lib.math);
  for (const auto& [name, b] : scope) {
    print_binding(out, "", name, b);
    // Members go to print_binding and not back through this loop, so a module inside a module gets
    // its line but is not opened.
    if (const auto* m = b.value.get_if<library::Module>()) {
      for (const auto& [member, mb] : library::module_scope(*m))
        print_binding(out, "  ", member, mb);
    }
  }
}

}  // namespace morvane::dev
