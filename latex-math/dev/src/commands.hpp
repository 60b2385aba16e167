#pragma once

#include <optional>
#include <ostream>
#include <string_view>

namespace kelvex::dev {

enum class LexStage { Raw, Expanded };

void print_tokens(std::ostream& out, std::string_view snippet, LexStage stage);
// False when the table has no such name.
bool print_commands(std::ostream& out, std::optional<std::string_view> name);

}  // namespace kelvex::dev
