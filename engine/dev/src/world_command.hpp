#pragma once
// `morvane-dev world ROOT --read PATH`: what the developer world answers for a path
// written in a document: the byte count, or the file error's text.

#include <ostream>
#include <string_view>

namespace morvane::dev {

// 0 when the file was read, 1 when the world refused it.
int print_world_read(std::ostream& out, std::string_view root, std::string_view path);

}  // namespace morvane::dev
