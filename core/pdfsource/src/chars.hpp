#pragma once
// A text read character by character: ASCII, most of a document, without the decoder or
// the whole White_Space table.

#include <cstddef>
#include <string_view>

#include "quarnel/util/text.hpp"
#include "quarnel/util/utf8.hpp"

namespace quarnel::pdfsource::detail {

struct Char {
  char32_t c;
  bool white;  // Unicode White_Space
};

// The character at `pos` (< size), `pos` advanced past it; bytes that are not UTF-8 read as
// the decoder reads them.
inline Char next_char(std::string_view text, std::size_t& pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) {
    // Of ASCII, only the space and the controls from tab to carriage return are white.
    ++pos;
    return {byte, byte == 0x20 || static_cast<unsigned>(byte - 0x09) <= 0x0D - 0x09};
  }
  const char32_t c = util::utf8::next(text, pos);
  return {c, util::text::is_white_space(c)};
}

}  // namespace quarnel::pdfsource::detail
