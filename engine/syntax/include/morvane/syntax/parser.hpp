#pragma once
// Entry points of the parser. Parsing never fails: every problem in the text becomes an
// error node of the returned tree, and the tree's leaves concatenate to the text.

#include <string_view>

#include "morvane/syntax/node.hpp"

namespace morvane::syntax {

// A whole markup text (a source file, a content string); the root is `Markup`.
SyntaxNode parse(std::string_view text);
// A text of code expressions; the root is `Code`.
SyntaxNode parse_code(std::string_view text);
// A text of math; the root is `Math`.
SyntaxNode parse_math(std::string_view text);

}  // namespace morvane::syntax
