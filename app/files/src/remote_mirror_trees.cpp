/*
 * Supplies one shared RemoteMirrorTrees, built on first use, that finds no containing tree for any
 * URL.
 */
#include "quarnel/app/remote_mirror_trees.hpp"

namespace quarnel::app::files {
namespace {

class NoMirrors final : public RemoteMirrorTrees {
 public:
  std::optional<Url> tree_containing(const Url&) const override { return std::nullopt; }
};

}  // namespace

const RemoteMirrorTrees& RemoteMirrorTrees::none() {
  static const NoMirrors mirrors;
  return mirrors;
}

}  // namespace quarnel::app::files
