#pragma once
// `quarnel SUB --help`: the usage lines of one subcommand and what it does.

#include <optional>
#include <string>
#include <string_view>

namespace quarnel::cli {

// The help of `command` drawn from the program's `usage` text; nothing for an unknown one.
std::optional<std::string> command_help(std::string_view command, std::string_view usage);

}  // namespace quarnel::cli
