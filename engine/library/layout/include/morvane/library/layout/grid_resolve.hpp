#pragma once
// The cell grid: the resolved, position-complete form of a grid's children. Every
// position holds a cell or a reference to the cell spanning over it; fills, alignments,
// insets, strokes and breakability are decided; lines are grouped by the border they lie
// on; headers and the footer are known in the gutter-expanded rows. Layout and tagging
// read only this, never the children again.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "morvane/library/foundations/boxed.hpp"
#include "morvane/library/layout/grid.hpp"

namespace morvane::library {

struct GridElem;
struct TableElem;

enum class LinePosition : std::uint8_t { Before, After };

struct GridLine {
  std::uint64_t index = 0;               // the border, counted without gutter
  std::uint64_t start = 0;               // the first track crossed
  std::optional<std::uint64_t> end;      // exclusive; none: to the end
  std::optional<ResolvedStroke> stroke;  // none removes what lies beneath
  LinePosition position = LinePosition::Before;
  friend bool operator==(const GridLine&, const GridLine&) = default;
};

struct GridHeaderRows {
  std::uint64_t start = 0;  // rows of `CellGrid::rows`
  std::uint64_t end = 0;
  std::uint32_t level = 1;
  bool short_lived = false;
  friend bool operator==(const GridHeaderRows&, const GridHeaderRows&) = default;
};

struct GridFooterRows {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint32_t level = 1;
  friend bool operator==(const GridFooterRows&, const GridFooterRows&) = default;
};

template <class T>
struct Repeatable {
  T inner;
  bool repeated = false;
  friend bool operator==(const Repeatable&, const Repeatable&) = default;
};

using CellStroke = std::optional<std::shared_ptr<const ResolvedStroke>>;

using CellStrokeSides = Sides<CellStroke>;
inline const CellStrokeSides kNoCellStrokes{};

// Grids hold a cell entry per position, by the hundred thousand: the fill and strokes,
// mostly the same few for every cell, are shared rather than held by each.
struct GridCellEntry {
  Content body;  // the cell with its resolved fields written back
  Boxed<Paint> fill;
  std::uint64_t colspan = 1;
  std::uint64_t rowspan = 1;
  // Never unset: a cell without strokes points at `kNoCellStrokes`.
  Boxed<CellStrokeSides> stroke = Boxed<CellStrokeSides>::borrow(kNoCellStrokes);
  Sides<bool> stroke_overridden{false, false, false, false};
  bool breakable = true;
};

// A cell whose top-left position this is, or the index of the cell spanning over it.
struct GridEntry {
  std::variant<GridCellEntry, std::uint64_t> v;
  const GridCellEntry* cell() const { return std::get_if<0>(&v); }
  std::optional<std::uint64_t> parent() const {
    if (const auto* p = std::get_if<1>(&v)) return *p;
    return std::nullopt;
  }
};

// What kind of cell is resolved: table cells take their kind from it, grid cells
// ignore it.
struct CellKind {
  enum class Kind : std::uint8_t { Auto, Header, Footer, Data };
  Kind kind = Kind::Auto;
  std::uint32_t level = 1;  // headers
};

struct CellGrid {
  std::vector<GridEntry> entries;  // row-major, without gutter
  std::vector<Sizing> cols;        // gutter-expanded when has_gutter
  std::vector<Sizing> rows;
  std::vector<std::vector<GridLine>> vlines;  // by column border
  std::vector<std::vector<GridLine>> hlines;  // by row border
  std::vector<Repeatable<GridHeaderRows>> headers;
  std::optional<Repeatable<GridFooterRows>> footer;
  bool has_gutter = false;

  static CellGrid new_internal(const TrackSizings& columns, const TrackSizings& rows,
                               const TrackSizings& column_gutter, const TrackSizings& row_gutter,
                               std::vector<std::vector<GridLine>> vlines,
                               std::vector<std::vector<GridLine>> hlines,
                               std::vector<Repeatable<GridHeaderRows>> headers,
                               std::optional<Repeatable<GridFooterRows>> footer,
                               std::vector<GridEntry> entries);

  // Positions are indices into `cols` and `rows` (gutter-expanded with gutter); outside
  // them is a programming error. Gutter positions have no entry.
  std::uint64_t columns_without_gutter() const;
  const GridEntry* entry(std::uint64_t x, std::uint64_t y) const;
  const GridCellEntry* cell(std::uint64_t x, std::uint64_t y) const;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> parent_cell_position(
      std::uint64_t x, std::uint64_t y) const;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> effective_parent_cell_position(
      std::uint64_t x, std::uint64_t y) const;

  void hash(utils::StableHasher& h) const;
  // The listing of `morvane-dev realize --grids`.
  std::string describe() const;
};

// Resolves a grid's children into its cell grid under the styles.
SourceResult<CellGrid> grid_to_cellgrid(const GridElem& grid, Span span, Engine& engine,
                                        const StyleChain& styles);

SourceResult<CellGrid> table_to_cellgrid(const TableElem& table, Span span, Engine& engine,
                                         const StyleChain& styles);

// For code that assembles a grid while laying out (a bibliography's list of entries): the
// grid with one track list set, replacing what it held. Such code synthesizes the grid
// itself, through its `Synthesize` capability, before laying it out.
GridElem with_columns(GridElem grid, TrackSizings tracks);
GridElem with_row_gutter(GridElem grid, TrackSizings tracks);
GridElem with_column_gutter(GridElem grid, TrackSizings tracks);

// The text size that em lengths of cell strokes resolve against, until the text
// element carries its size.
Abs grid_text_size(const StyleChain& styles);

}  // namespace morvane::library
