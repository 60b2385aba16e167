#pragma once
// Printed forms of a syntax tree, for tests and the developer command.

#include <cstddef>
#include <iosfwd>
#include <string>

#include "morvane/syntax/node.hpp"

namespace morvane::syntax {

// One line: `Kind(child child)` for inner nodes, the kind alone for leaves, trivia left
// out, `E"message"` for errors and a `!` after a warned node.
std::string compact_tree(const SyntaxNode& node);

// Depths past this are indented as this one: a chain a million nodes deep would
// otherwise print terabytes of spaces.
inline constexpr std::size_t kMaxOutlineIndent = 64;

// One node per line, indented by depth: kind, byte range, the text of leaves, and
// messages with their hints. The stream form writes line by line.
void outline_tree(std::ostream& os, const SyntaxNode& node);
std::string outline_tree(const SyntaxNode& node);

}  // namespace morvane::syntax
