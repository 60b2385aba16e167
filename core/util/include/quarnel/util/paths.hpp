#pragma once
// Path operations: the slash form the core stores and shows, lexical normalisation, and
// the one canonicalisation every module resolves real paths with.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::util::paths {

// Components as the platform's path parser gives them: repeated separators collapse,
// "." stays only at the start of a relative path, a trailing separator adds nothing.
// The root, if any, is the first component and reads "/".
std::vector<std::string_view> components(std::string_view path);

// The components joined with "/", invalid UTF-8 replaced by U+FFFD ("./a//b/" gives "./a/b").
std::string slash_path(const std::filesystem::path& path);

// The order of paths everywhere the core keys or sorts by path: component by component as
// `components` splits them, each component's bytes in order, a list that is a prefix of
// another first. So "a/b" sorts before "a-b", and "a//b", "a/./b" and "a/b/" are one path.
// Below zero, zero or above zero as `a` sorts before, with or after `b`. Allocates nothing.
int compare(std::string_view a, std::string_view b);

inline int compare(const std::filesystem::path& a, const std::filesystem::path& b) {
  return compare(std::string_view(a.native()), std::string_view(b.native()));
}
// Texts convert to both a view and a path; these pick the view.
inline int compare(const std::string& a, const std::string& b) {
  return compare(std::string_view(a), std::string_view(b));
}
inline int compare(const char* a, const char* b) {
  return compare(std::string_view(a), std::string_view(b));
}

inline bool same(const std::filesystem::path& a, const std::filesystem::path& b) {
  return compare(a, b) == 0;
}

// Whether the components of `prefix` begin those of `path` (a path starts with itself).
bool starts_with(std::string_view path, std::string_view prefix);

inline bool starts_with(const std::filesystem::path& path, const std::filesystem::path& prefix) {
  return starts_with(std::string_view(path.native()), std::string_view(prefix.native()));
}
inline bool starts_with(const std::string& path, const std::string& prefix) {
  return starts_with(std::string_view(path), std::string_view(prefix));
}
inline bool starts_with(const char* path, const char* prefix) {
  return starts_with(std::string_view(path), std::string_view(prefix));
}

// The comparator of every map and set keyed by path.
struct Less {
  bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const {
    return compare(a, b) < 0;
  }
};

// Lexical normalisation: "." dropped, ".." removes the last name ("a/./b/../c" gives "a/c").
std::filesystem::path normalize_path(const std::filesystem::path& path);

// The absolute path with every symbolic link, "." and ".." resolved; none when the path
// does not exist, cannot be resolved or holds a NUL byte. realpath(3), not
// std::filesystem::canonical: the same answer in a fraction of the system calls, and this runs on
// every render.
std::optional<std::filesystem::path> canonical(const std::filesystem::path& path);

// The canonical path; for a file that does not exist (yet), its canonical folder joined
// with its name; the path as given when neither resolves.
std::filesystem::path canonical_or_parent(const std::filesystem::path& path);

}  // namespace quarnel::util::paths
