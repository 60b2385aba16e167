#pragma once
// The entry names of a zip archive exactly as its central directory stores them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::util::unzip {

// The names of the archive open on `fd`, in directory order, read with pread so that the
// descriptor's offset stays where it was. libzip turns a NUL inside a name into a space, so
// only these bytes tell "a\0.md" from "a .md". Nothing when the directory cannot be found or
// read, or holds more than `most` entries.
std::optional<std::vector<std::string>> central_directory_names(int fd, std::uint64_t most);

}  // namespace quarnel::util::unzip
