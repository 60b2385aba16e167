#pragma once
// The static form of tab groups for the standalone HTML page: radio inputs, labels and
// panels that work without scripts; the program's other block elements become divs.

#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "quarnel/html/layout.hpp"

namespace quarnel::tabs {

// The pieces the finishing pass cuts the page into, read as they are.
using Element = html::LayoutElement;
using Token = html::LayoutToken;

// Kept for one page: ids stay unique within it and groups are numbered from 1.
struct ExportContext {
  std::set<std::string, std::less<>> ids;  // seeded with the ids the page already uses
  std::size_t groups = 0;
};

namespace export_group {

// One tab of a group being written.
struct Panel {
  std::string attributes;
  std::string label;    // HTML
  std::string content;  // HTML
  bool selected = false;
};

}  // namespace export_group

// Writes tokens from `pos` on until a closing token, which it consumes, or the end.
// (`export` itself is a keyword.)
void export_tokens(std::span<const Token> tokens, std::size_t& pos, std::string& out,
                   ExportContext& context);

// Writes a whole page's tokens; a closing token that nothing opened is dropped.
void export_page(std::span<const Token> tokens, std::string& out, ExportContext& context);

}  // namespace quarnel::tabs
