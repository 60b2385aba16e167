#pragma once
// Placing notes on passages of their document, and finding them again after edits.
//
// The document is seen as its shown blocks, each with its visible text (white space folded)
// and the source line of every character, plus the outline's headings: a `Doc`, made afresh
// from the Markdown text and its folder's dialect for every call.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/review/model.hpp"
#include "quarnel/structure/dialect.hpp"

namespace quarnel::markdown {
struct Node;
}

namespace quarnel::review::anchor {

struct Heading {
  std::string text;
  std::uint8_t level = 1;
  std::uint64_t line = 0;
};

// One shown block: its characters and, for each, the source line it came from.
struct BlockText {
  std::u32string chars;
  std::vector<std::uint64_t> lines;  // as long as chars
  std::string hash;                  // the block record's hash, 16 hexadecimal digits
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
};

struct Doc {
  std::vector<BlockText> blocks;
  std::vector<Heading> headings;

  // The view of a Markdown text read with `dialect`: the render's outline, and the shown
  // blocks of the parse tree with their block records. Never fails.
  static Doc make(std::string_view text, const structure::dialect::Dialect& dialect);
  // The two halves of make, for a caller that runs them side by side: the render's outline,
  // and the shown blocks without headings.
  static std::vector<Heading> headings_of(std::string_view text,
                                          const structure::dialect::Dialect& dialect);
  static Doc blocks_of(std::string_view text, const structure::dialect::Dialect& dialect);

  // The headings above `line`, outermost first; a heading on the line itself belongs to it.
  static std::vector<std::string> heading_path(const std::vector<Heading>& headings,
                                               std::uint64_t line);
};

// What the container passes know about a node; anchoring only asks.
struct Containers {
  enum class Tab : std::uint8_t { None, Group, Tab, SelectedTab };
  std::function<Tab(const markdown::Node&)> tab_kind;
  // A Markdown-in-HTML container (plain, grid or card grid).
  std::function<bool(const markdown::Node&)> markdown_in_html;

  // The containers as the tab and Markdown-in-HTML passes name them in the tree.
  static Containers named();
};

// Appends the shown blocks under `node`: front matter and tab labels (the first paragraph of
// a tab) are not shown; tab groups, their tabs, Markdown-in-HTML containers and the
// "qnv-annotated" wrapper are looked into; every other child is a block.
void shown_blocks(const markdown::Node& node, const Containers& containers,
                  std::vector<const markdown::Node*>& out);

// The view of a parsed document: its shown blocks with their text and block records (made
// from `lines`, the document's source lines), and the outline's headings.
Doc doc_from_tree(const markdown::Node& root, std::span<const std::string_view> lines,
                  std::vector<Heading> headings, const Containers& containers);

// Gathers a block's visible text piece by piece, folding white space the way notes quote it:
// no leading space, never two in a row, no trailing space once finished.
class BlockCollector {
 public:
  // Appends text whose first character sits on `line`; each line feed moves one line on.
  void text(std::string_view piece, std::uint64_t line);
  // The one space a block-level node or a line break contributes.
  void space(std::uint64_t line);
  BlockText finish(std::string hash, std::uint64_t start_line, std::uint64_t end_line);

 private:
  void put(char32_t c, std::uint64_t line);
  BlockText block_;
};

// Appends the visible text of a parse-tree node and its descendants: the literal of text,
// inline code and code blocks, one space for every block-level node and line break; other
// inline nodes give only their children's text. Walks without recursion.
void collect(const markdown::Node& node, BlockCollector& out);

// Trimmed, with white-space runs folded to one space; no other change.
std::u32string normalize(std::string_view text);

// Every index where `needle` occurs, overlaps included; none for an empty needle.
std::vector<std::size_t> find_all(std::u32string_view haystack, std::u32string_view needle);

// The anchor of a new note the reader made on lines start..end of the Markdown `text`;
// `block` for a block note. `dialect` is the one of the document's folder.
Anchor anchor_with(std::string_view text, bool block, std::string_view quote,
                   std::uint64_t start_line, std::uint64_t end_line,
                   const structure::dialect::Dialect& dialect);

// Moves every note to where its passage is now in `text`; the ids of the notes not found, in
// note order. One view of the document serves all notes.
std::vector<std::string> reanchor_with(Review& review, std::string_view text,
                                       const structure::dialect::Dialect& dialect);

// The folded text of lines start..end of the block holding `start`, at most 400 characters.
std::string text_at_lines(std::string_view text, std::uint64_t start_line, std::uint64_t end_line,
                          const structure::dialect::Dialect& dialect);

// The same on a view already made.
Anchor anchor_with(const Doc& doc, bool block, std::string_view quote, std::uint64_t start_line,
                   std::uint64_t end_line);
std::vector<std::string> reanchor_with(Review& review, const Doc& doc);
std::string text_at_lines(const Doc& doc, std::uint64_t start_line, std::uint64_t end_line);

}  // namespace quarnel::review::anchor
