#pragma once
// The last component and parent of a path as the Git queries read them: a trailing "/"
// or "." adds nothing; a path ending in ".." or a bare root has no last component.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace quarnel::history::detail {

struct NameAndParent {
  std::filesystem::path name;
  std::filesystem::path parent;  // "." when the path has no parent
};

inline std::optional<NameAndParent> split_last(const std::filesystem::path& path) {
  std::filesystem::path parent;
  std::filesystem::path last;
  for (const auto& part : path) {
    if (part.empty() || part == ".") continue;
    if (!last.empty()) parent /= last;
    last = part;
  }
  if (last.empty() || last == ".." || last == path.root_path() || last == "/") return std::nullopt;
  if (parent.empty()) parent = ".";
  return NameAndParent{last, parent};
}

// `path` relative to `root` when it lies under it (component-wise); nothing otherwise.
inline std::optional<std::filesystem::path> relative_under(const std::filesystem::path& path,
                                                           const std::filesystem::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r) {
    if (r->empty()) continue;  // a trailing "/" of the root
    if (p == path.end() || *p != *r) return std::nullopt;
    ++p;
  }
  std::filesystem::path rel;
  for (; p != path.end(); ++p)
    if (!p->empty()) rel /= *p;
  return rel;
}

// The relative path as index text: lossy UTF-8, backslashes turned into "/".
std::string index_key(const std::filesystem::path& relative);

}  // namespace quarnel::history::detail
