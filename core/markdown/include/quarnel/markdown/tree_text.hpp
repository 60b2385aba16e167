#pragma once
// Text operations over the parse tree.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "quarnel/markdown/node.hpp"

namespace quarnel::markdown {

// The text of every text and inline-code node under `node` (the node itself included),
// in document order. Breaks, raw HTML, math and the rest add nothing.
std::string plain_text(const markdown::Node* node);

// Appends the heading text of `node`'s children to `out`: texts and inline code as they
// are, breaks as one space, images and footnote references nothing, other nodes their
// own children's heading text.
void heading_text_walk(const markdown::Node* node, std::string& out);

// The text of a heading (heading_text_walk from an empty text).
std::string heading_text(const markdown::Node* heading);

// One piece of a split: the kind, data, literal and record (when it has one) of `value`
// (its links are ignored), standing for bytes [start, end) of the split text.
struct Piece {
  markdown::Node value;
  std::size_t start = 0;
  std::size_t end = 0;
};

// A piece whose node is of `kind` with `literal` as its text (text and raw nodes).
inline Piece literal_piece(markdown::NodeKind kind, std::string_view literal, std::size_t start,
                           std::size_t end) {
  Piece p;
  p.value.kind = kind;
  p.value.literal = literal;
  p.start = start;
  p.end = end;
  return p;
}

// Replaces text node `node` by one node per piece, in order, where it stood: the first
// piece takes over the node in place; the others are new nodes of `arena`.
void split_text(markdown::Arena& arena, markdown::Node* node, std::span<const Piece> pieces);

// Whether bytes [start, end) of the text of the text node at `pos` stand literally in the
// source (one entry per line), not escaped by a backslash.
bool written_at(std::span<const std::string_view> lines, const markdown::SourcePos& pos,
                std::string_view text, std::size_t start, std::size_t end);

}  // namespace quarnel::markdown
