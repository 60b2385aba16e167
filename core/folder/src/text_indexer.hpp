#pragma once
// Turns a document tree into the headings and searchable lines the index keeps, each line
// labelled with the headings it sits under.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/doc/tree.hpp"
#include "quarnel/folder/index.hpp"

namespace quarnel::folder::text {

struct Indexer {
  Headings headings;
  TextLines lines;
  std::vector<std::pair<std::uint8_t, std::string>> stack;  // enclosing headings, outermost first
  bool keep_lines = true;                                   // off when only the headings are wanted

  // Indexes one block and every block inside it.
  void block(const doc::Block& block);
  // A run of inlines as lines, one per line break, numbered from `line`.
  void paragraph(const doc::Inlines& inlines, std::uint64_t line);
  // Adds one searchable line, unless it is blank once collapsed.
  void push(std::uint64_t line, std::string_view text);

 private:
  void blocks(const doc::Blocks& blocks);
  // The section label of the current position, added only when the stack changes.
  TextLines::Section section();
  std::string label_;
  std::string buffer_;  // a paragraph's text, reused from one paragraph to the next
  std::string row_;     // a table row's text and one cell's, reused likewise
  std::string cell_;
  TextLines::Section section_ = 0;
  bool section_stale_ = true;
  unsigned depth_ = 0;
};

// The plain text of one inline and its visible children.
std::string plain_one(const doc::Inline& inline_);

}  // namespace quarnel::folder::text
