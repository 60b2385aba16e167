#pragma once
// Converts one LaTeX math snippet into the engine's math markup. Every name printed is
// defined by the handler files (kelvex-scope) or is an engine built-in. The first fault
// ends the conversion with one text "error: …" and nothing of the partial markup.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kelvex/commands/command_table.hpp"

namespace kelvex::convert {

// Deeper element nesting than this (scripts on scripts, say) fails the conversion.
inline constexpr int kMaxNesting = 2048;

// `table` is used for parsing; printing always looks names up in the built-in table.
std::expected<std::string, std::string> convert_math(
    std::string_view source, std::optional<commands::CommandTable> table = std::nullopt);

// The same with math mode chosen: off converts the snippet as text with inline formulas.
std::expected<std::string, std::string> convert_snippet(
    std::string_view source, bool math_mode,
    std::optional<commands::CommandTable> table = std::nullopt);

}  // namespace kelvex::convert
