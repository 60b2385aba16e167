#pragma once

#include <ostream>

#include "morvane/syntax/node.hpp"

namespace morvane::dev {

// Prints one line per node that has a highlighting tag, in source order: byte range,
// kind, the text of leaves, and the tag's scope name.
void print_highlight(std::ostream& out, const syntax::SyntaxNode& root);

}  // namespace morvane::dev
