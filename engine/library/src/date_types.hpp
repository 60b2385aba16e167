#pragma once
// The constructors and scopes that the type records of datetimes and durations point at.

#include "morvane/library/foundations/func.hpp"

namespace morvane::library {

const NativeFuncData* datetime_constructor();
Scope datetime_scope();
const NativeFuncData* duration_constructor();
Scope duration_scope();

}  // namespace morvane::library
