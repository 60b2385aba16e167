/*
 * Builds modules and edits them by copy on write. The setters take a module by value and copy a
 * record that has other holders before writing, so those holders keep the old content and file id.
 * A module with no record is accepted everywhere and reads as empty content and an empty scope.
 */
#include "morvane/library/foundations/module.hpp"

#include <memory>

namespace morvane::library {

namespace {

// One static scope gives module_scope something to return by reference when the module has no
// record.
const Scope& empty_scope() {
  static const Scope s;
  return s;
}

ModuleRepr& make_mut(Module& m) {
  if (!m.inner) {
    m.inner = std::make_shared<const ModuleRepr>();
  } else if (m.inner.use_count() > 1) {
    m.inner = std::make_shared<const ModuleRepr>(*m.inner);
  }
  // Unique now, and made by this library as a mutable record.
  return const_cast<ModuleRepr&>(*m.inner);
}

}  // namespace

Module module_new(std::string_view name, Scope scope) {
  Module m = module_anonymous(std::move(scope));
  m.name = SharedString(name);
  return m;
}

Module module_anonymous(Scope scope) {
  Module m;
  m.inner =
      std::make_shared<const ModuleRepr>(ModuleRepr{std::move(scope), Content(), std::nullopt});
  return m;
}

Module module_with_content(Module m, Content content) {
  make_mut(m).content = std::move(content);
  return m;
}

Module module_with_file_id(Module m, syntax::FileId id) {
  make_mut(m).file = id;
  return m;
}

Content module_content(Module m) {
  if (!m.inner) return Content();
  if (m.inner.use_count() == 1) return std::move(const_cast<ModuleRepr&>(*m.inner).content);
  return m.inner->content;
}

const Scope& module_scope(const Module& m) { return m.inner ? m.inner->scope : empty_scope(); }

}  // namespace morvane::library
