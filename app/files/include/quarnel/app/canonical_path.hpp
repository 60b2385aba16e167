#pragma once
// Canonical file paths (the key under which files and folders are compared, registered and
// stored), containment of a file in a folder, and relative paths below a folder. The rules
// make sure a path never escapes a folder through "..", through an empty or "." component,
// or through a symbolic link in a part of the path that does not exist yet. Stateless;
// every call asks the file system afresh, from any thread.

#include <optional>
#include <string>
#include <string_view>

#include "quarnel/app/url.hpp"

namespace quarnel::app::files {

struct CanonicalPath {
  // The canonical path; a directory URL keeps its trailing "/" (the root excepted).
  static std::string of(const Url& url);
  // The real path when it exists; else refuses ".." pieces and links among the missing
  // components. Nothing for a non-file URL.
  static std::optional<std::string> strict(const Url& url);
  // The real path of the nearest existing ancestor followed by the missing components.
  static std::optional<std::string> resolved_ancestor(const Url& url, bool refusing_links);
  // `path` below `folder`, e.g. "b/c" for /a/b/c under /a; nothing when it is not strictly
  // below or when a piece of the rest is empty, "." or "..".
  static std::optional<std::string> relative(std::string_view path, std::string_view folder);
  // Whether `file` lies in `folder` (a folder contains itself).
  static bool contains(const Url& folder, const Url& file);
};

// The file URL asked whether it is inside the folder URL.
inline bool is_inside(const Url& file, const Url& folder) {
  return CanonicalPath::contains(folder, file);
}

// Folders too broad to grant as a whole: the home folder, the root, the folder of all homes
// and the mount points of volumes with their direct children.
struct BroadFolder {
  // The home folder of the process's real user in the account database (not $HOME).
  static std::optional<Url> real_home();
  static bool is_broad(const Url& folder, const std::optional<Url>& home);
  // Links resolved, standardised, trailing "/" removed (the root stays "/").
  static std::string real(const Url& url);
};

}  // namespace quarnel::app::files
