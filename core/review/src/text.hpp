#pragma once
// Small text helpers of the review module: numbers, hashes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quarnel/util/text.hpp"

namespace quarnel::review::detail {

// 128-bit display numbers and nanosecond times; __extension__ keeps -Wpedantic quiet.
__extension__ typedef unsigned __int128 u128;

// Digits only, with one optional leading "+", no overflow.
std::optional<std::uint32_t> parse_u32(std::string_view s);
std::optional<std::uint64_t> parse_u64(std::string_view s);
// The display number of "a" + optional "+" + digits fitting in 128 bits.
std::optional<u128> display_number(std::string_view id);
std::string to_decimal(u128 v);

std::uint64_t fnv1a64(std::string_view bytes);
std::string hex16(std::uint64_t v);

// Cuts text into lines the sidecar way: at each LF, one CR before it removed, no line after
// a final LF. Calls `f(line)` for each.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t lf = text.find('\n', pos);
    if (lf == std::string_view::npos) {
      f(text.substr(pos));
      return;
    }
    std::string_view line = text.substr(pos, lf - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    pos = lf + 1;
  }
}

// The text without the bidirectional embeddings, overrides and isolates (U+202A to U+202E,
// U+2066 to U+2069). Put into a shared text, one left open would reorder everything after it
// on the line: the words around a note, its line number, the next note. Right-to-left
// writing itself needs none of them.
std::string without_bidi_controls(std::string_view text);

// Every occurrence of `from` replaced by `to`.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);

}  // namespace quarnel::review::detail
