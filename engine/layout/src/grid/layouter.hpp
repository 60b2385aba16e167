#pragma once
// The grid layouter's state, shared by the files of this folder: the column sizing and
// region bookkeeping (layouter.cpp), row sizing (rows.cpp), headers and footers
// (repeats.cpp), cells spanning rows (rowspans.cpp) and lines and fills (lines.cpp).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "morvane/layout/grid.hpp"
#include "morvane/library/layout/grid_resolve.hpp"

namespace morvane::layout::grid {

using library::Abs;
using library::CellGrid;
using library::Engine;
using library::Fr;
using library::Fragment;
using library::GridCellEntry;
using library::Locator;
using library::Point;
using library::Regions;
using library::Sizing;
using library::Span;
using u64 = std::uint64_t;

struct RowPiece {
  Abs height;
  u64 y = 0;
};

struct FinishedHeaderRowInfo {
  std::size_t repeated_rows = 0;
  u64 repeated_end = 0;
  Abs repeated_rows_height;
};

// A row kept for the current region: a laid-out piece, or a fraction laid out when the
// region is finished.
struct Row {
  bool fractional = false;
  Frame frame;  // placed
  u64 y = 0;
  bool is_last = true;  // placed: the row's last piece
  Fr fr{};              // fractional
  u64 instance = 0;     // fractional
};

struct Current {
  Size start_size;
  Abs height_after_repeats;
  bool progress_possible_at_top = false;
  std::vector<Row> placed_rows;
  std::optional<std::size_t> orphan_mark;
  std::size_t repeated_row_count = 0;
  u64 repeated_headers_end = 0;
  Abs carried_height;
  std::vector<Abs> carried_heights;
  Abs footer_height;
};

struct RowMode {
  std::optional<Abs> measured_height;
  bool in_repeatable = false;
  bool repeat_copy = false;
};

// An unbreakable row group as predicted: (row, height) pairs and their sum.
struct LockedGroup {
  std::vector<std::pair<u64, Abs>> rows;
  Abs height;
};

// A cell spanning rows, registered where it starts and laid out once its rows are known.
struct Rowspan {
  u64 x = 0, y = 0;
  u64 instance = 0;
  u64 rowspan = 1;  // effective, gutter included
  Abs dx;
  Abs dy;
  std::optional<std::size_t> first_region;
  Abs region_full;
  std::vector<Abs> heights;
  std::optional<u64> max_resolved_row;
  bool is_being_repeated = false;
  bool unbreakable = false;
};

struct CellMeasure {
  Abs width;
  Abs height;
  std::span<const Abs> backlog;
  bool own = false;  // the backlog is own_backlog
  std::vector<Abs> own_backlog;
  Abs full;
  std::optional<Abs> last;
  Abs height_here;
  std::size_t frames_before = 0;
};

using library::GridFooterRows;
using library::GridHeaderRows;
using library::Repeatable;
using Header = Repeatable<GridHeaderRows>;

class GridLayouter {
 public:
  GridLayouter(const CellGrid& grid, const Regions& regions, const Locator& locator,
               const StyleChain& styles, Span span);
  SourceResult<Fragment> layout(Engine& engine);

  // ---- layouter.cpp ----
  SourceResult<void> measure_columns(Engine& engine);
  SourceResult<void> measure_auto_columns(Engine& engine, Abs available, Abs& total,
                                          std::size_t& count);
  SourceResult<Fragment> layout_cell(const GridCellEntry& cell, Engine& engine, u64 x, u64 y,
                                     u64 instance, const Regions& regions, bool is_repeated);
  Locator cell_locator(u64 x, u64 y, u64 instance);
  SourceResult<Frame> layout_single_row(Engine& engine, u64 instance, Abs height, u64 y);
  void push_row(Frame frame, u64 y, bool is_last);
  SourceResult<RowMode> layout_row_with_mode(u64 y, Engine& engine, u64 instance, RowMode mode);
  SourceResult<void> finish_region(Engine& engine, bool last);
  void finish_region_internal(Frame frame, std::vector<RowPiece> rows, FinishedHeaderRowInfo info);
  Abs spanned_width(const GridCellEntry& cell, u64 x) const;
  bool may_progress_past_repeats() const;
  u64 effective_colspan(const GridCellEntry& cell) const;
  u64 effective_rowspan(const GridCellEntry& cell) const;
  bool is_gutter_row(u64 y) const { return grid_.has_gutter && y % 2 == 1; }
  Abs resolve_rel_track(const library::Rel& r, Abs whole) const;
  SourceResult<void> check_cancelled(Engine& engine) const;

  // ---- rows.cpp ----
  SourceResult<void> layout_row_internal(u64 y, Engine& engine, u64 instance);
  void open_rowspans_at(u64 instance, u64 y);
  SourceResult<void> lock_row_group(u64 y, Engine& engine);
  u64 locking_span_at(u64 y) const;
  SourceResult<LockedGroup> simulate_unbreakable_row_group(u64 first, std::optional<u64> count,
                                                           Abs full, Engine& engine, u64 instance);
  SourceResult<std::optional<std::vector<Abs>>> measure_auto_row(Engine& engine, u64 instance,
                                                                 u64 y, bool can_skip, u64 left,
                                                                 const LockedGroup* group);
  CellMeasure prepare_auto_row_cell_measurement(u64 px, u64 py, const GridCellEntry& cell,
                                                bool breakable, const LockedGroup* group);
  SourceResult<void> place_auto_row(Engine& engine, u64 instance, u64 y);
  SourceResult<void> place_relative_row(Engine& engine, u64 instance, const library::Rel& size,
                                        u64 y);
  SourceResult<std::vector<Frame>> layout_row_pieces(Engine& engine, u64 instance,
                                                     const std::vector<Abs>& heights, u64 y);

  // ---- repeats.cpp ----
  SourceResult<void> meet_headers(std::size_t& counter, Engine& engine);
  SourceResult<bool> layout_new_headers(std::span<const Header> headers, bool short_lived,
                                        Engine& engine);
  SourceResult<void> repeat_headers(Engine& engine);
  SourceResult<Abs> place_header_rows(const Header& header, Engine& engine, u64 instance,
                                      bool repeat_copy);
  SourceResult<Abs> measure_headers(std::span<const Header* const> headers, Abs full,
                                    Engine& engine, u64 instance);
  SourceResult<void> prepare_footer(Engine& engine, u64 instance);
  SourceResult<void> place_footer(Engine& engine, u64 instance, bool repeat_copy);
  void confirm_headers();
  bool footer_repeats() const { return grid_.footer && grid_.footer->repeated; }

  // ---- rowspans.cpp ----
  SourceResult<void> layout_rowspan(const Rowspan& rowspan, Frame* current, Abs header_dy,
                                    Engine& engine);
  void rowspan_bookkeeping(std::size_t region, u64 y, Abs pos_y, Abs height, bool is_last,
                           Abs header_height);
  SourceResult<void> size_deferred_rowspans(
      Engine& engine, u64 instance, u64 y, u64 left, const LockedGroup* group,
      std::vector<std::tuple<u64, u64, std::vector<Abs>>>& deferred, std::vector<Abs>& resolved);

  // ---- lines.cpp ----
  void render_fills_strokes();

  const CellGrid& grid_;
  Regions regions_;
  std::vector<Abs> own_later_;  // the regions' backlog, kept while the layouter lives
  StyleChain styles_;
  std::vector<Locator> locators_;  // by entry index
  library::SplitLocator splitter_;
  std::vector<Abs> column_widths_;
  Abs total_width_;
  std::vector<std::vector<RowPiece>> finished_rows_;
  std::vector<FinishedHeaderRowInfo> finished_header_info_;
  std::vector<Rowspan> open_rowspans_;
  Current current_;
  std::vector<Frame> finished_frames_;
  bool rtl_ = false;
  std::vector<const Header*> carried_headers_;
  std::span<const Header> headers_ahead_;
  std::span<const Header> tentative_headers_;
  u64 locked_rows_left_ = 0;
  RowMode row_mode_;
  Span span_;
  // The frames of a row's cells from its measurement, by column, kept while the row is
  // placed: a cell whose one frame already has the row's height is not laid out again.
  bool keep_measured_ = false;
  u64 measured_row_ = 0;
  std::vector<std::optional<Frame>> measured_;
};

}  // namespace morvane::layout::grid
