#pragma once

// The decoded module and the internal code its function bodies are lowered to.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "morvane/wasm/wasm.hpp"

namespace morvane::wasm {

// One lowered instruction. Codes below 0x100 keep the meaning of the one-byte opcode they
// come from, 0x100 + n is the prefixed opcode 0xFC n, and the rest are our own.
struct Op {
  std::uint16_t code = 0;
  std::uint32_t a = 0;
  std::uint64_t b = 0;
};

namespace op {
inline constexpr std::uint16_t kPrefixFC = 0x100;
// Jump to `a`, keeping the top `b >> 32` values at height `b & 0xFFFFFFFF` of the frame.
inline constexpr std::uint16_t kBr = 0x200;
inline constexpr std::uint16_t kBrIf = 0x201;
// Pops a condition and jumps to `a` when it is zero.
inline constexpr std::uint16_t kBrUnless = 0x202;
// `a` + 1 kBr entries follow; the popped index picks one (the last is the default).
inline constexpr std::uint16_t kBrTable = 0x203;
// Returns the top `a` values.
inline constexpr std::uint16_t kReturn = 0x204;
// Charges `a` units of fuel for the run of instructions that follows.
inline constexpr std::uint16_t kFuel = 0x205;
// Pushes locals `a` and `b`; pushes local `a` and the constant `b`.
inline constexpr std::uint16_t kGet2 = 0x206;
inline constexpr std::uint16_t kGetConst = 0x207;
// An i32 operator whose right operand is local `a` (kRightLocal + opcode) or the constant
// `b` (kRightConst + opcode).
inline constexpr std::uint16_t kRightLocal = 0x300;
inline constexpr std::uint16_t kRightConst = 0x400;
inline bool fusable_i32(std::uint8_t opcode) {
  return (opcode >= 0x46 && opcode <= 0x4F) || (opcode >= 0x6A && opcode <= 0x6C) ||
         (opcode >= 0x71 && opcode <= 0x78);
}
}  // namespace op

struct ConstExpr {
  std::vector<Op> ops;
};

enum class SegMode : std::uint8_t { Passive, Active, Declarative };

struct ElemSeg {
  SegMode mode = SegMode::Passive;
  std::uint32_t table = 0;
  ConstExpr offset;
  ValType type = ValType::FuncRef;
  std::vector<ConstExpr> items;
};

struct DataSeg {
  SegMode mode = SegMode::Passive;
  std::uint32_t memory = 0;
  ConstExpr offset;
  std::vector<std::uint8_t> bytes;
};

struct Code {
  std::vector<Op> ops;
  std::uint32_t num_locals = 0;  // parameters included
  std::uint32_t max_height = 0;  // operand slots above the locals
};

struct ModuleData {
  std::vector<FuncType> types;
  std::vector<Import> imports;
  std::vector<Export> exports;
  std::vector<std::uint32_t> funcs;  // type index of each function, imported ones first
  std::vector<TableType> tables;
  std::vector<Limits> memories;
  std::vector<GlobalType> globals;
  std::vector<ConstExpr> global_inits;  // the defined globals'
  std::uint32_t imported_funcs = 0;
  std::uint32_t imported_tables = 0;
  std::uint32_t imported_memories = 0;
  std::uint32_t imported_globals = 0;
  std::optional<std::uint32_t> start;
  std::vector<ElemSeg> elems;
  std::vector<DataSeg> datas;
  std::optional<std::uint32_t> data_count;
  std::vector<Code> codes;
};

// Decodes and validates a module, lowering its function bodies.
std::optional<std::string> decode_module(const std::uint8_t* bytes, std::size_t size,
                                         ModuleData& out);

}  // namespace morvane::wasm
