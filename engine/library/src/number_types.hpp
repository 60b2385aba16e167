#pragma once
// The constructors and scopes that the type records of the number types and versions
// point at.

#include "morvane/library/foundations/func.hpp"

namespace morvane::library {

const NativeFuncData* int_constructor();
Scope int_scope();
const NativeFuncData* float_constructor();
Scope float_scope();
const NativeFuncData* decimal_constructor();
const NativeFuncData* version_constructor();
Scope version_scope();

}  // namespace morvane::library
