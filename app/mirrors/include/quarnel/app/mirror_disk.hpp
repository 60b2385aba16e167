#pragma once
// Placing a remote file into a copy's tree. Every step goes through file descriptors opened
// from the tree folder down, one component at a time and never through a symbolic link, so
// a path from a forge cannot place a file outside the tree, whatever the tree holds and
// however it changes meanwhile; the file itself is written beside its target and moved over
// it, and only over a plain file.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/app/url.hpp"

namespace quarnel::app::mirrors {

struct DiskFailure {
  bool unsafe = false;  // outside the tree or onto something that is not a plain file
  int error = 0;        // the system's error number otherwise
  friend bool operator==(const DiskFailure&, const DiskFailure&) = default;
};

struct MirrorDisk {
  using Result = std::expected<void, DiskFailure>;

  // The root with each component appended; no checks (components come from the path rule).
  static files::Url url(const files::Url& root, const std::vector<std::string>& components);
  // The same for a "/"-separated path, empty pieces dropped.
  static files::Url url(const files::Url& root, std::string_view path);

  // Creates the folders of `components` (all but the last) below `tree` and checks that the
  // last names nothing or a plain file.
  static Result prepare(const files::Url& tree, const std::vector<std::string>& components);
  // prepare(), then the bytes written to a new file beside the target and moved over it.
  static Result write(const files::Url& tree, const std::vector<std::string>& components,
                      std::string_view bytes);
  // A file staged at the components below `staging` moved to the same place below `tree`,
  // over a plain file only.
  static Result move(const files::Url& staging, const files::Url& tree,
                     const std::vector<std::string>& components);
  // The file at the components below `tree` deleted, when it is a plain file.
  static Result remove(const files::Url& tree, const std::vector<std::string>& components);
};

}  // namespace quarnel::app::mirrors
