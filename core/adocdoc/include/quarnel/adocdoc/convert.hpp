#pragma once
// AsciiDoc into the document tree: sections become headings, admonitions alerts, listings
// and literal blocks code blocks, passthroughs raw HTML; comments vanish. The parse road
// lowers the blocks made here into parse-tree nodes, so every reader of a Markdown tree
// reads an AsciiDoc one the same way. None of these fails.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/asciidoc/document.hpp"
#include "quarnel/doc/tree.hpp"
#include "quarnel/structure/outline.hpp"

namespace quarnel::markdown {
class Arena;
struct Node;
}  // namespace quarnel::markdown

namespace quarnel::adocdoc {

struct Note {
  std::uint32_t number = 0;
  doc::Inlines inlines;
  doc::Pos pos;
};

// The conversion context of one document.
struct Cx {
  structure::outline::Anchors anchors;
  std::map<std::string, std::string, std::less<>> section_ids;  // explicit id -> anchor id
  // A section's plain title -> the anchor of the first section so titled.
  std::map<std::string, std::string, std::less<>> section_titles;
  std::map<std::string, Note, std::less<>> notes;  // by label
  std::map<std::string, std::uint32_t, std::less<>> note_uses;
  std::uint32_t note_count = 0;

  // Gives every section in and below `block` its anchor, before anything is converted.
  void collect_ids(const asciidoc::Block& block);
  void block(const asciidoc::Block& block, doc::Blocks& out);
  // The same, each block inside freed once converted, so that a long list is not held
  // whole in both trees; `block` is left with its own members only.
  void block(asciidoc::Block&& block, doc::Blocks& out);
  doc::Inlines inlines(const asciidoc::Inlines& nodes);
  // The text most locations view into: its line ends are found once, so that the end of a
  // long block (a section spans all of its subsections) is looked up, not counted again at
  // every level. Positions come out as `pos_of` gives them.
  void index_lines(std::string_view text);
  // The same with its line feeds already found, as a parsed document keeps them.
  void index_lines(std::string_view text, std::vector<std::uint32_t> feeds);
  // Appends to `parent` the parse-tree nodes that converting `block` and lowering the result
  // would give, `block` freed as it goes. The blocks a document has most of (paragraphs,
  // lists and their items) and every inline of theirs are made as nodes at once, without
  // a document-tree copy of their texts between; the others go the long way.
  void emit(asciidoc::Block& block, markdown::Arena& arena, markdown::Node* parent);

 private:
  template <class ParsedBlock>
  void convert(ParsedBlock& block, doc::Blocks& out);
  // Converts each of `blocks` in turn, freeing each once converted when they are mutable.
  template <class ParsedBlocks>
  void convert_all(ParsedBlocks& blocks, doc::Blocks& out);
  doc::Pos locate(const asciidoc::Location& location) const;
  // The same, taking the end the parser recorded when it did.
  doc::Pos locate(const asciidoc::Block& b) const;
  doc::Pos locate(const asciidoc::Inline& n) const;

  std::string_view indexed_;
  std::vector<std::uint32_t> line_ends_;  // offsets of the line feeds in `indexed_`
  void add_inlines(const asciidoc::Inlines& nodes, doc::Inlines& out);
  void add_inline(const asciidoc::Inline& node, doc::Inlines& out);
  void emit_children(asciidoc::Blocks& blocks, markdown::Arena& arena, markdown::Node* parent);
  void emit_inlines(const asciidoc::Inlines& nodes, markdown::Arena& arena, markdown::Node* parent);
  void emit_inline(const asciidoc::Inline& node, markdown::Arena& arena, markdown::Node* parent);

  // Where a cross reference's target leads: another document (its path as written, the
  // anchor kept), a section by its explicit id, else by its title, else "#" and the id.
  struct Xref {
    doc::LinkTarget target;
    std::string url;
  };
  Xref xref(std::string_view target) const;

  // A footnote reference's label, its number (the first use of a label numbers it and keeps
  // its text) and which use of the label it is: the same whether it becomes a document-tree
  // inline or a node.
  struct NoteUse {
    std::string label;
    std::uint32_t number = 0;
    std::uint32_t occurrence = 0;
  };
  NoteUse use_note(const asciidoc::Inline& footnote, const doc::Pos& pos);
};

doc::Pos pos_of(const asciidoc::Location& location);
std::string strip_tags(std::string_view html);
doc::LinkTarget link_target(std::string_view url);
std::string plain(const doc::Inlines& inlines);
doc::Inline quoted(std::string_view open, doc::Inlines inlines, std::string_view close,
                   const doc::Pos& pos);
std::string language(const asciidoc::Block& block);
doc::block::Code code_block(std::string_view language, std::string_view code);

// The blocks of a parsed document in the order the parse road lowers them: the title's
// heading (its anchor taken first), the converted blocks, then one footnote block per
// footnote by number.
doc::Blocks document_blocks(const asciidoc::Document& document);
// The same blocks handed to `take` one by one, each parsed top-level block freed once it is
// converted: a large document is never held whole in both trees.
void document_blocks(asciidoc::Document&& document, const std::function<void(doc::Block&&)>& take);
// The same blocks lowered into parse-tree nodes of `arena`, appended to `parent` in that
// order: what `doc::lower::lower_block` makes of each, without the whole document tree
// between. The parsed document is freed as it goes.
void document_nodes(asciidoc::Document&& document, markdown::Arena& arena, markdown::Node* parent);

}  // namespace quarnel::adocdoc
