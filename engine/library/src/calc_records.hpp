#pragma once
// The function records of `calc`, from the two files that hold them, for the module's
// assembly.

#include <span>

#include "morvane/library/foundations/calc.hpp"
#include "number_support.hpp"

namespace morvane::library::calc {

const NativeFuncData& abs_record();
// `fact` to `quo`, in the module's order.
std::span<const NativeFuncData* const> integer_records();
// `pow` to `erf`, in the module's order.
std::span<const NativeFuncData* const> power_records();
const NativeFuncData& norm_record();

}  // namespace morvane::library::calc
