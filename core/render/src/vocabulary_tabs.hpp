#pragma once
// The tab containers the content-tab pass leaves in the tree.

#include <optional>

#include "quarnel/markdown/node.hpp"

namespace quarnel::render::vocab {

enum class TabKind { Tab, SelectedTab, TabGroup };

inline std::optional<TabKind> tab_kind(const markdown::Node* n) {
  if (!n || n->kind != markdown::NodeKind::NamedContainer) return std::nullopt;
  if (n->literal == "qnv-tabs") return TabKind::TabGroup;
  if (n->literal == "qnv-tab") return TabKind::Tab;
  if (n->literal == "qnv-tab selected") return TabKind::SelectedTab;
  return std::nullopt;
}

}  // namespace quarnel::render::vocab
