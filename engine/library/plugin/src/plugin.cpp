/*
 * Compiles WebAssembly modules into plugins and runs their exported functions under a small
 * protocol of two host imports. `plugin_call` loads the bytes, `load_module` compiles them under
 * their content hash, and the functions of the resulting module end in `PluginInstance::call`.
 * During a call the host functions and the caller meet in the store's `CallData`: the arguments
 * are lent there, and the output or a memory error is left there for `call` to turn into a result.
 * An instance comes from `Plugin::acquire`, belongs to one caller while it runs, and goes back
 * through `give_back`.
 */
#include "morvane/library/plugin/plugin.hpp"

#include <algorithm>
#include <any>
#include <cstdio>
#include <utility>

#include "morvane/library/engine.hpp"
#include "morvane/library/foundations/args.hpp"
#include "morvane/library/foundations/module.hpp"
#include "morvane/library/foundations/path.hpp"
#include "morvane/library/loading/data_source.hpp"
#include "morvane/memo/memoize.hpp"
#include "morvane/timing/timing.hpp"
#include "morvane/utils/utf8.hpp"
#include "runtime.hpp"

namespace morvane::library {

namespace plugin_rt {

// A local static is built on first use, whatever the order of static initialisation, and the
// language makes that first use thread-safe.
Counters& counters() {
  static Counters c;
  return c;
}

namespace {

constexpr const char* kEnv = "morvane_env";

// `any_cast` gives null for any other type, so the store must be built around a `CallData`, as
// `create` does.
CallData& call_data(wasm::Caller& caller) { return *std::any_cast<CallData>(&caller.data()); }

// Reads the bits as unsigned: a pointer past 2 GiB is negative as a signed i32 but a plain offset
// here.
std::uint32_t arg_u32(std::span<const wasm::Value> params, std::size_t i) {
  return static_cast<std::uint32_t>(params[i].bits);
}

// Writes the arguments back to back from the plugin's pointer: buffers of 3 and 5 bytes with
// pointer 100 land at 100 and 103. The plugin tells them apart by the lengths it got as
// parameters.
std::expected<void, std::string> write_args(wasm::Caller& caller,
                                            std::span<const wasm::Value> params,
                                            std::span<wasm::Value>) {
  CallData& data = call_data(caller);
  wasm::Memory* memory = data.memory;
  // Taken out rather than just read, so a second request within the same call writes nothing.
  const std::span<const Bytes> args = std::exchange(data.args, {});
  // Held in 64 bits, so adding lengths cannot wrap round to a low address.
  std::uint64_t offset = arg_u32(params, 0);
  for (const Bytes& b : args) {
    const std::string_view v = b.view();
    const bool fits =
        memory != nullptr &&
        memory->write(offset, std::span(reinterpret_cast<const std::uint8_t*>(v.data()), v.size()));
    if (!fits) {
      // The failure is recorded, not raised: the plugin runs on, and `PluginInstance::call`
      // reports it once the function returns. Buffers before this one stay written.
      data.memory_error = MemoryAccessError{static_cast<std::uint32_t>(offset),
                                            static_cast<std::uint32_t>(v.size()), true};
      return {};
    }
    offset += v.size();
  }
  return {};
}

// Each send replaces the output of an earlier one in the same call, so the last one counts. A send
// with a bad range leaves the output empty.
std::expected<void, std::string> send_result(wasm::Caller& caller,
                                             std::span<const wasm::Value> params,
                                             std::span<wasm::Value>) {
  CallData& data = call_data(caller);
  wasm::Memory* memory = data.memory;
  const std::uint32_t ptr = arg_u32(params, 0);
  const std::uint32_t len = arg_u32(params, 1);
  std::string out = std::move(data.output);
  data.output.clear();
  // The range is checked before the output grows: a plugin's length must not become an
  // allocation of up to 4 GiB when the read cannot succeed anyway.
  if (memory == nullptr || std::uint64_t{ptr} + len > memory->size_bytes()) {
    // With one page of 65536 bytes, pointer 65530 and length 10 end at 65540 and are refused. The
    // sum is taken in 64 bits, where a large pointer plus a length cannot wrap to a small number.
    data.memory_error = MemoryAccessError{ptr, len, false};
    return {};
  }
  // Copied straight from the checked range rather than zeroed first and read over.
  out.assign(reinterpret_cast<const char*>(memory->bytes().data()) + ptr, len);
  data.output = std::move(out);
  return {};
}

std::string plural_s(std::size_t n) { return n == 1 ? "" : "s"; }

}  // namespace

// Builds a store and an instance from the shared base, then, for a derived plugin, lays the
// snapshot over the fresh memory. A null snapshot leaves the memory as instantiation made it.
StrResult<std::unique_ptr<PluginInstance>> PluginInstance::create(
    const std::shared_ptr<const PluginBase>& base, const MemorySnapshot* snapshot) {
  const timing::TimingScope scope("create plugin instance");
  auto out = std::unique_ptr<PluginInstance>(new PluginInstance);
  out->store_ = std::make_unique<wasm::Store>(std::any(CallData{}));
  auto inst = out->store_->instantiate(base->module, base->linker);
  if (!inst) return std::unexpected(SharedString(inst.error()));
  out->instance_ = *inst;
  // Points into the `std::any` inside the store, so it lives exactly as long as `store_`.
  out->data_ = std::any_cast<CallData>(&out->store_->data());
  // Null until instantiation is over, which is one reason the host functions check it.
  out->data_->memory = out->memory();
  out->funcs_.reserve(base->func_names.size());
  // Keeps the order of `func_names`, so one index names the same function in every instance of
  // this base.
  for (const std::string& name : base->func_names) out->funcs_.push_back((*inst)->func(name));
  counters().instances_created.fetch_add(1, std::memory_order_relaxed);
  if (snapshot != nullptr) {
    const timing::TimingScope restore("restore snapshot");
    wasm::Memory* memory = out->memory();
    if (memory == nullptr)
      return std::unexpected(SharedString("plugin does not export its memory"));
    // Only the missing pages are added: a snapshot of 3 pages over a fresh memory of 1 grows it by
    // 2. Without this the write below would run past the end.
    if (memory->pages() < snapshot->pages && !memory->grow(snapshot->pages - memory->pages()))
      return std::unexpected(SharedString("plugin's memory could not be restored"));
    const auto& b = snapshot->bytes;
    if (!memory->write(0, std::span(reinterpret_cast<const std::uint8_t*>(b.data()), b.size())))
      return std::unexpected(SharedString("plugin's memory could not be restored"));
  }
  return out;
}

// Checks the signature, lends the arguments to the store, runs the function and reads the outcome
// from `CallData`. A trap is reported first, then a memory error, and only then does the returned
// code decide.
StrResult<Bytes> PluginInstance::call(std::size_t index, std::string_view name,
                                      std::span<const Bytes> args,
                                      const std::atomic<bool>* cancel) {
  wasm::FuncInst* func = index < funcs_.size() ? funcs_[index] : nullptr;
  if (func == nullptr) return std::unexpected(SharedString("plugin did not respect the protocol"));
  const wasm::FuncType& type = wasm::func_type(*func);
  if (std::ranges::any_of(type.params, [](wasm::ValType t) { return t != wasm::ValType::I32; }))
    return std::unexpected(SharedString("plugin function `" + std::string(name) +
                                        "` has a parameter that is not a 32-bit integer"));
  if (type.results.size() != 1 || type.results[0] != wasm::ValType::I32)
    return std::unexpected(SharedString("plugin function `" + std::string(name) +
                                        "` does not return exactly one 32-bit integer"));
  if (type.params.size() != args.size())
    return std::unexpected(
        SharedString("plugin function takes " + std::to_string(type.params.size()) + " argument" +
                     plural_s(type.params.size()) + ", but " + std::to_string(args.size()) +
                     (args.size() == 1 ? " was" : " were") + " given"));

  // Most functions take a few buffers: their lengths then need no allocation.
  constexpr std::size_t kInline = 8;
  wasm::Value inline_lengths[kInline];
  std::vector<wasm::Value> more_lengths;
  if (args.size() > kInline) more_lengths.resize(args.size());
  const std::span<wasm::Value> lengths = args.size() > kInline
                                             ? std::span<wasm::Value>(more_lengths)
                                             : std::span<wasm::Value>(inline_lengths, args.size());
  // The cast keeps the 32 bits as they are: a length of 3000000000 travels as -1294967296, which
  // the plugin reads back as the same unsigned number.
  for (std::size_t i = 0; i < args.size(); ++i)
    lengths[i] =
        wasm::Value::i32(static_cast<std::int32_t>(static_cast<std::uint32_t>(args[i].size())));
  CallData& data = *data_;
  data.args = args;

  // Set for this run only and cleared straight after, since the instance may sit in a pool longer
  // than the caller's flag exists.
  store_->set_cancel_flag(cancel);
  auto r = store_->call(*func, lengths);
  store_->set_cancel_flag(nullptr);
  // The buffers are the caller's: nothing may read them once the call is over.
  data.args = {};
  // Counts runs that trapped too, but not calls refused above for their signature.
  counters().calls_run.fetch_add(1, std::memory_order_relaxed);
  // Leaves `output` and `memory_error` as the trap found them, so an instance that failed here
  // must not be used again; `PluginFunc` drops it.
  if (!r) return std::unexpected(SharedString("plugin panicked: " + r.error()));

  // Emptied as it is read, or the next call on this instance would report the same error.
  auto memory_error = std::exchange(data.memory_error, std::nullopt);
  if (memory_error) {
    const std::string kind = memory_error->write ? "write" : "read";
    char pointer[16];
    // Offset 65530 prints as `0xfffa`. The longest text is `0x` with eight digits and the
    // terminator, 11 characters.
    std::snprintf(pointer, sizeof pointer, "0x%x", static_cast<unsigned>(memory_error->offset));
    return std::unexpected(SharedString("plugin tried to " + kind + " out of bounds: pointer " +
                                        pointer + " is out of bounds for " + kind + " of length " +
                                        std::to_string(memory_error->length)));
  }
  std::string output = std::move(data.output);
  // A moved-from string has no promised content; cleared, it lets a later function that sends
  // nothing yield empty bytes.
  data.output.clear();
  const std::int32_t code = r->empty() ? -1 : (*r)[0].as_i32();
  if (code == 0) return Bytes::from(std::move(output));
  if (code == 1) {
    // The message becomes part of a diagnostic string, so bytes that are not UTF-8 are replaced by
    // a fixed text.
    if (!utils::valid_utf8(output))
      return std::unexpected(
          SharedString("plugin errored, but did not return a valid error message"));
    return std::unexpected(SharedString("plugin errored with: " + output));
  }
  return std::unexpected(SharedString("plugin did not respect the protocol"));
}

// Tries the lock-free slot, then the pool, and creates an instance only when both are empty. The
// acquire order pairs with the release in `give_back`, so what the last user wrote to the instance
// is visible here.
StrResult<std::unique_ptr<PluginInstance>> Plugin::acquire() {
  if (PluginInstance* spare = idle.exchange(nullptr, std::memory_order_acquire))
    return std::unique_ptr<PluginInstance>(spare);
  {
    std::lock_guard lock(mutex);
    if (!pool.empty()) {
      auto out = std::move(pool.back());
      pool.pop_back();
      return out;
    }
  }
  return PluginInstance::create(base, snapshot.get());
}

// Fills the idle slot if it is empty and otherwise uses the pool. Call it only after a successful
// run, because the next caller gets the instance as it stands.
void Plugin::give_back(std::unique_ptr<PluginInstance> instance) {
  PluginInstance* none = nullptr;
  if (idle.compare_exchange_strong(none, instance.get(), std::memory_order_release,
                                   std::memory_order_relaxed)) {
    // The slot owns the instance from the exchange on, and another thread may already be running
    // it. Releasing gives up the pointer without touching the object.
    static_cast<void>(instance.release());
    return;
  }
  std::lock_guard lock(mutex);
  pool.push_back(std::move(instance));
}

namespace {

// Prepares everything instances share, then creates the first one, so a module that compiles but
// cannot be instantiated fails at load and not at its first call.
StrResult<Module> compile_module(const Bytes& bytes) {
  counters().modules_compiled.fetch_add(1, std::memory_order_relaxed);
  auto base = std::make_shared<PluginBase>();
  base->bytes = bytes;
  const std::string_view v = bytes.view();
  auto module =
      base->engine.compile(std::span(reinterpret_cast<const std::uint8_t*>(v.data()), v.size()));
  if (!module)
    return std::unexpected(
        SharedString("failed to load WebAssembly module (" + module.error() + ")"));
  // Refused here because arguments, results and snapshots all pass through this export;
  // `transition` uses the memory without a null check.
  const wasm::Export* memory = (*module)->find_export("memory");
  if (memory == nullptr || memory->kind != wasm::ExternKind::Memory)
    return std::unexpected(SharedString("plugin does not export its memory"));
  base->module = std::move(*module);
  for (const wasm::Export& e : base->module->exports())
    if (e.kind == wasm::ExternKind::Func) base->func_names.push_back(e.name);
  // Must come before the first instance and `into_module`, which both take indices from this
  // order.
  std::ranges::sort(base->func_names);
  using wasm::ValType;
  base->linker.define_host(kEnv, "wasm_minimal_protocol_send_result_to_host",
                           wasm::FuncType{{ValType::I32, ValType::I32}, {}}, send_result);
  base->linker.define_host(kEnv, "wasm_minimal_protocol_write_args_to_buffer",
                           wasm::FuncType{{ValType::I32}, {}}, write_args);
  std::shared_ptr<const PluginBase> shared = std::move(base);
  // The linker must be complete by now, as instantiation resolves the imports through it.
  auto first = PluginInstance::create(shared, nullptr);
  if (!first) return std::unexpected(std::move(first.error()));
  auto plugin = std::make_shared<Plugin>();
  plugin->base = shared;
  plugin->pool.push_back(std::move(*first));
  return into_module(std::move(plugin));
}

}  // namespace

// The key is the content alone, so a path and raw bytes that hold the same module lead to one
// cached result, with one pool behind its functions.
StrResult<Module> load_module(const Bytes& bytes) {
  using ModuleCache = memo::Cache<StrResult<Module>>;
  static ModuleCache& cache = ModuleCache::make();
  utils::StableHasher h;
  h.write_u128(bytes.content_hash());
  return memo::memoize(cache, h.finish128(), [&]() { return compile_module(bytes); });
}

}  // namespace plugin_rt

namespace {

using K = Value::Kind;

// Leftover arguments are rejected before anything is loaded. A failure to compile is reported at
// the source argument's span.
SourceResult<Value> plugin_call(Engine& engine, Args& args) {
  auto source = expect_spanned<DataSource>(args, "source");
  if (!source) return std::unexpected(std::move(source.error()));
  if (auto done = finish(args); !done) return std::unexpected(std::move(done.error()));
  auto loaded = load(engine.world, source->v, source->span);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  const timing::TimingScope scope("load plugin", source->span);
  auto module = plugin_rt::load_module(loaded->data);
  if (!module)
    return std::unexpected(Diagnostics({SourceDiagnostic::error(source->span, module.error())}));
  return Value(std::move(*module));
}

CastInfo source_info() { return Cast<DataSource>::info(); }
CastInfo module_info() { return CastInfo::of(K::Module); }

const ParamInfo plugin_params[] = {
    ParamInfo{"source", "A path to a WebAssembly file or raw WebAssembly bytes.", &source_info,
              nullptr, true, false, false, true},
};

Scope plugin_scope() {
  Scope s = Scope::deduplicating();
  s.define_func_with_data(plugin_rt::transition_function());
  return s;
}

const NativeFuncData plugin_rec{
    "plugin",
    "Plugin",
    "Loads a WebAssembly module. Each function it exports takes byte buffers and returns "
    "bytes: it receives the buffers' lengths as 32-bit integers, copies the buffers into its "
    "memory with `wasm_minimal_protocol_write_args_to_buffer`, sends its result (or, on "
    "failure, a UTF-8 message) with `wasm_minimal_protocol_send_result_to_host`, both "
    "imported from `morvane_env`, and returns 0 on success or 1 on failure. Calls are "
    "cached on their bytes, so a function must not depend on earlier calls.",
    {},
    std::span<const ParamInfo>(plugin_params),
    &module_info,
    plugin_call,
    &plugin_scope};

}  // namespace

const NativeFuncData& plugin_function() { return plugin_rec; }

// The four values are loaded one after another, so calls running meanwhile may show in one and not
// yet in another.
PluginCounters plugin_counters() {
  auto& c = plugin_rt::counters();
  return {c.modules_compiled.load(), c.instances_created.load(), c.calls_run.load(),
          c.transitions_run.load()};
}

}  // namespace morvane::library
