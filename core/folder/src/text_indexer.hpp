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

namespace quarnel::workspace::text {

struct Indexer {
  std::vector<outline::HeadingInfo> headings;
  std::vector<TextLine> lines;
  std::vector<std::pair<std::uint8_t, std::string>> stack;  // enclosing headings, outermost first

  // Indexes one block and every block inside it.
  void block(const doc::Block& block);
  // A run of inlines as lines, one per line break, numbered from `line`.
  void paragraph(const doc::Inlines& inlines, std::uint64_t line);
  // Adds one searchable line, unless it is blank once collapsed.
  void push(std::uint64_t line, std::string_view text);

 private:
  void blocks(const doc::Blocks& blocks);
  // The section label of the current position, rebuilt only when the stack changes.
  const std::string& section();
  std::string section_;
  bool section_stale_ = false;
  unsigned depth_ = 0;
};

// The plain text of one inline and its visible children.
std::string plain_one(const doc::Inline& inline_);

}  // namespace quarnel::workspace::text
