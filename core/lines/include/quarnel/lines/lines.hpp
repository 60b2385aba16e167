#pragma once
// Line utilities shared by the line passes (content tabs, call-out boxes, Markdown inside
// HTML): line endings, indentation and telling fenced code apart from the lines around it.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel::lines {

// The state carried by `in_fence` from line to line; a fresh state is outside a fence.
struct Fence {
  std::size_t run = 0;     // fence characters of the opening fence
  std::size_t indent = 0;  // content column of the enclosing list items, 0 outside a list
  char ch = 0;             // '`', '~', or 0 outside a fence
};

// (body, ending): ending is the trailing run of carriage returns and line feeds.
std::pair<std::string_view, std::string_view> split_ending(std::string_view line);

// Moves `pos` over spaces and tabs and returns (position, column). A space advances the
// column by one; a tab to the next multiple of four.
std::pair<std::size_t, std::size_t> skip_space(std::string_view text, std::size_t pos,
                                               std::size_t column);

// Updates the state with `body` (a line without its ending); true when the line is a
// fence line or lies inside a fenced code block.
bool in_fence(Fence& state, std::string_view body);

// Index of the last non-blank line indented four spaces or a tab in the block that follows
// line `i` (blank lines inside the block belong to it, blank lines after it do not), or
// `i` when there is none.
std::size_t block_end(std::span<const std::string_view> lines, std::size_t i);

// Empty or only ASCII white space.
bool blank(std::string_view body);

// The line without one level of indentation (four spaces, or else one tab).
std::string_view deindent(std::string_view line);

// The list items open from line to line, for the passes that read blocks which
// documentation sites indent under an item: four spaces in, whatever the marker's width.
class ItemColumns {
 public:
  // Reads one line outside fences (without its ending). The result is the line's
  // indentation when it stands inside the innermost open item's content, short of indented
  // code; nothing otherwise (and for blank lines, which change nothing).
  std::optional<std::size_t> inside(std::string_view body);
  // What inside() does with a line that starts with a byte which is no blank and opens no
  // item, for a pass that tells such lines by that byte alone: every item ends.
  void close_all() { open_.clear(); }

 private:
  std::vector<std::size_t> open_;  // content columns, innermost last
};

// The line without `k` leading spaces when it has them; otherwise as it is.
std::string_view strip_spaces(std::string_view line, std::size_t k);

}  // namespace quarnel::lines
