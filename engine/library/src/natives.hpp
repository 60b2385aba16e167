#pragma once
// The implementations behind the library's native functions (descriptions/*.toml).

#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/value.hpp"

namespace morvane::library {

Type type_construct(Engine& engine, Value value);
StrResult<LabelValue> label_call(Engine& engine, Str name);
Str repr_call(Engine& engine, Value value);

}  // namespace morvane::library
