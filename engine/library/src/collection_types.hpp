#pragma once
// The constructors and method scopes that the type records of strings, bytes, arrays
// and dictionaries point at.

#include "morvane/library/foundations/func.hpp"

namespace morvane::library {

const NativeFuncData* str_constructor();
Scope str_scope();
const NativeFuncData* bytes_constructor();
Scope bytes_scope();
const NativeFuncData* array_constructor();
Scope array_scope();
// The same record is bound in the global scope as "range".
const NativeFuncData& array_range_function();
const NativeFuncData* dict_constructor();
Scope dict_scope();
const NativeFuncData* args_constructor();
Scope args_scope();

}  // namespace morvane::library
