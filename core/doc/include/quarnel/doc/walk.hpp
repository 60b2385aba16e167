#pragma once
// The children of a tree node, one level down and in document order: the shape the walks
// over a whole tree share. Callers recurse themselves, so each decides what it passes over
// (what a page does not print, say) and how deep it goes; the tree's depth is the parse's.

#include <type_traits>
#include <variant>

#include "quarnel/doc/tree.hpp"

namespace quarnel::doc {

// The inlines an inline holds: those of emphasis, strong, strikethrough, spans, links and
// images (an image's description); none for any other kind.
inline const Inlines* children(const Inline& in) {
  return std::visit(
      [](const auto& held) -> const Inlines* {
        const auto& k = payload(held);
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, inl::Emphasis> || std::is_same_v<K, inl::Strong> ||
                      std::is_same_v<K, inl::Strikethrough> || std::is_same_v<K, inl::Span> ||
                      std::is_same_v<K, inl::Link> || std::is_same_v<K, inl::Image>)
          return &k.children;
        else
          return nullptr;
      },
      in.kind);
}

// Calls `on_inlines(const Inlines&)` for each run of inlines `b` holds itself (a paragraph's
// or heading's, a term, a table cell, a tab's label) and `on_block(const Block&)` for each
// block it holds (of quotes, admonitions, footnotes, groups, containers as written, list
// items, definitions, tabs, and an annotated block's code, then its notes), in document
// order. Code, rules and raw HTML hold neither.
template <class OnInlines, class OnBlock>
void for_each_child(const Block& b, OnInlines&& on_inlines, OnBlock&& on_block) {
  const auto blocks = [&](const Blocks& list) {
    for (const Block& child : list) on_block(child);
  };
  std::visit(
      [&](const auto& held) {
        const auto& k = payload(held);
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, block::Paragraph> || std::is_same_v<K, block::Heading>) {
          on_inlines(k.inlines);
        } else if constexpr (std::is_same_v<K, block::Quote> ||
                             std::is_same_v<K, block::Admonition> ||
                             std::is_same_v<K, block::Container> ||
                             std::is_same_v<K, block::Group> ||
                             std::is_same_v<K, block::Footnote>) {
          blocks(k.blocks);
        } else if constexpr (std::is_same_v<K, block::List>) {
          for (const Item& item : k.items) blocks(item.blocks);
        } else if constexpr (std::is_same_v<K, block::Definitions>) {
          for (const DefinitionItem& item : k.items) {
            on_inlines(item.term);
            for (const Definition& d : item.definitions) blocks(d.blocks);
          }
        } else if constexpr (std::is_same_v<K, block::Table>) {
          for (const Row& row : k.rows)
            for (const Cell& cell : row.cells) on_inlines(cell.inlines);
        } else if constexpr (std::is_same_v<K, block::Tabs>) {
          for (const Tab& tab : k.tabs) {
            on_inlines(tab.label);
            blocks(tab.blocks);
          }
        } else if constexpr (std::is_same_v<K, block::Annotated>) {
          on_block(*k.notes.code);
          for (const Item& item : k.notes.items) blocks(item.blocks);
        }
      },
      b.kind);
}

}  // namespace quarnel::doc
