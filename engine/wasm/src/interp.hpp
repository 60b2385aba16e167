#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "morvane/wasm/wasm.hpp"

namespace morvane::wasm {

struct Interp {
  Store& store;
  // Runs `entry` with its arguments at `base`; its results are left there.
  std::expected<void, std::string> run(FuncInst& entry, std::uint64_t* base);
  static std::uint64_t* host_call(Store& s, Instance* inst, FuncInst* g, std::uint64_t* sp,
                                  std::string& error);
};

}  // namespace morvane::wasm
