#pragma once
// Where the local mirrors of remote repositories keep their files: a file inside a
// mirror's tree counts as granted. The mirrors themselves live elsewhere; until they
// exist, no URL is inside one.

#include <optional>

#include "quarnel/app/url.hpp"

namespace quarnel::app::files {

class RemoteMirrorTrees {
 public:
  virtual ~RemoteMirrorTrees() = default;
  // The tree folder of the mirror holding `url`, as a directory URL; callable from any thread.
  virtual std::optional<Url> tree_containing(const Url& url) const = 0;
  // Knows no mirror.
  static const RemoteMirrorTrees& none();
};

}  // namespace quarnel::app::files
