#pragma once
// Line utilities for telling fenced code apart from the lines around it.

#include <cstddef>
#include <span>
#include <tuple>
#include <string_view>
#include <utility>

namespace quarnel::admonitions::lines {

struct Fence {
  std::size_t run = 0;     // fence characters of the opening fence
  std::size_t indent = 0;  // content column of the enclosing list items
  char ch = 0;             // '`', '~', or 0 outside a fence
};

// (body, ending): ending is the trailing run of carriage returns and line feeds.
std::pair<std::string_view, std::string_view> split_ending(std::string_view line);

// Moves over spaces and tabs; a tab advances to the next multiple of four.
std::pair<std::size_t, std::size_t> skip_space(std::string_view text, std::size_t pos,
                                               std::size_t column);

// True when `body` (a line without its ending) is a fence line or lies inside a fence.
bool in_fence(Fence& state, std::string_view body);

// Index of the last line of the indented block after line `i`, or `i` when none.
std::size_t block_end(std::span<const std::string_view> lines, std::size_t i);

bool blank(std::string_view body);

}  // namespace quarnel::admonitions::lines
