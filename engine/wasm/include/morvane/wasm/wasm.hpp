#pragma once

// A WebAssembly interpreter: modules are decoded, validated and lowered once into our own
// internal code (immutable, shareable between threads); a store (one thread at a time)
// holds the instances made from them, their memories, tables and globals.

#include <any>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane::wasm {

enum class ValType : std::uint8_t {
  I32 = 0x7F,
  I64 = 0x7E,
  F32 = 0x7D,
  F64 = 0x7C,
  FuncRef = 0x70,
  ExternRef = 0x6F,
};

std::string_view name(ValType t);

struct FuncType {
  std::vector<ValType> params;
  std::vector<ValType> results;
  bool operator==(const FuncType&) const = default;
};

std::string describe(const FuncType& t);

enum class ExternKind : std::uint8_t { Func = 0, Table = 1, Memory = 2, Global = 3 };

std::string_view name(ExternKind k);

struct Limits {
  std::uint32_t min = 0;
  std::optional<std::uint32_t> max;
};

struct TableType {
  ValType elem = ValType::FuncRef;
  Limits limits;
};

struct GlobalType {
  ValType type = ValType::I32;
  bool mut = false;
};

// A value as the interpreter holds it: the type and its bits (i32 and f32 in the low 32
// bits; a reference is 0 for null).
struct Value {
  ValType type = ValType::I32;
  std::uint64_t bits = 0;

  static Value i32(std::int32_t v) { return {ValType::I32, static_cast<std::uint32_t>(v)}; }
  static Value i64(std::int64_t v) { return {ValType::I64, static_cast<std::uint64_t>(v)}; }
  static Value f32(float v);
  static Value f64(double v);
  std::int32_t as_i32() const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
  }
  std::int64_t as_i64() const { return static_cast<std::int64_t>(bits); }
  float as_f32() const;
  double as_f64() const;
};

std::string describe(const Value& v);

// Interpreter limits: none of them is set by the format itself.
inline constexpr std::uint32_t kMaxCallDepth = 1000;
inline constexpr std::size_t kMaxValueStack = std::size_t{1} << 20;  // slots
inline constexpr std::uint32_t kMaxPages = 16384;                    // 1 GiB
inline constexpr std::uint32_t kMaxTableSize = 10'000'000;
inline constexpr std::uint32_t kMaxLocals = 50'000;
inline constexpr std::uint64_t kCancelCheckInterval = 10'000;
inline constexpr std::uint64_t kPageSize = 65536;

struct Export {
  std::string name;
  ExternKind kind = ExternKind::Func;
  std::uint32_t index = 0;
};

struct Import {
  std::string module;
  std::string name;
  ExternKind kind = ExternKind::Func;
  std::uint32_t type_index = 0;  // functions
  TableType table;
  Limits memory;
  GlobalType global;
};

struct ModuleData;

// What the engine was built for: the default feature set, with no SIMD of either kind.
struct Config {};

// A decoded, validated and lowered module. Immutable; share it freely.
class Module {
 public:
  explicit Module(std::shared_ptr<const ModuleData> data) : data_(std::move(data)) {}
  std::span<const Export> exports() const;
  std::span<const Import> imports() const;
  const Export* find_export(std::string_view name) const;
  // The type of a function by its index in the module's function space.
  const FuncType& func_type(std::uint32_t func) const;
  std::optional<Limits> memory_limits(std::uint32_t mem) const;
  std::optional<TableType> table_type(std::uint32_t table) const;
  std::optional<GlobalType> global_type(std::uint32_t global) const;
  const ModuleData& data() const { return *data_; }

 private:
  std::shared_ptr<const ModuleData> data_;
};

class Engine {
 public:
  explicit Engine(Config config = {}) : config_(config) {}
  // Decodes, validates and lowers; the error is a message.
  std::expected<std::shared_ptr<const Module>, std::string> compile(
      std::span<const std::uint8_t> bytes) const;

 private:
  Config config_;
};

class Store;
class Instance;
struct FuncInst;

// Linear memory. Reads and writes through here are checked.
class Memory {
 public:
  explicit Memory(Limits limits);
  std::uint64_t size_bytes() const { return size_; }
  std::uint32_t pages() const { return static_cast<std::uint32_t>(size_ / kPageSize); }
  // The old size in pages, or nothing when the memory cannot grow that far.
  std::optional<std::uint32_t> grow(std::uint32_t delta);
  bool write(std::uint64_t offset, std::span<const std::uint8_t> data);
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) const;
  std::span<std::uint8_t> bytes() { return {data_.get(), size_}; }
  std::span<const std::uint8_t> bytes() const { return {data_.get(), size_}; }
  const Limits& limits() const { return limits_; }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const;
  };
  Limits limits_;
  // Zeroed pages from the allocator, so a large memory costs only what is touched.
  std::unique_ptr<std::uint8_t, Free> data_;
  std::size_t size_ = 0;
};

struct Table {
  TableType type;
  std::vector<std::uint64_t> elems;  // references (0: null)
};

struct Global {
  GlobalType type;
  std::uint64_t bits = 0;
};

// What an import can be bound to: something of a store.
struct Extern {
  ExternKind kind = ExternKind::Func;
  FuncInst* func = nullptr;
  Table* table = nullptr;
  Memory* memory = nullptr;
  Global* global = nullptr;
};

// What a host function sees: the calling instance and the store (with its host data).
class Caller {
 public:
  Caller(Store& store, Instance* instance) : store_(store), instance_(instance) {}
  Store& store() { return store_; }
  Instance* instance() { return instance_; }
  // The calling instance's exported memory of that name.
  Memory* memory(std::string_view export_name = "memory");
  std::any& data();

 private:
  Store& store_;
  Instance* instance_;
};

// A host function: a non-empty error is a trap with that message.
using HostFunc = std::function<std::expected<void, std::string>(Caller&, std::span<const Value>,
                                                                std::span<Value>)>;

// The table of definitions imports are resolved against: host functions (usable in any
// store) and externs of one store.
class Linker {
 public:
  // False when the pair is already defined.
  bool define_host(std::string module, std::string name, FuncType type, HostFunc fn);
  bool define(std::string module, std::string name, Extern ext);
  // Every export of an instance under a module name.
  void define_instance(const std::string& module, Instance& instance);

  struct Host {
    FuncType type;
    std::shared_ptr<const HostFunc> fn;
  };
  const Host* find_host(const std::string& module, const std::string& name) const;
  const Extern* find(const std::string& module, const std::string& name) const;

 private:
  std::map<std::pair<std::string, std::string>, Host> hosts_;
  std::map<std::pair<std::string, std::string>, Extern> externs_;
};

class Instance {
 public:
  const Module& module() const { return *module_; }
  std::optional<Extern> find_export(std::string_view name) const;
  Memory* memory(std::string_view export_name) const;
  FuncInst* func(std::string_view export_name) const;

 private:
  friend class Store;
  friend struct Interp;
  std::shared_ptr<const Module> module_;
  std::vector<FuncInst*> funcs_;
  std::vector<Table*> tables_;
  std::vector<Memory*> memories_;
  std::vector<Global*> globals_;
  std::vector<std::vector<std::uint64_t>> elems_;  // passive segments' references
  std::vector<std::uint8_t> dropped_datas_;
};

const FuncType& func_type(const FuncInst& f);

// Owns everything instances are made of. One thread at a time.
class Store {
 public:
  explicit Store(std::any data = {});
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  std::any& data() { return data_; }

  // Looked at every kCancelCheckInterval units of fuel: once set, running code traps with
  // "execution was cancelled".
  void set_cancel_flag(const std::atomic<bool>* flag) { cancel_ = flag; }
  // Fuel left; running out traps with "all fuel consumed". Nothing set: unlimited.
  void set_fuel(std::optional<std::uint64_t> fuel) { fuel_limit_ = fuel; }
  std::optional<std::uint64_t> fuel() const { return fuel_limit_; }
  // Units of fuel charged so far (one per lowered instruction run).
  std::uint64_t fuel_consumed() const { return consumed_; }

  // Imports resolved against the linker, memories, tables and globals made, segments
  // applied and the start function run. The error is a message.
  std::expected<Instance*, std::string> instantiate(std::shared_ptr<const Module> module,
                                                    const Linker& linker);

  // Calls a function; the error is the trap's message (or why the call was refused).
  std::expected<std::vector<Value>, std::string> call(FuncInst& func, std::span<const Value> args);

  Memory* new_memory(Limits limits);
  Table* new_table(TableType type, std::uint64_t init = 0);
  Global* new_global(GlobalType type, std::uint64_t bits);
  FuncInst* new_host_func(FuncType type, std::shared_ptr<const HostFunc> fn);

 private:
  friend struct Interp;
  std::any data_;
  const std::atomic<bool>* cancel_ = nullptr;
  std::optional<std::uint64_t> fuel_limit_;
  std::uint64_t consumed_ = 0;
  std::uint64_t since_check_ = 0;
  std::vector<std::unique_ptr<Instance>> instances_;
  std::vector<std::unique_ptr<FuncInst>> funcs_;
  std::vector<std::unique_ptr<Table>> tables_;
  std::vector<std::unique_ptr<Memory>> memories_;
  std::vector<std::unique_ptr<Global>> globals_;
  std::unique_ptr<std::uint64_t[]> stack_;  // kMaxValueStack slots, touched as used
  std::size_t stack_top_ = 0;               // where a nested call starts
  std::uint32_t depth_ = 0;
};

}  // namespace morvane::wasm
