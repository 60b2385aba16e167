// Modules, memories, the linker, and instantiation in a store.

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "func_inst.hpp"
#include "interp.hpp"
#include "module_data.hpp"

namespace morvane::wasm {

// Gives modules, memories and the linker their behaviour, and turns a compiled module into a
// running instance inside a store. Engine::compile decodes bytes into a ModuleData that a Module
// then holds, a Linker maps name pairs to host functions or existing externs, and
// Store::instantiate joins the two: it resolves imports, creates the module's own functions,
// tables, memories and globals, applies the active segments and runs the start function through
// Store::call. The store owns these objects, while instances and externs refer to them by raw
// pointer, so such pointers are good for the life of the store.
std::string_view name(ValType t) {
  switch (t) {
    case ValType::I32:
      return "i32";
    case ValType::I64:
      return "i64";
    case ValType::F32:
      return "f32";
    case ValType::F64:
      return "f64";
    case ValType::FuncRef:
      return "funcref";
    case ValType::ExternRef:
      return "externref";
  }
  return "unknown";
}

std::string_view name(ExternKind k) {
  switch (k) {
    case ExternKind::Func:
      return "function";
    case ExternKind::Table:
      return "table";
    case ExternKind::Memory:
      return "memory";
    case ExternKind::Global:
      return "global";
  }
  return "unknown";
}

// Parameters and results each get their own parentheses even when empty: one i32 and one i64 in,
// nothing out, reads "(i32, i64) -> ()".
std::string describe(const FuncType& t) {
  std::string s = "(";
  for (std::size_t i = 0; i < t.params.size(); ++i) {
    if (i) s += ", ";
    s += name(t.params[i]);
  }
  s += ") -> (";
  for (std::size_t i = 0; i < t.results.size(); ++i) {
    if (i) s += ", ";
    s += name(t.results[i]);
  }
  return s + ")";
}

Value Value::f32(float v) { return {ValType::F32, std::bit_cast<std::uint32_t>(v)}; }
Value Value::f64(double v) { return {ValType::F64, std::bit_cast<std::uint64_t>(v)}; }
// Takes the low 32 bits, the half where f32() puts the float's pattern.
float Value::as_f32() const { return std::bit_cast<float>(static_cast<std::uint32_t>(bits)); }
double Value::as_f64() const { return std::bit_cast<double>(bits); }

namespace {

// Spells a NaN out by sign and payload, because to_chars would drop the payload bits. The masks
// keep the mantissa, 23 bits for a float and 52 for a double: the float pattern 0x7FC00000 gives
// "nan:0x400000", and with the sign bit set "-nan:0x400000".
template <class F>
std::string float_text(F v) {
  if (std::isnan(v)) {
    std::uint64_t payload;
    if constexpr (sizeof(F) == 4) {
      payload = std::bit_cast<std::uint32_t>(v) & 0x7FFFFFu;
    } else {
      payload = std::bit_cast<std::uint64_t>(v) & 0xFFFFFFFFFFFFFull;
    }
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, payload, 16);
    return std::string(std::signbit(v) ? "-" : "") + "nan:0x" + std::string(buf, r.ptr);
  }
  char buf[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same value,
  // which fits well within 64 characters.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string describe(const Value& v) {
  std::string s(name(v.type));
  s += ':';
  switch (v.type) {
    case ValType::I32:
      return s + std::to_string(v.as_i32());
    case ValType::I64:
      return s + std::to_string(v.as_i64());
    case ValType::F32:
      return s + float_text(v.as_f32());
    case ValType::F64:
      return s + float_text(v.as_f64());
    default:
      // References show only whether they are null, which is the all-zero pattern here as in
      // eval_const.
      return s + (v.bits ? "ref" : "null");
  }
}

// Module

std::span<const Export> Module::exports() const { return data_->exports; }
std::span<const Import> Module::imports() const { return data_->imports; }
// The result points into the module's data, so it must not outlive the module.
const Export* Module::find_export(std::string_view n) const {
  for (const Export& e : data_->exports)
    if (e.name == n) return &e;
  return nullptr;
}
// Goes from function index to type index to type. The index is not checked, so callers must pass
// one below the function count; the three lookups below answer an index past the end with nullopt
// instead.
const FuncType& Module::func_type(std::uint32_t func) const {
  return data_->types[data_->funcs[func]];
}
std::optional<Limits> Module::memory_limits(std::uint32_t mem) const {
  if (mem >= data_->memories.size()) return std::nullopt;
  return data_->memories[mem];
}
std::optional<TableType> Module::table_type(std::uint32_t t) const {
  if (t >= data_->tables.size()) return std::nullopt;
  return data_->tables[t];
}
std::optional<GlobalType> Module::global_type(std::uint32_t g) const {
  if (g >= data_->globals.size()) return std::nullopt;
  return data_->globals[g];
}

std::expected<std::shared_ptr<const Module>, std::string> Engine::compile(
    std::span<const std::uint8_t> bytes) const {
  (void)config_;
  auto data = std::make_shared<ModuleData>();
  // An error leaves before any Module exists, so the half-filled data is dropped with its pointer.
  if (auto error = decode_module(bytes.data(), bytes.size(), *data)) return std::unexpected(*error);
  return std::make_shared<const Module>(std::move(data));
}

// Memory

void Memory::Free::operator()(std::uint8_t* p) const { std::free(p); }

Memory::Memory(Limits limits) : limits_(limits) {
  // Instantiation refuses a minimum above kMaxPages before it gets here.
  if (limits.min) {
    // Widened before the multiplication, so the byte count is computed in size_t rather than in 32
    // bits.
    size_ = std::size_t{limits.min} * kPageSize;
    data_.reset(static_cast<std::uint8_t*>(std::calloc(size_, 1)));
    // Keeps size_ equal to what is allocated, since the bounds checks in read and write rely on it
    // alone.
    if (!data_) size_ = 0;
  }
}

// Returns the page count from before the growth, or nullopt with the memory unchanged. A growth by
// one page or more moves the contents to a new block, so raw pointers into the old one must be
// fetched again.
std::optional<std::uint32_t> Memory::grow(std::uint32_t delta) {
  const std::uint32_t old = pages();
  const std::uint64_t cap = std::min<std::uint64_t>(limits_.max.value_or(65536), kMaxPages);
  // Added in 64 bits: from 1 page, a delta of 0xFFFFFFFF sums to 4294967296 and is refused, where
  // 32 bits would wrap to 0 and pass.
  if (std::uint64_t{old} + delta > cap) return std::nullopt;
  // Leaves before allocating, which also spares an empty memory a calloc of 0 bytes, whose null
  // result would read as failure.
  if (delta == 0) return old;
  const std::size_t size = (std::size_t{old} + delta) * kPageSize;
  std::unique_ptr<std::uint8_t, Free> grown(static_cast<std::uint8_t*>(std::calloc(size, 1)));
  if (!grown) return std::nullopt;
  // The calloc above has already zeroed the new pages, so just the old bytes need copying.
  if (size_) std::memcpy(grown.get(), data_.get(), size_);
  data_ = std::move(grown);
  size_ = size;
  return old;
}

bool Memory::write(std::uint64_t offset, std::span<const std::uint8_t> data) {
  // The first test keeps size_ - offset from wrapping, and no sum of offset and length is formed
  // that could overflow. With 10 bytes, writing 4 at offset 8 fails because 4 > 2; writing none at
  // offset 10 succeeds.
  if (offset > size_ || data.size() > size_ - offset) return false;
  // An empty memory has a null data_, which must not reach memcpy even for zero bytes.
  if (!data.empty()) std::memcpy(data_.get() + offset, data.data(), data.size());
  return true;
}

bool Memory::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (offset > size_ || out.size() > size_ - offset) return false;
  if (!out.empty()) std::memcpy(out.data(), data_.get() + offset, out.size());
  return true;
}

// Linker

bool Linker::define_host(std::string module, std::string n, FuncType type, HostFunc fn) {
  auto key = std::make_pair(std::move(module), std::move(n));
  // A host function never replaces an earlier definition of either sort. Together with the check
  // in define, this keeps a key out of both maps at once.
  if (hosts_.contains(key) || externs_.contains(key)) return false;
  hosts_.emplace(std::move(key),
                 Host{std::move(type), std::make_shared<const HostFunc>(std::move(fn))});
  return true;
}

// Replaces an earlier extern under the same name, but refuses a name that a host function holds.
bool Linker::define(std::string module, std::string n, Extern ext) {
  auto key = std::make_pair(std::move(module), std::move(n));
  if (hosts_.contains(key)) return false;
  externs_[std::move(key)] = ext;
  return true;
}

// Publishes the exports under the given module name. The result of define is not looked at, so an
// export whose name a host function holds is passed over.
void Linker::define_instance(const std::string& module, Instance& instance) {
  for (const Export& e : instance.module().exports())
    if (auto ext = instance.find_export(e.name)) define(module, e.name, *ext);
}

const Linker::Host* Linker::find_host(const std::string& module, const std::string& n) const {
  auto it = hosts_.find({module, n});
  return it == hosts_.end() ? nullptr : &it->second;
}

const Extern* Linker::find(const std::string& module, const std::string& n) const {
  auto it = externs_.find({module, n});
  return it == externs_.end() ? nullptr : &it->second;
}

// Instance

std::optional<Extern> Instance::find_export(std::string_view n) const {
  const Export* e = module_->find_export(n);
  if (!e) return std::nullopt;
  Extern x;
  x.kind = e->kind;
  switch (e->kind) {
    case ExternKind::Func:
      // Export indices count imports first, and instantiate fills these vectors in that same
      // order.
      x.func = funcs_[e->index];
      break;
    case ExternKind::Table:
      x.table = tables_[e->index];
      break;
    case ExternKind::Memory:
      x.memory = memories_[e->index];
      break;
    case ExternKind::Global:
      x.global = globals_[e->index];
      break;
  }
  return x;
}

// Gives null both for an unknown name and for an export of another kind.
Memory* Instance::memory(std::string_view n) const {
  auto x = find_export(n);
  return x && x->kind == ExternKind::Memory ? x->memory : nullptr;
}

FuncInst* Instance::func(std::string_view n) const {
  auto x = find_export(n);
  return x && x->kind == ExternKind::Func ? x->func : nullptr;
}

const FuncType& func_type(const FuncInst& f) { return f.type; }

Memory* Caller::memory(std::string_view export_name) {
  // A caller without an instance gets null, as if the export did not exist.
  return instance_ ? instance_->memory(export_name) : nullptr;
}
std::any& Caller::data() { return store_.data(); }

// Store

Store::Store(std::any data) : data_(std::move(data)) {}
Store::~Store() = default;

// The vector holds unique_ptrs, so the returned address stays the same when the vector
// reallocates. The other new_ functions rely on this too.
Memory* Store::new_memory(Limits limits) {
  memories_.push_back(std::make_unique<Memory>(limits));
  return memories_.back().get();
}
// Fills the table to its minimum with init. The size is not limited here, so instantiate checks it
// beforehand.
Table* Store::new_table(TableType type, std::uint64_t init) {
  auto t = std::make_unique<Table>();
  t->type = type;
  t->elems.assign(type.limits.min, init);
  tables_.push_back(std::move(t));
  return tables_.back().get();
}
Global* Store::new_global(GlobalType type, std::uint64_t bits) {
  globals_.push_back(std::make_unique<Global>(Global{type, bits}));
  return globals_.back().get();
}
// The callable is shared rather than copied: each import of one host function gets its own
// FuncInst over the same HostFunc.
FuncInst* Store::new_host_func(FuncType type, std::shared_ptr<const HostFunc> fn) {
  auto f = std::make_unique<FuncInst>();
  f->type = std::move(type);
  f->host = std::move(fn);
  funcs_.push_back(std::move(f));
  return funcs_.back().get();
}

namespace {

// Tests an import against the current size, which may have grown past the declared minimum. If the
// import names a maximum, the supplied object needs one no larger: for a wanted 1 to 4, size 2
// with maximum 3 matches, while size 2 with no maximum does not.
bool limits_match(std::uint64_t size, std::optional<std::uint32_t> max, const Limits& want) {
  if (size < want.min) return false;
  if (want.max && (!max || *max > *want.max)) return false;
  return true;
}

// Runs a constant expression on a small stack of raw 64-bit values. It checks neither types nor
// depth, so it depends on expressions that validate_const_expr has accepted, whose operators have
// two operands waiting.
std::uint64_t eval_const(const ConstExpr& e, const Instance& inst,
                         const std::vector<Global*>& globals, const std::vector<FuncInst*>& funcs) {
  (void)inst;
  std::vector<std::uint64_t> st;
  for (const Op& o : e.ops) {
    switch (o.code) {
      case 0x41:
      case 0x42:
      case 0x43:
      case 0x44:
        st.push_back(o.b);
        break;
      case 0xD0:
        st.push_back(0);
        break;
      case 0xD2:
        // A function reference is the address of its FuncInst, so the function must already be in
        // funcs.
        st.push_back(reinterpret_cast<std::uint64_t>(funcs[o.a]));
        break;
      case 0x23:
        st.push_back(globals[o.a]->bits);
        break;
      default: {
        // The right operand is on top; the left one below it is overwritten with the result.
        const std::uint64_t b = st.back();
        st.pop_back();
        std::uint64_t& a = st.back();
        switch (o.code) {
          case 0x6A:
            // The cast wraps to 32 bits and clears the upper half: 0xFFFFFFFF + 1 gives 0.
            a = static_cast<std::uint32_t>(a + b);
            break;
          case 0x6B:
            a = static_cast<std::uint32_t>(a - b);
            break;
          case 0x6C:
            a = static_cast<std::uint32_t>(a * b);
            break;
          case 0x7C:
            a = a + b;
            break;
          case 0x7D:
            a = a - b;
            break;
          case 0x7E:
            a = a * b;
            break;
          default:
            break;
        }
      }
    }
  }
  return st.empty() ? 0 : st.back();
}

std::string quoted(const Import& im) { return "\"" + im.module + "\" \"" + im.name + "\""; }

}  // namespace

std::expected<Instance*, std::string> Store::instantiate(std::shared_ptr<const Module> module,
                                                         const Linker& linker) {
  const ModuleData& m = module->data();
  // Kept by the store even when instantiation fails: segments already applied to imported
  // tables may refer to its functions.
  instances_.push_back(std::make_unique<Instance>());
  Instance* inst = instances_.back().get();
  // Keeps the module alive as long as the instance, which matters because function instances point
  // into its code.
  inst->module_ = module;

  for (const Import& im : m.imports) {
    // Imports are resolved in declaration order, each pushed to the vector of its kind, so they
    // take the lowest indices.
    const Linker::Host* host = linker.find_host(im.module, im.name);
    const Extern* ext = host ? nullptr : linker.find(im.module, im.name);
    if (!host && !ext)
      return std::unexpected("unknown import " + quoted(im) + ": it is not defined");
    const auto mismatch = [&] {
      return std::unexpected("incompatible import type for " + quoted(im));
    };
    if (host) {
      if (im.kind != ExternKind::Func || host->type != m.types[im.type_index]) return mismatch();
      inst->funcs_.push_back(new_host_func(host->type, host->fn));
      continue;
    }
    if (ext->kind != im.kind) return mismatch();
    switch (im.kind) {
      case ExternKind::Func:
        if (ext->func->type != m.types[im.type_index]) return mismatch();
        inst->funcs_.push_back(ext->func);
        break;
      case ExternKind::Table:
        if (ext->table->type.elem != im.table.elem ||
            !limits_match(ext->table->elems.size(), ext->table->type.limits.max, im.table.limits))
          return mismatch();
        inst->tables_.push_back(ext->table);
        break;
      case ExternKind::Memory:
        if (!limits_match(ext->memory->pages(), ext->memory->limits().max, im.memory))
          return mismatch();
        inst->memories_.push_back(ext->memory);
        break;
      case ExternKind::Global:
        if (ext->global->type.type != im.global.type || ext->global->type.mut != im.global.mut)
          return mismatch();
        inst->globals_.push_back(ext->global);
        break;
    }
  }

  // Own functions come before globals and segments, whose expressions may refer to them. With 2
  // imported functions, code 0 takes its type from funcs[2] and lands at index 2.
  for (std::size_t i = 0; i < m.codes.size(); ++i) {
    auto f = std::make_unique<FuncInst>();
    f->type = m.types[m.funcs[m.imported_funcs + i]];
    f->instance = inst;
    f->code = &m.codes[i];
    inst->funcs_.push_back(f.get());
    funcs_.push_back(std::move(f));
  }
  for (std::size_t i = m.imported_tables; i < m.tables.size(); ++i) {
    // Checked before new_table, so an oversized minimum is refused without allocating its entries.
    if (m.tables[i].limits.min > kMaxTableSize)
      return std::unexpected("table of " + std::to_string(m.tables[i].limits.min) +
                             " entries exceeds the limit of " + std::to_string(kMaxTableSize));
    inst->tables_.push_back(new_table(m.tables[i]));
  }
  for (std::size_t i = m.imported_memories; i < m.memories.size(); ++i) {
    if (m.memories[i].min > kMaxPages)
      return std::unexpected("memory of " + std::to_string(m.memories[i].min) +
                             " pages exceeds the limit of " + std::to_string(kMaxPages));
    inst->memories_.push_back(new_memory(m.memories[i]));
  }
  // Each value is pushed before the next is computed, so an initialiser can read imported globals
  // and those defined before it.
  for (std::size_t i = 0; i < m.global_inits.size(); ++i) {
    const std::uint64_t v = eval_const(m.global_inits[i], *inst, inst->globals_, inst->funcs_);
    inst->globals_.push_back(new_global(m.globals[m.imported_globals + i], v));
  }
  inst->dropped_datas_.assign(m.datas.size(), 0);
  inst->elems_.resize(m.elems.size());
  for (std::size_t i = 0; i < m.elems.size(); ++i) {
    const ElemSeg& seg = m.elems[i];
    // Leaves the entry in elems_ empty, as for an active segment; just passive ones keep their
    // values for later use.
    if (seg.mode == SegMode::Declarative) continue;
    std::vector<std::uint64_t> values;
    values.reserve(seg.items.size());
    for (const ConstExpr& e : seg.items)
      values.push_back(eval_const(e, *inst, inst->globals_, inst->funcs_));
    if (seg.mode == SegMode::Passive) {
      inst->elems_[i] = std::move(values);
      continue;
    }
    // The offset is an i32 read as unsigned: -1 becomes 4294967295 and fails the bounds check
    // below instead of pointing before the table.
    const std::uint64_t offset =
        static_cast<std::uint32_t>(eval_const(seg.offset, *inst, inst->globals_, inst->funcs_));
    Table* t = inst->tables_[seg.table];
    // Tested before copying, so a segment is applied whole or not at all; segments applied earlier
    // stay in place.
    if (offset + values.size() > t->elems.size())
      return std::unexpected("out of bounds table access");
    std::copy(values.begin(), values.end(), t->elems.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  for (std::size_t i = 0; i < m.datas.size(); ++i) {
    const DataSeg& seg = m.datas[i];
    if (seg.mode != SegMode::Active) continue;
    const std::uint64_t offset =
        static_cast<std::uint32_t>(eval_const(seg.offset, *inst, inst->globals_, inst->funcs_));
    if (!inst->memories_[seg.memory]->write(offset, seg.bytes))
      return std::unexpected("out of bounds memory access");
    // An active segment counts as dropped once copied, while passive ones keep the 0 set above.
    inst->dropped_datas_[i] = 1;
  }
  if (m.start) {
    // Runs last, when memories and tables hold their initial contents. A failure is returned, but
    // what was already written to imported objects remains.
    if (auto r = call(*inst->funcs_[*m.start], {}); !r) return std::unexpected(r.error());
  }
  return inst;
}

// Checks the arguments, lays them on the shared value stack, runs the function and reads the
// results from the same slots.
std::expected<std::vector<Value>, std::string> Store::call(FuncInst& func,
                                                           std::span<const Value> args) {
  const FuncType& t = func.type;
  if (args.size() != t.params.size())
    return std::unexpected("function takes " + std::to_string(t.params.size()) +
                           " arguments, but " + std::to_string(args.size()) + " were given");
  for (std::size_t i = 0; i < args.size(); ++i)
    if (args[i].type != t.params[i])
      return std::unexpected("argument " + std::to_string(i + 1) + " should be " +
                             std::string(name(t.params[i])) + ", not " +
                             std::string(name(args[i].type)));
  // Allocated on the first call and kept for later ones. The slots are not initialised.
  if (!stack_) stack_.reset(new std::uint64_t[kMaxValueStack]);
  // Arguments and results share the slots from base on, so the larger count decides: 2 arguments
  // and 3 results need 4 free slots, one of them spare.
  if (kMaxValueStack - stack_top_ < std::max(args.size(), t.results.size()) + 1)
    return std::unexpected("call stack exhausted");
  // Starts at the current top rather than at 0, so the slots below it are left as they are.
  std::uint64_t* base = stack_.get() + stack_top_;
  for (std::size_t i = 0; i < args.size(); ++i) base[i] = args[i].bits;
  Interp interp{*this};
  if (auto r = interp.run(func, base); !r) return std::unexpected(r.error());
  std::vector<Value> out(t.results.size());
  // Slots hold bare bits, so each value takes its type from the signature.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = Value{t.results[i], base[i]};
  return out;
}

}  // namespace morvane::wasm
