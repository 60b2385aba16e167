#pragma once

#include <set>

#include "module_data.hpp"
#include "reader.hpp"

namespace morvane::wasm {

// Validates a constant expression of the given type (up to its `end`), keeping its
// instructions. Only the first `globals_visible` globals may be read; the functions it
// names join `refs`.
bool validate_const_expr(Reader& r, const ModuleData& m, ValType expected, ConstExpr& out,
                         std::uint32_t globals_visible, std::set<std::uint32_t>& refs);

// Validates one function body with explicit operand and control stacks and lowers it.
bool validate_function(Reader& r, const ModuleData& m, std::uint32_t func,
                       const std::set<std::uint32_t>& refs, Code& out);

}  // namespace morvane::wasm
