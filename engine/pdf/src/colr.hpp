#pragma once
// Painted colour glyphs: the paint graphs of a COLR table (version 1) read and drawn on
// a writer surface in the glyph's font units, y up. HarfBuzz reads the layered glyphs
// of version 0; nothing reads the graphs for us.

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "morvane/pdfwriter/pdfwriter.hpp"

namespace morvane::pdf::colr {

// A graph deeper than this, or visiting more paints than this, is drawn blank: a cycle
// of layers or of nested glyphs is found by its depth.
inline constexpr int kMaxDepth = 64;
inline constexpr std::size_t kMaxPaints = 10'000;

struct Source {
  std::span<const std::uint8_t> table;                   // COLR as stored
  std::span<const std::array<std::uint8_t, 4>> palette;  // straight RGBA
  pdfw::Color foreground{};                              // the text's colour
  std::function<pdfw::Path(std::uint16_t)> outline;      // in font units, y up
  pdfw::Rect box{};  // what a fill covers when the glyph has no clip box
};

// Whether the table gives the glyph a paint graph.
bool has_paint(std::span<const std::uint8_t> table, std::uint16_t glyph);

enum class Outcome : std::uint8_t { Drawn, Blank, Absent };

struct Check {
  Outcome outcome = Outcome::Absent;
  bool foreground = false;  // a colour of the graph is the text's
  std::size_t paints = 0;   // visited
};
// Walks the glyph's graph without drawing.
Check check(const Source& source, std::uint16_t glyph);

// Draws the glyph's graph on `surface` (groups made in `document`). A graph past the
// bounds draws nothing and answers Blank; a glyph without one answers Absent.
Outcome draw(const Source& source, std::uint16_t glyph, pdfw::Document& document,
             pdfw::Surface& surface);

}  // namespace morvane::pdf::colr
