// libFuzzer target for decoding with validation: a module or a message, and a module's
// exports all name something it has.

#include <cstdint>
#include <cstdlib>

#include "morvane/wasm/wasm.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane::wasm;
  auto module = Engine().compile({data, size});
  if (!module) {
    if (module.error().empty()) std::abort();
    return 0;
  }
  for (const Export& e : (*module)->exports()) {
    switch (e.kind) {
      case ExternKind::Func:
        (void)describe((*module)->func_type(e.index));
        break;
      case ExternKind::Memory:
        if (!(*module)->memory_limits(e.index)) std::abort();
        break;
      case ExternKind::Table:
        if (!(*module)->table_type(e.index)) std::abort();
        break;
      case ExternKind::Global:
        if (!(*module)->global_type(e.index)) std::abort();
        break;
    }
  }
  return 0;
}
