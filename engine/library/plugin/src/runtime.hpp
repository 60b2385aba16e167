#pragma once
// The plugin runtime inside the library: the shared base of a compiled module, a plugin
// with its pool of instances, one instance and its calling protocol.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "morvane/library/foundations/func.hpp"
#include "morvane/wasm/wasm.hpp"

namespace morvane::library::plugin_rt {

struct Counters {
  std::atomic<std::uint64_t> modules_compiled{0};
  std::atomic<std::uint64_t> instances_created{0};
  std::atomic<std::uint64_t> calls_run{0};
  std::atomic<std::uint64_t> transitions_run{0};
};
Counters& counters();

struct MemoryAccessError {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  bool write = false;
};

// The protocol's state during one call: the store's host data.
struct CallData {
  std::span<const Bytes> args;  // the caller's, until the plugin asks for them
  std::string output;
  std::optional<MemoryAccessError> memory_error;
  wasm::Memory* memory = nullptr;  // the instance's exported memory, found once
};

struct MemorySnapshot {
  std::string bytes;
  std::uint32_t pages = 0;
};

// What every instance of one compiled module, and every plugin derived from it, shares.
struct PluginBase {
  Bytes bytes;
  wasm::Engine engine;
  std::shared_ptr<const wasm::Module> module;
  wasm::Linker linker;
  // The function exports in byte order of their names: a plugin function is its index.
  std::vector<std::string> func_names;
};

class PluginInstance {
 public:
  static StrResult<std::unique_ptr<PluginInstance>> create(
      const std::shared_ptr<const PluginBase>& base, const MemorySnapshot* snapshot);
  // The function export `index` of the base's `func_names`, called `name`. The store
  // reads `cancel` while the plugin runs; null: never cancelled.
  StrResult<Bytes> call(std::size_t index, std::string_view name, std::span<const Bytes> args,
                        const std::atomic<bool>* cancel);
  wasm::Memory* memory() const { return instance_->memory("memory"); }

 private:
  std::unique_ptr<wasm::Store> store_;
  wasm::Instance* instance_ = nullptr;
  CallData* data_ = nullptr;            // the store's host data
  std::vector<wasm::FuncInst*> funcs_;  // by index, resolved once
};

struct Plugin {
  std::shared_ptr<const MemorySnapshot> snapshot;
  utils::Hash128 state_hash;
  std::shared_ptr<const PluginBase> base;
  std::mutex mutex;
  std::vector<std::unique_ptr<PluginInstance>> pool;  // guarded by `mutex`
  // One idle instance beside the pool, taken and given back without the lock: a document
  // calling a plugin over and over takes the same instance each time, and the lock's two
  // round trips per call were a good part of what the pool cost.
  std::atomic<PluginInstance*> idle{nullptr};

  Plugin() = default;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;
  ~Plugin() { delete idle.load(std::memory_order_acquire); }

  // The instance returned last, or a fresh one made outside the lock.
  StrResult<std::unique_ptr<PluginInstance>> acquire();
  void give_back(std::unique_ptr<PluginInstance> instance);
};

// A module value with one function per function export, in byte order of the names.
Module into_module(std::shared_ptr<Plugin> plugin);

// `plugin.transition`.
const NativeFuncData& transition_function();

// The module of these bytes (memoised on their content hash), or why they cannot be one.
StrResult<Module> load_module(const Bytes& bytes);

}  // namespace morvane::library::plugin_rt
