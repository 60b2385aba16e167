#pragma once
// Small text helpers of the passes: ASCII case, white space, quoting; the line utilities
// come from the line library every line pass shares.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "quarnel/lines/lines.hpp"
#include "quarnel/util/text.hpp"

namespace quarnel::mdhtml {

inline bool ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool ascii_iequal(std::string_view a, std::string_view b);
bool ascii_istarts_with(std::string_view s, std::string_view prefix);
// Position of `lower` (already lower-case ASCII) in `s` compared ASCII-case-insensitively,
// from byte `from` on; npos when absent.
std::size_t ascii_ifind(std::string_view s, std::string_view lower, std::size_t from = 0);

using lines::blank;
using lines::block_end;
using lines::Fence;
using lines::in_fence;
using lines::split_ending;

// Characters (Unicode scalar values) of a UTF-8 text; each ill-formed subpart counts as one.
std::size_t characters(std::string_view text);

}  // namespace quarnel::mdhtml
