#pragma once

#include <ostream>
#include <string_view>

#include "morvane/syntax/lexer.hpp"

namespace morvane::dev {

// Prints one line per token: kind, byte range and the quoted text; error and warning
// messages and hints follow on indented lines, children of lexer-built nodes too.
void print_tokens(std::ostream& out, std::string_view text, syntax::SyntaxMode mode);

}  // namespace morvane::dev
