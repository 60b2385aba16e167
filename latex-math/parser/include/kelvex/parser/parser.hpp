#pragma once
// Parses one LaTeX math snippet, through the lexer and its macro engine, into a lossless
// syntax tree. Malformed input shows in the tree (error tokens and nodes, groups without
// their closing token); the only failure is an internal one, a fault of this code.
//
// Nesting is bounded: past kMaxDepth nested items the rest of the group becomes one error
// node, so no snippet can exhaust the stack.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "kelvex/commands/command_table.hpp"
#include "kelvex/parser/tree.hpp"

namespace kelvex::parser {

inline constexpr int kMaxDepth = 256;

// The error text starts with "internal error: ".
std::expected<Tree, std::string> parse(
    std::string_view snippet,
    const commands::CommandTable& table = commands::CommandTable::default_table());

}  // namespace kelvex::parser
