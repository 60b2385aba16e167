#pragma once
// Recognisers for the lines that open or close blocks. Each takes the line from its first
// non-blank byte.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "quarnel/markdown/node.hpp"

namespace quarnel::markdown::detail {

bool atx_heading(std::string_view s, std::size_t& level, std::size_t& content_start,
                 std::size_t& content_end);
bool opening_fence(std::string_view s, std::size_t& length, std::string_view& info);
// Length of a closing fence run of `c` followed only by blanks, else 0.
std::size_t closing_fence(std::string_view s, char c);
// CommonMark HTML block start condition 1-7, or 0.
int html_block_start(std::string_view s);
bool html_block_end(int type, std::string_view line);
// 1 for "=" underlines, 2 for "-", 0 for none.
int setext_underline(std::string_view s);
bool thematic_break(std::string_view s);
// "[^label]:": bytes up to and including the colon, `label_end` at the "]".
std::size_t footnote_definition_start(std::string_view s, std::size_t& label_end);

struct ListMarker {
  ListType type;
  ListDelim delim;
  char bullet;
  std::uint32_t start;
  std::size_t width;
};
bool list_marker(std::string_view s, bool interrupts_paragraph, ListMarker& m);

bool parse_delimiter_row(std::string_view s, std::vector<Alignment>& aligns);
// Cell byte ranges of a table row (outer pipes dropped): the text trimmed, and the whole
// stretch between the pipes.
struct CellSpan {
  std::size_t first, second;  // trimmed
  std::size_t raw_first, raw_second;
};
void split_row(std::string_view s, std::vector<CellSpan>& cells);

}  // namespace quarnel::markdown::detail
