/*
 * Collects the distinct diagrams of a document: it parses the text, walks the tree in document
 * order and prepares the code blocks, keeping one entry per key in order of first appearance. The
 * keys come from diagram_key, so inline_diagrams can find drawings stored under them.
 */
#include <unordered_set>

#include "quarnel/export/diagram_cache.hpp"
#include "quarnel/export/diagram_inline.hpp"
#include "quarnel/extras/diagram.hpp"
#include "quarnel/markdown/node.hpp"
#include "quarnel/render/parse.hpp"

namespace quarnel::exports::diagrams {

std::vector<DiagramSource> diagram_sources_with(std::string_view text, util::format::Format format,
                                                const std::optional<std::filesystem::path>& folder,
                                                const structure::dialect::Dialect& dialect) {
  markdown::Arena arena;
  const markdown::Node* root = render::parse::parse_as(arena, text, format, dialect);
  std::vector<DiagramSource> out;
  std::unordered_set<std::string> seen;
  // Pre-order without recursion: the tree's depth is the document's to choose.
  for (const markdown::Node* n = root; n != nullptr;) {
    if (n->kind == markdown::NodeKind::CodeBlock) {
      if (auto prepared = quarnel::extras::prepare(n->code.info, n->literal.view(), folder)) {
        std::string key = html::diagram_key(prepared->source);
        // The set takes a copy, since the key itself is moved into the result.
        if (seen.insert(key).second)
          out.push_back({prepared->chart ? "vega-lite" : "mermaid", std::move(key),
                         std::move(prepared->source)});
      }
    }
    if (n->first != nullptr) {
      n = n->first;
      continue;
    }
    while (n != nullptr && n != root && n->next == nullptr) n = n->parent;
    // Climbing stops at the root, so nodes beside it are not visited.
    n = (n == nullptr || n == root) ? nullptr : n->next;
  }
  return out;
}

}  // namespace quarnel::exports::diagrams
