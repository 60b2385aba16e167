#pragma once
// The containers the tab, Markdown-in-HTML and annotation passes leave in the parse tree.

#include <optional>
#include <string_view>

#include "quarnel/doc/tree.hpp"
#include "quarnel/markdown/node.hpp"
#include "quarnel/tabs/tabs.hpp"

namespace quarnel::doc::containers {

using TabKind = tabs::Kind;

inline std::optional<TabKind> tab_kind(const markdown::Node* n) {
  return n ? tabs::kind(n) : std::nullopt;
}

inline std::optional<Layout> layout(const markdown::Node* n) {
  return n ? mdhtml::layout(n) : std::nullopt;
}

inline constexpr std::string_view kAnnotated = "qnv-annotated";
inline constexpr std::string_view kTabGroup = "qnv-tabs";
inline constexpr std::string_view kTab = "qnv-tab";
inline constexpr std::string_view kSelectedTab = "qnv-tab selected";

}  // namespace quarnel::doc::containers
