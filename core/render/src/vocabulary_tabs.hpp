#pragma once
// The tab containers the content-tab pass leaves in the tree.

#include <optional>

#include "quarnel/markdown/node.hpp"
#include "quarnel/tabs/tabs.hpp"

namespace quarnel::render::vocab {

using TabKind = tabs::Kind;

inline std::optional<TabKind> tab_kind(const markdown::Node* n) { return tabs::kind(n); }

}  // namespace quarnel::render::vocab
