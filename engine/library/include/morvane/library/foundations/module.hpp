#pragma once
// Modules: a name, a scope of definitions and the content their file produced. The
// record is shared and copied before a change; equality is identity of that record.

#include <optional>
#include <string_view>

#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

Module module_new(std::string_view name, Scope scope);
Module module_anonymous(Scope scope);
Module module_with_content(Module m, Content content);
Module module_with_file_id(Module m, syntax::FileId id);
// The content, moved out when this is the record's only holder.
Content module_content(Module m);
const Scope& module_scope(const Module& m);

}  // namespace morvane::library
