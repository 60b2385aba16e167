#pragma once
// Collecting the text nodes a text pass may rewrite.

#include <string_view>
#include <vector>

#include "quarnel/markdown/node.hpp"

namespace quarnel::extras::detail {
// The node itself (not its ancestors) is an image or a link made from a bare address.
bool is_image_or_autolink(const markdown::Node* node);
}  // namespace quarnel::extras::detail

namespace quarnel::extras {

// Text nodes under `root` holding `needle`, in pre-order, outside images and autolinks. The
// walk skips such subtrees instead of asking each text node about its ancestors, which would
// cost the nesting depth per node; it steps once a node, as the passes run over every node.
inline std::vector<markdown::Node*> text_nodes_with(markdown::Node* root, std::string_view needle) {
  using markdown::NodeKind;
  std::vector<markdown::Node*> found;
  markdown::Node* node = root;
  while (node) {
    const NodeKind kind = node->kind;
    bool enter = true;
    if (kind == NodeKind::Text) {
      if (std::string_view(node->literal).find(needle) != std::string_view::npos)
        found.push_back(node);
    } else if (kind == NodeKind::Image || kind == NodeKind::Link) {
      enter = !extras::detail::is_image_or_autolink(node);
    }
    if (enter && node->first) {
      node = node->first;
      continue;
    }
    while (node != root && !node->next) node = node->parent;
    node = node == root ? nullptr : node->next;
  }
  return found;
}

}  // namespace quarnel::extras
