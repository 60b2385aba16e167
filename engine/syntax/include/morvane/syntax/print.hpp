#pragma once
// Printed forms of a syntax tree, for tests and the developer command.

#include <string>

#include "morvane/syntax/node.hpp"

namespace morvane::syntax {

// One line: `Kind(child child)` for inner nodes, the kind alone for leaves, trivia left
// out, `E"message"` for errors and a `!` after a warned node.
std::string compact_tree(const SyntaxNode& node);

// One node per line, indented: kind, byte range, the text of leaves, and messages with
// their hints.
std::string outline_tree(const SyntaxNode& node);

}  // namespace morvane::syntax
