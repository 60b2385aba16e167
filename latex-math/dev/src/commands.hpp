#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace kelvex::dev {

enum class LexStage { Raw, Expanded };

void print_tokens(std::ostream& out, std::string_view snippet, LexStage stage);
// False when the table has no such name.
bool print_commands(std::ostream& out, std::optional<std::string_view> name);
// False on an internal error of the parser.
bool print_tree(std::ostream& out, std::ostream& err, std::string_view snippet);
// Exit status 1 with the "error: …" text printed.
int convert_one(std::ostream& out, std::ostream& err, std::string_view snippet, bool text_mode);
int run_cases(std::ostream& out, std::ostream& err, const std::string& path);
// Writes the three handler files below `dir`; false with a message on a write failure.
bool write_handlers(std::ostream& err, const std::string& dir);

}  // namespace kelvex::dev
