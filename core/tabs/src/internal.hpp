#pragma once
// Helpers shared by the sources of the tab module.

#include <string_view>

#include "quarnel/lines/lines.hpp"

namespace quarnel::tabs {

using lines::blank;
using lines::block_end;
using lines::deindent;
using lines::Fence;
using lines::in_fence;
using lines::ItemColumns;
using lines::skip_space;
using lines::split_ending;
using lines::strip_spaces;

inline bool blank_char(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Not a header by the grammar, but close enough to one that the author should hear of it.
bool looks_like_header(std::string_view body);

}  // namespace quarnel::tabs
