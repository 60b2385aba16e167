#pragma once
// The little of a URL the file layer needs: file URLs by path (a directory URL's path ends
// in "/"), and anything else as an opaque non-file URL. Paths are decoded byte strings.

#include <string>
#include <string_view>

namespace quarnel::app::files {

class Url {
 public:
  static Url file(std::string path) { return Url(true, std::move(path)); }
  // A directory URL: the path gains one trailing "/" unless it has one.
  static Url directory(std::string path);
  // Not a file URL (a web address, a custom scheme); its text is kept but never used as a path.
  static Url other(std::string text) { return Url(false, std::move(text)); }

  bool is_file() const { return is_file_; }
  bool is_directory() const { return is_file_ && path_.size() > 0 && path_.back() == '/'; }
  const std::string& path() const { return path_; }

  // "." removed and ".." folded by the text alone, repeated "/" collapsed; a trailing "/"
  // stays. Nothing on disk is consulted. ".." above the root stays at the root.
  Url standardized() const;
  // Symbolic links of the components that exist resolved, the rest kept; then standardised.
  Url resolving_symlinks() const;
  // "b" for /a/b and /a/b/; "/" for the root.
  std::string last_component() const;
  // /a/b gives /a/, /a gives /, the root stays the root.
  Url deleting_last_component() const;

  friend bool operator==(const Url&, const Url&) = default;

 private:
  Url(bool is_file, std::string path) : is_file_(is_file), path_(std::move(path)) {}
  bool is_file_ = false;
  std::string path_;
};

}  // namespace quarnel::app::files
