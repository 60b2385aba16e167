#pragma once

#include <memory>

#include "module_data.hpp"
#include "morvane/wasm/wasm.hpp"

namespace morvane::wasm {

// A function of a store: lowered code of an instance, or a host function.
struct FuncInst {
  FuncType type;
  Instance* instance = nullptr;  // null for a host function
  const Code* code = nullptr;
  std::shared_ptr<const HostFunc> host;
};

}  // namespace morvane::wasm
