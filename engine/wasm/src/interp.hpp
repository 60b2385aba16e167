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
};

}  // namespace morvane::wasm
