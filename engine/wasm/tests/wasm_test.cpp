// The interpreter as a host uses it: host functions over the calling instance's memory and
// the store's data, checked memory access, import checks, and the counted limits.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>

#include "module_builder.hpp"
#include "morvane/wasm/wasm.hpp"

namespace morvane::wasm {
namespace {

using testing::Bytes;
using testing::I32;
using testing::ModuleBuilder;

// A compile error is recorded as a non-fatal failure and gives null, so the calling test runs on.
// A test that wants to stop there checks the pointer with its own ASSERT.
std::shared_ptr<const Module> compile_ok(const Bytes& bytes) {
  auto m = Engine().compile(bytes);
  EXPECT_TRUE(m.has_value()) << (m ? "" : m.error());
  return m ? *m : nullptr;
}

// Encodes i32.const: opcode 0x41, then the value as signed LEB128. The signed form matters from 64
// up: a lone 0x40 would be read as -64, so 64 takes two bytes.
Bytes i32_const(std::int32_t v) {
  Bytes b = {0x41};
  testing::sleb(b, v);
  return b;
}

// Joins opcode fragments with encoded constants, so a body can mix literal bytes with operands
// whose encoded length depends on their value.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Lives in the store's std::any. Host functions and the test reach the same object through
// any_cast to a reference; naming another type there would throw.
struct HostData {
  int calls = 0;
  std::string seen;
};

// Imports morvane_env.poke(ptr, len): the host reads the bytes at ptr, then writes "OK!"
// over them and counts the call in the store's data.
TEST(WasmHost, HostFunctionUsesCallerMemoryAndHostData) {
  ModuleBuilder b;
  const auto poke_t = b.type({I32, I32}, {});
  const auto run_t = b.type({}, {I32});
  // Imported functions come before defined ones in the function index space, so poke has index 0
  // and the {0x10, 0} in the body below calls it.
  b.imports.push_back({{"morvane_env", "poke"}, poke_t});
  b.memory = {{1, std::nullopt}};
  // Kind 2 is a memory and kind 3 a global. The host function finds the memory by this export
  // name, so without the export caller.memory would have nothing to return.
  b.exports.emplace_back("memory", 2, 0);
  // Stores "abc" at 8, pokes it, then returns the byte at 8.
  const auto run = b.func(run_t, cat({i32_const(8),
                                      i32_const(0x636261),
                                      {0x36, 2, 0},
                                      i32_const(8),
                                      i32_const(3),
                                      {0x10, 0},
                                      i32_const(8),
                                      {0x2D, 0, 0}}));
  b.export_func("run", run);
  auto module = compile_ok(b.build());
  ASSERT_TRUE(module);

  Linker linker;
  ASSERT_TRUE(linker.define_host(
      "morvane_env", "poke", FuncType{{ValType::I32, ValType::I32}, {}},
      [](Caller& caller, std::span<const Value> args,
         std::span<Value>) -> std::expected<void, std::string> {
        Memory* memory = caller.memory("memory");
        if (!memory) return std::unexpected(std::string("no memory"));
        // The arguments arrive as signed i32, but wasm addresses are unsigned. Without the cast an
        // address such as 0x80000000 would be negative and sign-extend when widened to 64 bits.
        const auto ptr = static_cast<std::uint32_t>(args[0].as_i32());
        const auto len = static_cast<std::uint32_t>(args[1].as_i32());
        std::string text(len, '\0');
        if (!memory->read(ptr, {reinterpret_cast<std::uint8_t*>(text.data()), len}))
          return std::unexpected(std::string("out of bounds"));
        // Taken by reference, so the count and the text land in the store's own object and can be
        // read back after the call; a copy would lose them.
        auto& data = std::any_cast<HostData&>(caller.data());
        ++data.calls;
        data.seen += text;
        const std::uint8_t ok[] = {'O', 'K', '!'};
        // The old bytes are already in text, so overwriting them does not affect what was seen.
        // The three bytes go to 8, 9 and 10, and the load at the end of run then picks up the 'O'.
        memory->write(ptr, ok);
        return {};
      }));
  // A second definition under the same module and name is refused, even with another type.
  EXPECT_FALSE(linker.define_host("morvane_env", "poke", FuncType{}, nullptr));

  Store store(HostData{});
  auto inst = store.instantiate(module, linker);
  ASSERT_TRUE(inst) << inst.error();
  auto result = store.call(*(*inst)->func("run"), {});
  ASSERT_TRUE(result) << result.error();
  // The constant 0x636261 is stored little-endian as 61 62 63 00, which is "abc" and a zero byte.
  // Getting 'O' back instead of 'a' shows that the host wrote to the instance's real memory.
  EXPECT_EQ((*result)[0].as_i32(), 'O');
  auto& data = std::any_cast<HostData&>(store.data());
  EXPECT_EQ(data.calls, 1);
  EXPECT_EQ(data.seen, "abc");
}

TEST(WasmHost, HostErrorIsATrapWithItsMessage) {
  ModuleBuilder b;
  const auto t = b.type({}, {});
  b.imports.push_back({{"env", "fail"}, t});
  // The body is a single call to function 0, the import. The builder supplies the end opcode that
  // closes a function body, so bodies in these tests leave it out.
  b.export_func("run", b.func(t, {0x10, 0}));
  auto module = compile_ok(b.build());
  Linker linker;
  linker.define_host(
      "env", "fail", FuncType{}, [](Caller&, std::span<const Value>, std::span<Value>) {
        // The error string has to come out of store.call unchanged, with no prefix or location
        // added, since the test compares the whole text.
        return std::expected<void, std::string>(std::unexpected(std::string("host says no")));
      });
  Store store;
  auto inst = store.instantiate(module, linker);
  ASSERT_TRUE(inst);
  auto r = store.call(*(*inst)->func("run"), {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "host says no");
}

// A host function may call back into the store: the nested call runs above the caller's
// values and leaves them intact.
TEST(WasmHost, HostCallsBackIntoTheInstance) {
  ModuleBuilder b;
  const auto back_t = b.type({I32}, {I32});
  b.imports.push_back({{"env", "back"}, back_t});
  // outer(x) = x * 1000 + back(x + 1) + x; inner(y) = y * 2
  b.export_func("outer", b.func(back_t, cat({{0x20, 0},
                                             i32_const(1000),
                                             {0x6C, 0x20, 0},
                                             i32_const(1),
                                             {0x6A, 0x10, 0, 0x6A, 0x20, 0, 0x6A}})));
  b.export_func("inner", b.func(back_t, cat({{0x20, 0}, i32_const(2), {0x6C}})));
  auto module = compile_ok(b.build());
  Linker linker;
  linker.define_host("env", "back", FuncType{{ValType::I32}, {ValType::I32}},
                     [](Caller& caller, std::span<const Value> args,
                        std::span<Value> results) -> std::expected<void, std::string> {
                       // Calls inner on the same store while outer is still suspended in its own
                       // call. The args span is passed straight on, so inner receives the value
                       // outer computed for back.
                       auto r = caller.store().call(*caller.instance()->func("inner"), args);
                       // A trap in the nested call becomes this host function's error, and so in
                       // turn a trap of the outer call.
                       if (!r) return std::unexpected(r.error());
                       results[0] = (*r)[0];
                       return {};
                     });
  Store store;
  auto inst = store.instantiate(module, linker);
  ASSERT_TRUE(inst) << inst.error();
  auto r = store.call(*(*inst)->func("outer"), std::vector<Value>{Value::i32(5)});
  ASSERT_TRUE(r) << r.error();
  // For x = 5, outer has 5 * 1000 = 5000 on its operand stack when it calls back(6). inner(6)
  // gives 12, and adding x again makes 5017. A nested call that overwrote the caller's values
  // would spoil the 5000 or the final 5.
  EXPECT_EQ((*r)[0].as_i32(), 5000 + 12 + 5);
}

TEST(WasmMemory, CheckedAccessAndWholeBytes) {
  ModuleBuilder b;
  // One page to start with and a maximum of two, so exactly one growth by a page can succeed.
  b.memory = {{1, 2}};
  b.exports.emplace_back("memory", 2, 0);
  auto module = compile_ok(b.build());
  Store store;
  auto inst = store.instantiate(module, Linker());
  ASSERT_TRUE(inst);
  Memory* memory = (*inst)->memory("memory");
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->size_bytes(), kPageSize);
  EXPECT_EQ(memory->pages(), 1u);

  const std::uint8_t four[] = {1, 2, 3, 4};
  const std::uint64_t size = memory->size_bytes();
  // The last four bytes are the highest place where four bytes fit: with 65536 bytes, offset 65532
  // ends exactly at the size. One byte further on must fail as a whole, without a partial write.
  EXPECT_TRUE(memory->write(size - 4, four));
  const std::uint8_t other[] = {9, 9, 9, 9};
  EXPECT_FALSE(memory->write(size - 3, other));
  // The offset is 2^64 - 2, and adding the length 4 wraps round to 2. A check that merely compared
  // offset + length with the size would let this through.
  EXPECT_FALSE(memory->write(~std::uint64_t{0} - 1, other));
  std::uint8_t back[4] = {};
  EXPECT_TRUE(memory->read(size - 4, back));
  EXPECT_EQ(std::memcmp(back, four, 4), 0);  // the failed write changed nothing
  EXPECT_FALSE(memory->read(size - 3, back));

  // The whole bytes are the memory.
  EXPECT_EQ(memory->bytes().size(), size);
  EXPECT_EQ(memory->bytes()[size - 1], 4);
  std::vector<std::uint8_t> copy(memory->bytes().begin(), memory->bytes().end());
  std::vector<std::uint8_t> read_all(size);
  EXPECT_TRUE(memory->read(0, read_all));
  EXPECT_EQ(copy, read_all);

  // Growth returns the previous page count, as memory.grow does, so going from one page to two
  // yields 1.
  EXPECT_EQ(memory->grow(1), std::optional<std::uint32_t>(1));
  EXPECT_EQ(memory->pages(), 2u);
  // The span is fetched anew instead of kept from before the growth, so the check does not depend
  // on whether growing moves the storage.
  EXPECT_EQ(memory->bytes()[size - 1], 4);   // kept across growth
  EXPECT_EQ(memory->grow(1), std::nullopt);  // past the maximum
}

TEST(WasmImports, UnknownOrMistypedImportNamesIt) {
  ModuleBuilder b;
  const auto t = b.type({I32}, {});
  // The module declares this import with one i32 parameter; the definition further down takes two.
  b.imports.push_back({{"morvane_env", "wasm_minimal_protocol_write_args_to_buffer"}, t});
  auto module = compile_ok(b.build());

  Store store;
  auto missing = store.instantiate(module, Linker());
  ASSERT_FALSE(missing);
  // The message must quote both the module and the field name, so that a user can tell which
  // import the host lacks.
  EXPECT_NE(missing.error().find("\"morvane_env\" \"wasm_minimal_protocol_write_args_to_buffer\""),
            std::string::npos)
      << missing.error();
  EXPECT_NE(missing.error().find("unknown import"), std::string::npos);

  // Now the name resolves but the signature does not: (i32, i32) -> () is offered where (i32) ->
  // () is wanted. Instantiation fails before any code runs, so the function's body is irrelevant.
  Linker linker;
  linker.define_host("morvane_env", "wasm_minimal_protocol_write_args_to_buffer",
                     FuncType{{ValType::I32, ValType::I32}, {}},
                     [](Caller&, std::span<const Value>, std::span<Value>) {
                       return std::expected<void, std::string>();
                     });
  // The same store is used again after the failed attempt, so a refused instantiation must not
  // leave it unusable.
  auto mistyped = store.instantiate(module, linker);
  ASSERT_FALSE(mistyped);
  EXPECT_NE(mistyped.error().find("incompatible import type"), std::string::npos);
  EXPECT_NE(mistyped.error().find("wasm_minimal_protocol_write_args_to_buffer"), std::string::npos);
}

TEST(WasmModule, ExportsWithKindsAndTypes) {
  ModuleBuilder b;
  const auto t = b.type({I32, I32}, {I32});
  b.memory = {{1, std::nullopt}};
  b.exports.emplace_back("memory", 2, 0);
  b.export_func("add", b.func(t, {0x20, 0, 0x20, 1, 0x6A}));
  auto module = compile_ok(b.build());
  ASSERT_EQ(module->exports().size(), 2u);
  const Export* add = module->find_export("add");
  ASSERT_TRUE(add);
  EXPECT_EQ(add->kind, ExternKind::Func);
  // The export holds an index into the module's functions, and the type is looked up through it.
  // This needs no instance, so a host can inspect signatures before instantiating.
  EXPECT_EQ(describe(module->func_type(add->index)), "(i32, i32) -> (i32)");
  EXPECT_EQ(module->find_export("memory")->kind, ExternKind::Memory);
  EXPECT_EQ(module->find_export("nothing"), nullptr);

  Store store;
  auto inst = store.instantiate(module, Linker());
  ASSERT_TRUE(inst);
  FuncInst* f = (*inst)->func("add");
  EXPECT_EQ(func_type(*f).params.size(), 2u);
  auto r = store.call(*f, std::vector<Value>{Value::i32(40), Value::i32(2)});
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[0].as_i32(), 42);
  // A refused call: wrong argument count or type.
  EXPECT_FALSE(store.call(*f, std::vector<Value>{Value::i32(1)}));
  EXPECT_FALSE(store.call(*f, std::vector<Value>{Value::i64(1), Value::i32(2)}));
}

// A compiled module is shared: instances in stores of their own, one per thread.
TEST(WasmModule, SharedBetweenThreads) {
  ModuleBuilder b;
  // Local 0 is the parameter and counts down; local 1, declared in the last argument, starts at
  // zero and gathers the sum. br_if 1 leaves the outer block when local 0 reaches zero, and br 0
  // repeats the loop. For n = 3 it adds 3, 2 and 1.
  const auto t = b.type({I32}, {I32});
  // Sums 1..n in a loop.
  b.export_func("sum", b.func(t,
                              cat({{0x02, 0x40, 0x03, 0x40, 0x20, 0, 0x45, 0x0D, 1, 0x20, 1, 0x20,
                                    0, 0x6A, 0x21, 1, 0x20, 0},
                                   i32_const(1),
                                   {0x6B, 0x21, 0, 0x0C, 0, 0x0B, 0x0B, 0x20, 1}}),
                              {{1, I32}}));
  auto module = compile_ok(b.build());
  // Sized before the threads start and never resized while they run. Each thread writes one
  // element of its own, so no lock is needed.
  std::vector<std::int32_t> results(4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    // i is captured by value, because the loop goes on changing it while the threads run. Only the
    // const module is shared; store and instance are local to the thread.
    threads.emplace_back([&, i] {
      Store store;
      auto inst = store.instantiate(module, Linker());
      // An early return leaves the element at 0, which the check after the join reports, since the
      // expected sums are all above zero.
      if (!inst) return;
      auto r = store.call(*(*inst)->func("sum"), std::vector<Value>{Value::i32(1000 * (i + 1))});
      if (r) results[i] = (*r)[0].as_i32();
    });
  }
  // The joins must come before the results are read: they order each thread's write before the
  // checks.
  for (auto& th : threads) th.join();
  for (int i = 0; i < 4; ++i) {
    const std::int64_t n = 1000 * (i + 1);
    EXPECT_EQ(results[i], n * (n + 1) / 2);
  }
}

// Counted limits.

TEST(WasmLimits, RecursionStopsAtTheDepthLimit) {
  ModuleBuilder b;
  const auto t = b.type({}, {});
  // Counts the calls entered. Being exported, it can still be read after the trap, when the call
  // itself returns no value.
  b.globals.push_back({I32, 0});
  // global += 1; call self
  b.export_func("recurse", b.func(t, cat({{0x23, 0}, i32_const(1), {0x6A, 0x24, 0, 0x10, 0}})));
  b.exports.emplace_back("depth", 3, 0);
  auto module = compile_ok(b.build());
  Store store;
  auto inst = store.instantiate(module, Linker());
  ASSERT_TRUE(inst);
  auto r = store.call(*(*inst)->func("recurse"), {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "call stack exhausted");
  // The global goes up before the recursive call, so it equals the number of frames that were
  // entered, and the call that is refused adds nothing.
  EXPECT_EQ((*inst)->find_export("depth")->global->bits, kMaxCallDepth);
  // The store is usable again afterwards.
  EXPECT_FALSE(store.call(*(*inst)->func("recurse"), {}));
  // The trap does not roll back the global, so the second run counts on from the first. Reaching
  // exactly twice the limit shows that the failed call gave back all its frames.
  EXPECT_EQ((*inst)->find_export("depth")->global->bits, 2 * kMaxCallDepth);
}

TEST(WasmLimits, LargeFramesExhaustTheValueStack) {
  ModuleBuilder b;
  const auto t = b.type({}, {});
  b.globals.push_back({I32, 0});
  // The same recursion, but with 5000 locals in each frame, so the value stack runs out before the
  // call depth does. Both limits report the same message.
  b.export_func("recurse",
                b.func(t, cat({{0x23, 0}, i32_const(1), {0x6A, 0x24, 0, 0x10, 0}}), {{5000, I32}}));
  b.exports.emplace_back("depth", 3, 0);
  auto module = compile_ok(b.build());
  Store store;
  auto inst = store.instantiate(module, Linker());
  ASSERT_TRUE(inst);
  auto r = store.call(*(*inst)->func("recurse"), {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "call stack exhausted");
  const auto depth = (*inst)->find_export("depth")->global->bits;
  EXPECT_LT(depth, kMaxCallDepth);
  // The frames that fitted must have used nearly the whole stack. 5002 is the 5000 locals plus the
  // two operands the body holds at its highest point, and the bound leaves room for two such
  // frames.
  EXPECT_GE(depth * 5000, kMaxValueStack - 5002 * 2);
}

// A loop whose body is only br 0, a jump back to its own start. It never ends by itself, so a test
// using it needs some limit that stops it.
Bytes endless_loop() { return {0x03, 0x40, 0x0C, 0, 0x0B}; }

TEST(WasmLimits, CancelFlagStopsALoopWithinOneCheckInterval) {
  ModuleBuilder b;
  const auto t = b.type({}, {});
  b.export_func("spin", b.func(t, endless_loop()));
  auto module = compile_ok(b.build());
  Store store;
  // Already set before the call, so the first check has to stop the loop. The fuel bound below
  // then measures how long that first check takes to come.
  std::atomic<bool> cancel{true};
  store.set_cancel_flag(&cancel);
  auto inst = store.instantiate(module, Linker());
  ASSERT_TRUE(inst);
  auto r = store.call(*(*inst)->func("spin"), {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "execution was cancelled");
  EXPECT_LE(store.fuel_consumed(), kCancelCheckInterval + 4);
}

TEST(WasmLimits, CancelFlagSetWhileRunning) {
  // The loop calls the host each turn; the host sets the flag at turn 5,000 and notes the
  // fuel spent by then.
  ModuleBuilder b;
  const auto t = b.type({}, {});
  b.imports.push_back({{"env", "tick"}, t});
  // Each turn calls function 0, the tick import, and jumps back to the loop's start.
  b.export_func("spin", b.func(t, {0x03, 0x40, 0x10, 0, 0x0C, 0, 0x0B}));
  auto module = compile_ok(b.build());
  std::atomic<bool> cancel{false};
  struct Seen {
    int turns = 0;
    std::uint64_t fuel_at_cancel = 0;
  };
  Store store(Seen{});
  store.set_cancel_flag(&cancel);
  Linker linker;
  linker.define_host("env", "tick", FuncType{},
                     [&](Caller& caller, std::span<const Value>, std::span<Value>) {
                       auto& seen = std::any_cast<Seen&>(caller.data());
                       // Equality rather than >= makes this happen once. Turns that still run
                       // before the next check must not overwrite the noted fuel, or the measured
                       // distance would shrink.
                       if (++seen.turns == 5000) {
                         seen.fuel_at_cancel = caller.store().fuel_consumed();
                         cancel = true;
                       }
                       return std::expected<void, std::string>();
                     });
  auto inst = store.instantiate(module, linker);
  ASSERT_TRUE(inst);
  auto r = store.call(*(*inst)->func("spin"), {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "execution was cancelled");
  const auto& seen = std::any_cast<Seen&>(store.data());
  // Fuel is counted even though no limit was set. Were it stuck at zero, the difference below
  // would be zero too and prove nothing.
  EXPECT_GT(seen.fuel_at_cancel, 0u);
  EXPECT_LE(store.fuel_consumed() - seen.fuel_at_cancel, kCancelCheckInterval + 4);
}

TEST(WasmLimits, FuelLimit) {
  ModuleBuilder b;
  const auto t = b.type({}, {});
  b.export_func("spin", b.func(t, endless_loop()));
  auto module = compile_ok(b.build());
  Store store;
  // Set before the call, since the loop stops only when this budget is spent. Afterwards the
  // remaining fuel reads as 0, while consumption may not exceed the 1000 granted.
  store.set_fuel(1000);
  auto inst = store.instantiate(module, Linker());
  ASSERT_TRUE(inst);
  auto r = store.call(*(*inst)->func("spin"), {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "all fuel consumed");
  EXPECT_LE(store.fuel_consumed(), 1000u);
  EXPECT_EQ(store.fuel(), std::optional<std::uint64_t>(0));
}

TEST(WasmLimits, MemoryGrowthStopsAtTheCap) {
  ModuleBuilder b;
  const auto t = b.type({I32}, {I32});
  // Starts with no pages and declares no maximum, so the engine's own cap is the only thing that
  // can refuse growth.
  b.memory = {{0, std::nullopt}};
  b.export_func("grow", b.func(t, {0x20, 0, 0x40, 0}));
  b.exports.emplace_back("memory", 2, 0);
  auto module = compile_ok(b.build());
  Store store;
  auto inst = store.instantiate(module, Linker());
  ASSERT_TRUE(inst);
  FuncInst* grow = (*inst)->func("grow");
  // The result is dereferenced without a check, which relies on refused growth being an ordinary
  // result of -1 and not a trap.
  const auto call = [&](std::int32_t n) {
    return (*store.call(*grow, std::vector<Value>{Value::i32(n)}))[0].as_i32();
  };
  // One page over the cap fails entirely. The next call returns 0 as the previous size, which
  // shows that the refused request added no pages.
  EXPECT_EQ(call(static_cast<std::int32_t>(kMaxPages) + 1), -1);
  EXPECT_EQ(call(static_cast<std::int32_t>(kMaxPages)), 0);
  EXPECT_EQ(call(1), -1);
  // Growing by zero changes nothing and reports the current size, here the full cap.
  EXPECT_EQ(call(0), static_cast<std::int32_t>(kMaxPages));
  EXPECT_EQ((*inst)->memory("memory")->size_bytes(), std::uint64_t{kMaxPages} * kPageSize);
}

TEST(WasmLimits, MemoryAndTableMinimumsAboveTheCapsFailInstantiation) {
  ModuleBuilder m;
  m.type({}, {});
  // The module itself compiles; the limit is applied when instantiation would have to provide the
  // memory. The table below is treated the same way.
  m.memory = {{kMaxPages + 1, std::nullopt}};
  Store store;
  auto r = store.instantiate(compile_ok(m.build()), Linker());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("exceeds the limit"), std::string::npos);

  ModuleBuilder t;
  t.type({}, {});
  t.table = kMaxTableSize + 1;
  r = store.instantiate(compile_ok(t.build()), Linker());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("exceeds the limit"), std::string::npos);
}

TEST(WasmLimits, TableGrowthStopsAtTheCap) {
  ModuleBuilder b;
  const auto t = b.type({I32}, {I32});
  b.table = 0;
  // Pushes a null funcref as the fill value and the parameter as the count, then runs table.grow
  // on table 0. From an empty table the request is one entry too many, so it returns -1 while the
  // call still succeeds.
  b.export_func("grow", b.func(t, {0xD0, 0x70, 0x20, 0, 0xFC, 15, 0}));
  auto module = compile_ok(b.build());
  Store store;
  auto inst = store.instantiate(module, Linker());
  ASSERT_TRUE(inst);
  auto r = store.call(*(*inst)->func("grow"), std::vector<Value>{Value::i32(kMaxTableSize + 1)});
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[0].as_i32(), -1);
}

// Bad input: errors, never a crash, a hang or unbounded memory.

std::string compile_error(const Bytes& bytes) {
  auto m = Engine().compile(bytes);
  return m ? std::string() : m.error();
}

TEST(WasmBadInput, RandomBytes) {
  // The fixed seed gives the same byte sequences on every run and platform, so a failure can be
  // reproduced.
  std::mt19937 rng(123);
  int refused = 0;
  for (int i = 0; i < 2000; ++i) {
    // A valid magic number and version, so that the random bytes reach the section parser instead
    // of being refused at the header.
    Bytes bytes = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};
    const int n = static_cast<int>(rng() % 200);
    for (int k = 0; k < n; ++k) bytes.push_back(static_cast<std::uint8_t>(rng()));
    if (!compile_error(bytes).empty()) ++refused;
  }
  // Not all 2000 need to fail: a length of 0, for one, leaves the bare header, which is a valid
  // empty module.
  EXPECT_GT(refused, 1900);
}

TEST(WasmBadInput, TableOfCases) {
  const Bytes head = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};
  // Each row follows a valid header. The size rows claim far more than their bytes contain, so
  // counts must not be trusted for allocation: 80 80 80 32 decodes to 50 * 2^21 = 104,857,600
  // bytes. The overlong row spends six bytes on the value 6, where a 32-bit LEB128 number may have
  // at most five.
  const struct {
    const char* what;
    Bytes rest;
    const char* message;
  } cases[] = {
      {"2^32-1 functions in five bytes",
       {0x01, 0x04, 0x01, 0x60, 0, 0, 0x03, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F},
       "unexpected end"},
      {"a 100 MB data segment in ten bytes",
       {0x05, 0x03, 0x01, 0x00, 0x01, 0x0B, 0x0A, 0x01, 0x00, 0x41, 0x00, 0x0B, 0x80, 0x80, 0x80,
        0x32, 0x00},
       "unexpected end"},
      {"2^32-1 types", {0x01, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, "unexpected end"},
      {"overlong section size",
       {0x01, 0x86, 0x80, 0x80, 0x80, 0x80, 0x00},
       "integer representation too long"},
      {"a SIMD value type",
       {0x01, 0x05, 0x01, 0x60, 0x01, 0x7B, 0x00},
       "SIMD instructions are not supported"},
  };
  for (const auto& c : cases) {
    Bytes bytes = head;
    bytes.insert(bytes.end(), c.rest.begin(), c.rest.end());
    EXPECT_NE(compile_error(bytes).find(c.message), std::string::npos)
        << c.what << ": " << compile_error(bytes);
  }
}

TEST(WasmBadInput, TooManyLocals) {
  // The largest accepted count, the one after it, and the largest a 32-bit count can express. A
  // locals group is a count and a type, so even the last takes only a few bytes of input.
  for (const std::uint32_t n : {50'000u, 50'001u, 0xFFFFFFFFu}) {
    ModuleBuilder b;
    const auto t = b.type({}, {});
    b.func(t, {}, {{n, I32}});
    const std::string error = compile_error(b.build());
    if (n <= kMaxLocals) {
      EXPECT_EQ(error, "") << n;
    } else {
      EXPECT_NE(error.find("too many locals"), std::string::npos) << n << ": " << error;
    }
  }
  // Split over groups, the sum counts.
  ModuleBuilder b;
  // The parameter is a local too: 25,000 + 25,000 + 1 = 50,001, although neither group is too
  // large alone.
  const auto t = b.type({I32}, {});
  b.func(t, {}, {{25'000, I32}, {25'000, I32}});
  EXPECT_NE(compile_error(b.build()).find("too many locals"), std::string::npos);
}

TEST(WasmBadInput, HundredThousandNestedBlocks) {
  ModuleBuilder b;
  const auto t = b.type({}, {I32});
  Bytes body;
  // All blocks open before any closes, so the nesting really is 100,000 deep. Code that recursed
  // once per block would need as many native stack frames.
  for (int i = 0; i < 100'000; ++i) body.insert(body.end(), {0x02, 0x40});
  for (int i = 0; i < 100'000; ++i) body.push_back(0x0B);
  body.insert(body.end(), {0x41, 0x07});
  b.export_func("f", b.func(t, body));
  auto module = compile_ok(b.build());
  ASSERT_TRUE(module);
  Store store;
  auto inst = store.instantiate(module, Linker());
  ASSERT_TRUE(inst);
  auto r = store.call(*(*inst)->func("f"), {});
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[0].as_i32(), 7);

  // Unclosed, they are refused.
  ModuleBuilder open;
  const auto t2 = open.type({}, {});
  Bytes unclosed;
  for (int i = 0; i < 100'000; ++i) unclosed.insert(unclosed.end(), {0x02, 0x40});
  // The function's final end closes only the innermost block, which leaves the others open when
  // the body runs out.
  open.func(t2, unclosed);
  EXPECT_NE(compile_error(open.build()), "");
}

TEST(WasmBadInput, CallIndirectNeedsAFuncrefTable) {
  // The body pushes a valid i32 index and runs call_indirect with type 0 on table 0. Everything
  // but the table's element type fits, so the mismatch can come only from externref standing where
  // funcref is required.
  const Bytes bytes = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00, 0x01, 0x04, 0x01,
                       0x60, 0x00, 0x00,                    // type () -> ()
                       0x03, 0x02, 0x01, 0x00,              // one function
                       0x04, 0x04, 0x01, 0x6F, 0x00, 0x01,  // an externref table
                       0x0A, 0x09, 0x01, 0x07, 0x00, 0x41, 0x00, 0x11, 0x00, 0x00, 0x0B};
  EXPECT_NE(compile_error(bytes).find("type mismatch"), std::string::npos) << compile_error(bytes);
}

}  // namespace
}  // namespace morvane::wasm
