#pragma once
// Pieces of the render driver shared with its tests' view of the module.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarnel/html/sanitize.hpp"
#include "quarnel/markdown/node.hpp"
#include "quarnel/render/blocks.hpp"
#include "quarnel/structure/dialect.hpp"
#include "quarnel/util/format.hpp"

namespace quarnel::render::detail {

std::uint64_t count_words(std::string_view text);

// The lines a top-level block covers: from its start line to its last, which is not its end
// line when it ends before that line's first byte.
struct BlockLines {
  std::uint32_t start = 0;
  std::uint32_t last = 0;
};
constexpr std::uint64_t last_line(std::uint64_t start_line, std::uint64_t end_line,
                                  std::uint64_t end_column) {
  return end_column == 0 && end_line > start_line ? end_line - 1 : end_line;
}
inline BlockLines block_lines(const markdown::SourcePos& p) {
  return {p.start_line,
          static_cast<std::uint32_t>(last_line(p.start_line, p.end_line, p.end_column))};
}

// The records of the top-level blocks of a tree parsed from `text` that cover `spans`,
// appended to `out`.
void collect_blocks(std::span<const BlockLines> spans, std::string_view text,
                    std::vector<Block>& out);

// A link target that names a local file: no scheme (or "file"), not an anchor, not "//".
bool is_local(std::string_view target);

// The page as the cleaning step receives it: the writer's HTML, the ranges of it the writer
// wrote from the document as they were, the configuration and whether it marks.
struct WrittenPage {
  std::string html;
  std::vector<html::TextRange> raw;
  const html::Config* cleaner = nullptr;
  bool marked = false;
};
WrittenPage written_page(std::string_view text, util::format::Format format,
                         const structure::dialect::Dialect& dialect);

}  // namespace quarnel::render::detail
