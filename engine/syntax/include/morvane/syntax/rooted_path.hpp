#pragma once
// A file the engine reads: a root (the project or one package) and a virtual path
// inside it.

#include <optional>
#include <string>

#include "morvane/syntax/file_id.hpp"
#include "morvane/syntax/package.hpp"
#include "morvane/syntax/path.hpp"

namespace morvane::syntax {

class RootedPath {
 public:
  // `package` empty: the project root.
  RootedPath(std::optional<PackageRef> package, VirtualPath vpath)
      : package_(std::move(package)), vpath_(std::move(vpath)) {}

  const std::optional<PackageRef>& package() const { return package_; }
  const VirtualPath& vpath() const { return vpath_; }
  std::expected<FileId, std::string> intern() const { return FileId::intern(*this); }
  // The virtual path quoted, after the package reference for package files.
  std::string debug() const;

  friend bool operator==(const RootedPath&, const RootedPath&) = default;

 private:
  std::optional<PackageRef> package_;
  VirtualPath vpath_;
};

}  // namespace morvane::syntax
