#pragma once
// The containers the Markdown-in-HTML pass leaves in the tree.

#include <optional>

#include "quarnel/markdown/node.hpp"

#include "quarnel/mdhtml/mdhtml.hpp"

namespace quarnel::render::vocab {

using Layout = mdhtml::Layout;

inline std::optional<Layout> layout(const markdown::Node* n) { return mdhtml::layout(n); }

}  // namespace quarnel::render::vocab
