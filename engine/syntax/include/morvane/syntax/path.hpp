#pragma once
// Paths inside a project or package root, written with forward slashes and kept
// normalised so that no operation can climb above the root.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::syntax {

enum class PathError {
  Escapes,    // a ".." would leave the root
  Backslash,  // a component contains a backslash
  Nul,        // a component contains a NUL byte, which would cut it short on the system
  Extension,  // the new extension would make the file name no valid component
};

struct RealizeError {
  std::string text;  // the offending component
  // "path contains invalid component `\"...\"`"
  std::string message() const;
};

// Always "/" or "/" followed by segments joined by single slashes; no segment is
// empty, ".", ".." or holds a slash or backslash.
class VirtualPath {
 public:
  VirtualPath() : text_("/") {}  // the root

  // `text` resolved against this path: relative pieces from here, a leading slash
  // from the root.
  std::expected<VirtualPath, PathError> join(std::string_view text) const;
  std::optional<VirtualPath> parent() const;
  // The root and paths without a file stem come back unchanged.
  std::expected<VirtualPath, PathError> with_extension(std::string_view extension) const;
  std::optional<std::string_view> extension() const;
  std::optional<std::string_view> file_stem() const;
  // The relative path that leads from the directory `base` to this path.
  std::string relative_from(const VirtualPath& base) const;
  std::expected<std::filesystem::path, RealizeError> realize(
      const std::filesystem::path& root) const;

  std::string_view get_with_slash() const { return text_; }
  std::string_view get_without_slash() const { return std::string_view(text_).substr(1); }
  std::vector<std::string_view> segments() const;

  friend bool operator==(const VirtualPath&, const VirtualPath&) = default;

 private:
  explicit VirtualPath(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// The pieces of a text split at every "/", empty pieces included.
std::vector<std::string_view> components(std::string_view text);

}  // namespace morvane::syntax
