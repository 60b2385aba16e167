#pragma once
// The system module and the functions that steer evaluation and failure: `eval`,
// `assert` (with `assert.eq` and `assert.ne` in its scope) and `panic`.

#include "morvane/library/foundations/func.hpp"

namespace morvane::library {

// The engine's own version (`utils::version`) as a version value.
Version engine_version();
// The module `sys`: `version`, then `inputs` (the embedding program's values).
Module sys_module(Dict inputs);

const NativeFuncData& eval_function();
const NativeFuncData& assert_function();
const NativeFuncData& assert_eq_function();
const NativeFuncData& assert_ne_function();
const NativeFuncData& panic_function();

}  // namespace morvane::library
