#pragma once
// Building the document tree from a text, through the same parse as the preview, so every
// reader of the tree sees the extensions, anchors and positions the preview shows.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarnel/doc/tree.hpp"
#include "quarnel/markdown/node.hpp"
#include "quarnel/structure/dialect.hpp"
#include "quarnel/structure/outline.hpp"
#include "quarnel/util/format.hpp"

namespace quarnel::docbuild {

// The document tree of a text. Never fails: what the model has no kind for becomes a
// `Group` block or a `Span` inline. `base` is the document's folder, from which chart data
// may be read; without one nothing is read.
doc::Document from_source(std::string_view text, util::format::Format format,
                          const std::optional<std::filesystem::path>& base,
                          const structure::dialect::Dialect& dialect);

// The state of one build over a parse tree whose nesting is capped (every walk below is
// bounded by the cap, not by the text).
class Builder {
 public:
  Builder() = default;
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // Takes the outline's anchor ids, each found again by its heading node's start line and
  // column, and answers links to them.
  void name_headings(std::vector<structure::outline::HeadingInfo> headings);

  std::optional<std::filesystem::path> base;

  std::optional<doc::Block> block(const markdown::Node* node) const;
  // The blocks of every child of `node`, in order.
  doc::Blocks blocks(const markdown::Node* node) const;
  // (`inline` itself is a keyword.)
  doc::Inline inline_(const markdown::Node* node) const;
  // The inlines of every child of `node` but attribute-list markers.
  doc::Inlines inlines(const markdown::Node* node) const;
  // The entries of a description list.
  std::vector<doc::DefinitionItem> definitions(const markdown::Node* list) const;

 private:
  // Each appends what `node` (or each child of it) makes to `out`, built in place.
  void add_block(const markdown::Node* node, doc::Blocks& out) const;
  void add_blocks(const markdown::Node* node, doc::Blocks& out) const;
  void add_inline(const markdown::Node* node, doc::Inlines& out) const;
  void add_inlines(const markdown::Node* node, doc::Inlines& out) const;
  void add_items(const markdown::Node* list, std::vector<doc::Item>& items) const;

  struct HeadingId {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::string id;
  };
  // The id of the heading that starts there; empty for none.
  const std::string& id_at(std::uint64_t line, std::uint64_t column) const;
  bool is_anchor(std::string_view id) const;

  std::vector<HeadingId> ids_;  // by start; of equal starts the later heading last
  // The ids of ids_, viewed in place (so a builder is never copied), once a link asks.
  mutable std::unordered_set<std::string_view> anchors_;
  mutable bool anchors_ready_ = false;
};

}  // namespace quarnel::docbuild
