#pragma once
// Paths of the workspace compare component by component, each component's bytes in order
// (a list of components that is a prefix of another sorts first): "a/b" sorts before
// "a-b", and "a//b", "a/./b" and "a/b/" are the same path as "a/b". The order itself is
// the core's (paths::compare); these are the workspace's names for it.

#include <filesystem>
#include <map>

#include "quarnel/util/paths.hpp"

namespace quarnel::folder {

inline int compare_paths(const std::filesystem::path& a, const std::filesystem::path& b) {
  return util::paths::compare(a, b);
}

inline bool path_eq(const std::filesystem::path& a, const std::filesystem::path& b) {
  return util::paths::same(a, b);
}

// Whether the components of `prefix` begin those of `path` (a path starts with itself).
inline bool path_starts_with(const std::filesystem::path& path,
                             const std::filesystem::path& prefix) {
  return util::paths::starts_with(path, prefix);
}

using PathLess = util::paths::Less;

// Every map of the workspace keyed by path.
template <class Value>
using PathMap = std::map<std::filesystem::path, Value, PathLess>;

}  // namespace quarnel::folder
