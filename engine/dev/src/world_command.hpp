#pragma once
// `morvane-dev world ROOT [--font-path DIR]... --read PATH | --fonts`: what the developer
// world answers for a path written in a document (the byte count, or the file error's
// text), or which faces its font book holds.

#include <filesystem>
#include <ostream>
#include <string_view>
#include <vector>

namespace morvane::dev {

// 0 when the file was read, 1 when the world refused it.
int print_world_read(std::ostream& out, std::string_view root, std::string_view path);

// One line per face of the book the font folders make: its index, family and variant.
int print_world_fonts(std::ostream& out, std::string_view root,
                      const std::vector<std::filesystem::path>& font_dirs);

// Parses the command's arguments (from argv[2]) and runs it; 2 for a usage error.
int world_command(std::ostream& out, int argc, char** argv);

}  // namespace morvane::dev
