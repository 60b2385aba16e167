#pragma once
// One shaped run of text as it sits in a frame, and what it measures: its advance
// width and the box its glyph outlines cover.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "morvane/library/layout/abs.hpp"
#include "morvane/library/text/font.hpp"
#include "morvane/library/text/lang.hpp"
#include "morvane/library/visualize/paint.hpp"
#include "morvane/syntax/span.hpp"

namespace morvane::library::text {

struct Glyph {
  std::uint16_t id = 0;
  Em x_advance, x_offset, y_advance, y_offset;    // y offset upward
  std::pair<std::uint16_t, std::uint16_t> range;  // byte offsets into the item's text
  std::pair<syntax::Span, std::uint16_t> span;
};

// A box of absolute lengths: the first corner holds the smallest x and the lowest point
// in the frame's downward y, the second the largest x and the highest point.
struct TextBox {
  Abs x0, y0, x1, y1;
  friend bool operator==(const TextBox&, const TextBox&) = default;
};

struct TextItem {
  FontInstance font;
  Abs size;
  Paint fill;
  std::string text;
  std::vector<Glyph> glyphs;
  // The language the text is in, for tagged output; none for text of no language (math).
  std::optional<Lang> lang{};
  std::optional<Region> region{};

  Abs width() const;
  // Font, size, fill, text and every glyph.
  utils::Hash128 hash128() const;
  // Memoised per equal item for the whole process.
  TextBox bbox() const;
};

}  // namespace morvane::library::text
