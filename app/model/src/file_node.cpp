#include "quarnel/app/file_node.hpp"

#include <cstddef>

namespace quarnel::app {

std::vector<FileNode> FileNode::build(const std::vector<TreeItem>& items) {
    const std::size_t n = items.size();
    // Rows grouped by parent in list order: one pass instead of a scan per section, and no
    // recursion, so a deep or cyclic tree costs no stack.
    std::vector<std::vector<std::size_t>> below(n);
    std::vector<std::size_t> top;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& parent = items[i].parent;
        if (!parent) {
            top.push_back(i);
        } else if (*parent < n) {
            below[*parent].push_back(i);
        }
    }
    // Breadth first from the top: each row has one parent, so each is reached at most once,
    // and rows on a parent cycle are never reached at all.
    std::vector<std::size_t> order(top);
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t i = order[k];
        if (items[i].kind != TreeItemKind::section) continue;
        order.insert(order.end(), below[i].begin(), below[i].end());
    }
    // Children come later in that order than their parent, so building back to front finds
    // every child's node ready to move in.
    std::vector<std::optional<FileNode>> built(n);
    for (std::size_t k = order.size(); k-- > 0;) {
        const std::size_t i = order[k];
        FileNode node{items[i], std::nullopt};
        if (items[i].kind == TreeItemKind::section) {
            std::vector<FileNode> children;
            children.reserve(below[i].size());
            for (std::size_t c : below[i]) children.push_back(std::move(*built[c]));
            node.children = std::move(children);
        }
        built[i] = std::move(node);
    }
    std::vector<FileNode> roots;
    roots.reserve(top.size());
    for (std::size_t i : top) roots.push_back(std::move(*built[i]));
    return roots;
}

bool operator==(const FileNode& a, const FileNode& b) {
    if (a.id() != b.id()) return false;
    if (a.children.has_value() != b.children.has_value()) return false;
    if (!a.children) return true;
    const auto& ca = *a.children;
    const auto& cb = *b.children;
    if (ca.size() != cb.size()) return false;
    for (std::size_t i = 0; i < ca.size(); ++i) {
        if (ca[i].id() != cb[i].id()) return false;
    }
    return true;
}

}  // namespace quarnel::app
