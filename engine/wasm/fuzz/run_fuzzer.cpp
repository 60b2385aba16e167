// libFuzzer target for instantiation and calls under a fuel limit: every import is given a
// host function or an extern of its type, every exported function is called with zeros,
// and each call ends in results or a trap's message.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "morvane/wasm/wasm.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane::wasm;
  auto module = Engine().compile({data, size});
  if (!module) return 0;
  Store store;
  store.set_fuel(200'000);
  Linker linker;
  std::uint32_t imported_funcs = 0;
  for (const Import& im : (*module)->imports()) {
    Extern x;
    x.kind = im.kind;
    switch (im.kind) {
      case ExternKind::Func:
        linker.define_host(im.module, im.name, (*module)->func_type(imported_funcs++),
                           [](Caller&, std::span<const Value>, std::span<Value>) {
                             return std::expected<void, std::string>();
                           });
        continue;
      case ExternKind::Memory:
        if (im.memory.min > 256) return 0;
        x.memory = store.new_memory(im.memory);
        break;
      case ExternKind::Table:
        if (im.table.limits.min > 100'000) return 0;
        x.table = store.new_table(im.table);
        break;
      case ExternKind::Global:
        x.global = store.new_global(im.global, 0);
        break;
    }
    linker.define(im.module, im.name, x);
  }
  for (std::uint32_t i = 0;; ++i) {
    auto limits = (*module)->memory_limits(i);
    if (!limits) break;
    if (limits->min > 256) return 0;  // keep each run small
  }
  auto inst = store.instantiate(*module, linker);
  if (!inst) {
    if (inst.error().empty()) std::abort();
    return 0;
  }
  for (const Export& e : (*module)->exports()) {
    if (e.kind != ExternKind::Func) continue;
    FuncInst* f = (*inst)->func(e.name);
    if (!f) std::abort();
    std::vector<Value> args;
    for (ValType t : func_type(*f).params) args.push_back(Value{t, 0});
    auto r = store.call(*f, args);
    if (r ? r->size() != func_type(*f).results.size() : r.error().empty()) std::abort();
    if (store.fuel() == 0u) break;
  }
  return 0;
}
