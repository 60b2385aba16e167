#pragma once
// The containers the Markdown-in-HTML pass leaves in the tree.

#include <optional>

#include "quarnel/markdown/node.hpp"

#if __has_include("quarnel/mdhtml/mdhtml.hpp")
#include "quarnel/mdhtml/mdhtml.hpp"

namespace quarnel::render::vocab {

using Layout = mdhtml::Layout;

inline std::optional<Layout> layout(const markdown::Node* n) { return mdhtml::layout(n); }

}  // namespace quarnel::render::vocab

#else

namespace quarnel::render::vocab {

// Without the module no container is ever made; lowered trees may still carry one.
enum class Layout { Plain, Grid, Cards };

inline std::optional<Layout> layout(const markdown::Node* n) {
  if (!n || n->kind != markdown::NodeKind::NamedContainer) return std::nullopt;
  if (n->literal == "qnv-md") return Layout::Plain;
  if (n->literal == "qnv-md grid") return Layout::Grid;
  if (n->literal == "qnv-md grid cards") return Layout::Cards;
  return std::nullopt;
}

}  // namespace quarnel::render::vocab

#endif
