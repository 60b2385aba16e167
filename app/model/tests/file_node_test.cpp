/*
 * Checks how a flat list of items, where a child names its parent by position, becomes nested
 * nodes, and what equality between such nodes covers. Inputs are made with row, passed to
 * FileNode::build, and the nesting is then printed by shape so that a table can compare plain
 * strings. The deep chain is walked with a loop instead, and the equality test edits or rebuilds
 * whole node lists.
 */
#include <gtest/gtest.h>

#include <string>

#include "quarnel/app/file_node.hpp"

using namespace quarnel::app;

namespace {

TreeItem row(std::string id, TreeItemKind kind, std::optional<std::uint32_t> parent = std::nullopt) {
    TreeItem i;
    i.id = std::move(id);
    i.kind = kind;
    i.parent = parent;
    i.title = i.id;
    return i;
}
constexpr auto sec = TreeItemKind::section;
constexpr auto page = TreeItemKind::page;
constexpr auto link = TreeItemKind::link;

// A compact picture of the nodes: ids, sections' children in braces, "{}" for an empty one.
std::string shape(const std::vector<FileNode>& nodes) {
    // Recurses once per level, which suits the small tables; the chain of 20,000 sections must not
    // be printed this way.
    std::string out;
    for (const auto& n : nodes) {
        if (!out.empty()) out += ", ";
        out += n.id();
        // An unset children prints nothing and an empty list prints "{}", so "s{}, p" tells a
        // section without entries from a page.
        if (n.children) out += "{" + shape(*n.children) + "}";
    }
    return out;
}

struct BuildCase {
    const char* name;
    std::vector<TreeItem> items;
    const char* expected;
};

TEST(FileNode, BuildsNestingFromParentPositions) {
    // An item appears only if its chain of parents leads through sections to an item without a
    // parent; otherwise it is dropped along with what lies below it. In "nested", b1 names
    // position 2, which is B, and B names position 0, giving A{a1, B{b1}}. In "child before its
    // section" the parent comes later in the list, so build can't count on parents being seen
    // first.
    const BuildCase cases[] = {
        {"empty", {}, ""},
        {"flat", {row("s", sec), row("p", page), row("l", link)}, "s{}, p, l"},
        {"nested",
         {row("A", sec), row("a1", page, 0), row("B", sec, 0), row("b1", page, 2), row("top", page)},
         "A{a1, B{b1}}, top"},
        {"page as parent", {row("p", page), row("q", page, 0), row("r", page)}, "p, r"},
        {"link as parent", {row("l", link), row("q", page, 0)}, "l"},
        {"parent past the end", {row("A", sec), row("q", page, 2), row("z", page, 99)}, "A{}"},
        {"mutual parents", {row("A", sec, 1), row("B", sec, 0), row("c", page, 1), row("top", page)}, "top"},
        {"self parent", {row("A", sec, 0), row("c", page, 0), row("top", page)}, "top"},
        {"below an unreachable section", {row("A", sec, 5), row("B", sec, 0), row("c", page, 1)}, ""},
        {"child before its section", {row("c", page, 1), row("A", sec)}, "A{c}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shape(FileNode::build(c.items)), c.expected) << c.name;
    }
}

TEST(FileNode, DeepChainBuildsWithoutRecursion) {
    std::vector<TreeItem> items;
    items.push_back(row("s0", sec));
    // Each section names the one just before it, so the list nests as deep as it is long. A
    // builder that called itself per level could run out of stack here.
    for (std::uint32_t i = 1; i < 20000; ++i) items.push_back(row("s" + std::to_string(i), sec, i - 1));
    auto nodes = FileNode::build(items);
    ASSERT_EQ(nodes.size(), 1u);
    std::size_t depth = 0;
    // Counts steps between nodes, not nodes, so 20,000 nested sections give 19,999.
    for (const FileNode* n = &nodes[0]; n->children && !n->children->empty(); n = &n->children->front()) ++depth;
    EXPECT_EQ(depth, 19999u);
}

TEST(FileNode, EqualityIsShallow) {
    auto before = FileNode::build({row("A", sec), row("a1", page, 0), row("B", sec), row("b1", page, 2)});
    auto retitled = FileNode::build({row("A", sec), row("a1", page, 0), row("B", sec), row("b1", page, 2)});
    // Title, missing and a child's warning all change, yet the lists must still compare equal.
    retitled[0].item.title = "Other";
    retitled[0].item.missing = true;
    (*retitled[0].children)[0].item.warning = "w";
    EXPECT_EQ(before, retitled);

    // Here a1 names position 2 instead of 0. A loses a child and B gains one, so both sections
    // must differ from before.
    auto moved = FileNode::build({row("A", sec), row("a1", page, 2), row("B", sec), row("b1", page, 2)});
    EXPECT_NE(before[0], moved[0]);
    EXPECT_NE(before[1], moved[1]);

    FileNode leaf{row("x", sec), std::nullopt};
    FileNode empty{row("x", sec), std::vector<FileNode>{}};
    EXPECT_NE(leaf, empty);
}

}  // namespace
