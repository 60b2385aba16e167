#pragma once
// Document-tree blocks back into parse-tree nodes, so that text converted from another
// format takes the Markdown road (writer, outline, tree builder) from there. The walk follows
// the tree's own depth: trees built from text are capped by the parse, and a converter that
// makes blocks caps its nesting before it hands them here.

#include <cstdint>
#include <span>

#include "quarnel/doc/tree.hpp"
#include "quarnel/markdown/node.hpp"

namespace quarnel::doc::lower {

// A fresh node of `value`'s kind and data at `pos`, without children or text.
markdown::Node* node(markdown::Arena& arena, const markdown::Node& value, const Pos& pos);

// The node of one block with its children and, for a non-empty attribute list, its marker.
markdown::Node* lower_block(markdown::Arena& arena, const Block& block);

markdown::Node* lower_list(markdown::Arena& arena, bool ordered, std::uint64_t start, bool tight,
                           std::span<const Item> items, const Pos& pos);

// A node of `value`'s kind and data whose children are the lowered inlines.
markdown::Node* with_inlines(markdown::Arena& arena, const markdown::Node& value, const Pos& pos,
                             std::span<const Inline> inlines);

// Gives `node` a non-empty attribute list.
void with_attrs(markdown::Arena& arena, markdown::Node* node, const structure::attrs::Attrs& attrs);

}  // namespace quarnel::doc::lower
