#pragma once
// Lexical path operations: the slash form the core stores and shows, and normalisation.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::paths {

// Components as the platform's path parser gives them: repeated separators collapse,
// "." stays only at the start of a relative path, a trailing separator adds nothing.
// The root, if any, is the first component and reads "/".
std::vector<std::string_view> components(std::string_view path);

// The components joined with "/", invalid UTF-8 replaced by U+FFFD ("./a//b/" gives "./a/b").
std::string slash_path(const std::filesystem::path& path);

// Lexical normalisation: "." dropped, ".." removes the last name ("a/./b/../c" gives "a/c").
std::filesystem::path normalize_path(const std::filesystem::path& path);

}  // namespace quarnel::paths
