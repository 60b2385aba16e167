#pragma once
// Paths of the workspace compare component by component, each component's bytes in order
// (a list of components that is a prefix of another sorts first). So "a/b" sorts before
// "a-b", and "a//b", "a/./b" and "a/b/" are all the same path as "a/b".

#include <filesystem>
#include <map>
#include <string_view>

namespace quarnel::workspace {

// Below zero, zero or above zero as `a` sorts before, with or after `b`.
int compare_paths(std::string_view a, std::string_view b);

inline int compare_paths(const std::filesystem::path& a, const std::filesystem::path& b) {
  return compare_paths(std::string_view(a.native()), std::string_view(b.native()));
}

inline bool path_eq(const std::filesystem::path& a, const std::filesystem::path& b) {
  return compare_paths(a, b) == 0;
}

// Whether the components of `prefix` begin the components of `path` (a path starts with
// itself).
bool path_starts_with(std::string_view path, std::string_view prefix);

inline bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& prefix) {
  return path_starts_with(std::string_view(path.native()), std::string_view(prefix.native()));
}

struct PathLess {
  bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const {
    return compare_paths(a, b) < 0;
  }
};

// Every map of the workspace keyed by path.
template <class Value>
using PathMap = std::map<std::filesystem::path, Value, PathLess>;

}  // namespace quarnel::workspace
