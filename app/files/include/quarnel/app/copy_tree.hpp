#pragma once
// A local copy of a remote repository keeps the repository's files in the folder "tree"
// under its root; beside it lie the copy's own records.

#include "quarnel/app/url.hpp"

namespace quarnel::app::files {

inline Url copy_tree(const Url& root) {
  return Url::directory(Url::directory(root.path()).path() + "tree");
}

}  // namespace quarnel::app::files
