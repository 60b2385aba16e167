#pragma once
// The containers the tab, Markdown-in-HTML and annotation passes leave in the parse tree.
// The Markdown-in-HTML layouts are read here by name until that module's reader lands.

#include <optional>
#include <string_view>

#include "quarnel/doc/tree.hpp"
#include "quarnel/markdown/node.hpp"
#include "quarnel/tabs/tabs.hpp"

namespace quarnel::doc::containers {

using TabKind = tabs::Kind;

inline std::optional<TabKind> tab_kind(const markdown::Node* n) { return n ? tabs::kind(n) : std::nullopt; }

inline std::optional<Layout> layout(const markdown::Node* n) {
  if (!n || n->kind != markdown::NodeKind::NamedContainer) return std::nullopt;
  if (n->literal == "qnv-md") return Layout::Plain;
  if (n->literal == "qnv-md grid") return Layout::Grid;
  if (n->literal == "qnv-md grid cards") return Layout::Cards;
  return std::nullopt;
}

// The container name of a layout.
inline std::string_view directive(Layout layout) {
  switch (layout) {
    case Layout::Grid:
      return "qnv-md grid";
    case Layout::Cards:
      return "qnv-md grid cards";
    case Layout::Plain:
      break;
  }
  return "qnv-md";
}

inline constexpr std::string_view kAnnotated = "qnv-annotated";
inline constexpr std::string_view kTabGroup = "qnv-tabs";
inline constexpr std::string_view kTab = "qnv-tab";
inline constexpr std::string_view kSelectedTab = "qnv-tab selected";

// "<qnv-annotation data-n=\"N\"></qnv-annotation>"
inline constexpr std::string_view kAnnotationOpen = "<qnv-annotation data-n=\"";
inline constexpr std::string_view kAnnotationClose = "\"></qnv-annotation>";

}  // namespace quarnel::doc::containers
