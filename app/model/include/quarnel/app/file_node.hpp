#pragma once
// The nested shape of a folder's sidebar tree. The core hands the tree over flat, each row
// naming its enclosing section by position; the files sidebar needs nodes with children.

#include <optional>
#include <string>
#include <vector>

#include "quarnel/app/core_workspace.hpp"

namespace quarnel::app {

struct FileNode {
    TreeItem item;
    // Sections only (possibly empty); pages and links are leaves.
    std::optional<std::vector<FileNode>> children;

    const std::string& id() const { return item.id; }

    // The top-level nodes, in the core's order. A row whose parent is not a section reached
    // from the top (a page, a link, a position past the end, a cycle) is left out with
    // everything below it.
    static std::vector<FileNode> build(const std::vector<TreeItem>& items);

    // Shallow on purpose: a row keeps its identity while its title or flags change, so the
    // list keeps its expansion and selection; only the ids of the direct children count.
    friend bool operator==(const FileNode& a, const FileNode& b);
};

}  // namespace quarnel::app
