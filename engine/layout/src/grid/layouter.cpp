// The grid layouter's skeleton: the entry points, column sizing, the row loop, the
// layout of one cell and of one single-height row, and the closing of a region.

#include "layouter.hpp"

#include <algorithm>
#include <cmath>

#include "../flow/flow_internal.hpp"
#include "morvane/library/generated/grid.hpp"
#include "morvane/library/generated/table.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::layout::grid {

namespace {

// Per-thread tallies that only grow: layout_cell raises the first for each cell it lays out, and
// measure_auto_columns raises the second just before its own layout_cell call. A measurement
// therefore shows in both, and a reader who wants the cost of one layout has to subtract an
// earlier value.
thread_local std::size_t cell_layout_count = 0;
thread_local std::size_t column_measure_count = 0;

library::Diagnostics error_here(Span span, const char* message) {
  return library::Diagnostics(
      {library::SourceDiagnostic::error(span, library::SharedString(message))});
}

// Turns track coordinates into an index into the entries, which hold cells but no gutter. With
// gutter and 3 real columns, track (4, 2) gives 4/2 + (2/2)*3 = 5. The halving folds an odd track
// onto the cell before it, so callers must not pass gutter tracks.
std::size_t entry_index(const CellGrid& g, u64 x, u64 y) {
  if (g.has_gutter) return x / 2 + (y / 2) * g.columns_without_gutter();
  return x + y * g.cols.size();
}

template <class Elem>
SourceResult<Fragment> layout_element(const Content& elem, Engine& engine, const Locator& locator,
                                      const StyleChain& styles, const Regions& regions) {
  const auto& handle = elem.elem_data<Elem>().grid;
  // The cells must have been resolved into a grid before layout. An element without one gives an
  // error at its own span rather than a null dereference.
  if (!handle || !handle->grid)
    return std::unexpected(library::at_span(
        library::internal_error("a grid was laid out before its cells were resolved"),
        elem.span()));
  // A layouter serves one layout: it keeps a reference to the grid, gathers state as it goes, and
  // its finished frames are moved out at the end.
  GridLayouter layouter(*handle->grid, regions, locator, styles, elem.span());
  return layouter.layout(engine);
}

// Only a repeated copy is written to: the others keep their block, and the element hash
// in it, from one layout to the next.
template <class Cell>
void mark_repeated(Content& body, bool repeated) {
  // An unset flag counts as false, so a first, unrepeated cell is left untouched whether the flag
  // is unset or false.
  if (body.elem_data<Cell>().is_repeated.value_or(false) != repeated)
    body.elem_mut<Cell>().is_repeated = repeated;
}

}  // namespace

std::size_t cell_layouts_on_this_thread() { return cell_layout_count; }
std::size_t column_measurements_on_this_thread() { return column_measure_count; }

SourceResult<Fragment> layout_grid(const Content& elem, Engine& engine, const Locator& locator,
                                   const StyleChain& styles, const Regions& regions) {
  const timing::TimingScope scope("layout_grid", elem.span());
  return layout_element<library::GridElem>(elem, engine, locator, styles, regions);
}

SourceResult<Fragment> layout_table(const Content& elem, Engine& engine, const Locator& locator,
                                    const StyleChain& styles, const Regions& regions) {
  const timing::TimingScope scope("layout_table", elem.span());
  return layout_element<library::TableElem>(elem, engine, locator, styles, regions);
}

// Hands every cell its locator up front, in row-major order. Cells are later laid out in a
// different order, and some more than once, but their locators do not depend on that.
GridLayouter::GridLayouter(const CellGrid& grid, const Regions& regions, const Locator& locator,
                           const StyleChain& styles, Span span)
    : grid_(grid), regions_(regions), styles_(styles), splitter_(locator), span_(span) {
  // Columns are sized before rows are measured, so cells may fill their width.
  regions_.axis_flags = {true, false};
  locators_.resize(grid.entries.size());
  for (u64 y = 0; y < grid.rows.size(); ++y) {
    if (is_gutter_row(y)) continue;
    for (u64 x = 0; x < grid.cols.size(); ++x) {
      // An odd gutter column has to be skipped: track 3 halves to the same index as track 2 and
      // would overwrite that cell's locator.
      const GridCellEntry* cell = grid.has_gutter && x % 2 == 1 ? nullptr : grid.cell(x, y);
      if (cell != nullptr) locators_[entry_index(grid, x, y)] = splitter_.next(cell->body.span());
    }
  }
  column_widths_.assign(grid.cols.size(), Abs::zero());
  rtl_ = text_rtl(styles);
  // Keeps the region's size before any row takes from it. regions_.size.y shrinks with each pushed
  // row, while finish_region still needs the original to bound the finished frame.
  current_.start_size = regions_.size;
  current_.height_after_repeats = regions_.size.y;
  current_.progress_possible_at_top = regions_.may_progress();
  headers_ahead_ = grid.headers;
}

// Counts the tracks a cell covers, including the gutters between its columns: a colspan of 3
// covers 3 + 2 = 5 tracks. The colspan must be at least 1, since 0 would wrap around in unsigned
// arithmetic.
u64 GridLayouter::effective_colspan(const GridCellEntry& cell) const {
  return grid_.has_gutter ? 2 * cell.colspan - 1 : cell.colspan;
}

// The same count for rows: with gutter, a rowspan of 2 covers 3 tracks.
u64 GridLayouter::effective_rowspan(const GridCellEntry& cell) const {
  return grid_.has_gutter ? 2 * cell.rowspan - 1 : cell.rowspan;
}

Abs GridLayouter::resolve_rel_track(const library::Rel& r, Abs whole) const {
  return relative_to(resolve_rel(r, styles_), whole);
}

// Polled once per row in the main loop and once per row for each auto column. A null flag means
// there is nothing to poll. The relaxed load is enough because no other data is read on the
// strength of the flag; seeing it late only delays the stop.
SourceResult<void> GridLayouter::check_cancelled(Engine& engine) const {
  const std::atomic<bool>* cancel = engine.world.untracked().cancellation();
  if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
    return std::unexpected(error_here(Span::detached(), "compilation was cancelled"));
  return {};
}

// Instance 0 uses the cell's own locator. Any other instance derives one from that base and the
// instance's hash, so repeated copies of a cell differ from one another, yet the same instance
// gets the same locator each time it is laid out.
Locator GridLayouter::cell_locator(u64 x, u64 y, u64 instance) {
  const Locator& base = locators_[entry_index(grid_, x, y)];
  if (instance == 0) return base;
  library::SplitLocator split(base);
  return split.next_inner(utils::hash128(instance));
}

// Sums the widths as they stand now, so during measurement an auto column not yet resolved counts
// as zero. With gutter, a colspan of 2 over tracks 10, 2 and 20 wide gives 32. The end is clamped
// to the last column.
Abs GridLayouter::spanned_width(const GridCellEntry& cell, u64 x) const {
  const u64 end = std::min<u64>(grid_.cols.size(), x + effective_colspan(cell));
  Abs w;
  for (u64 i = x; i < end; ++i) w += column_widths_[i];
  return w;
}

// Tells whether moving to the next region can still gain room. Either that was so when the region
// began, or there is a final height and something has taken space since the repeated rows were set
// aside.
bool GridLayouter::may_progress_past_repeats() const {
  return current_.progress_possible_at_top ||
         (regions_.final_height && regions_.size.y != current_.height_after_repeats);
}

SourceResult<Fragment> GridLayouter::layout_cell(const GridCellEntry& cell, Engine& engine, u64 x,
                                                 u64 y, u64 instance, const Regions& regions,
                                                 bool is_repeated) {
  ++cell_layout_count;
  library::SplitLocator split(cell_locator(x, y, instance));
  // The flag and the location are set on this local body, because the grid's cell is const and
  // serves further layouts.
  Content body = cell.body;
  bool tagged = false;
  if (body.is<library::TableCell>()) {
    mark_repeated<library::TableCell>(body, is_repeated);
    tagged = true;
  } else if (body.is<library::GridCell>()) {
    mark_repeated<library::GridCell>(body, is_repeated);
    tagged = true;
  }
  std::optional<library::Location> location;
  if (tagged) {
    // The body is hashed after it is marked, so the repeated flag is part of what the location is
    // derived from. The location and the body locator come from the same splitter, so swapping the
    // two draws would change both.
    location = split.next_location(engine, body.hash128(), body.span());
    body.set_location(*location);
  }
  const Locator body_locator = split.next(body.span());
  auto frag = layout::layout_fragment(engine, body, body_locator, styles_, regions);
  // A cell broken over regions: each piece belongs to the cell.
  if (frag && location && frag->frames.size() > 1)
    for (Frame& f : frag->frames) f.set_parent(library::GroupParent{*location, false});
  return frag;
}

// ---- Columns ----

SourceResult<void> GridLayouter::measure_columns(Engine& engine) {
  // Widths are settled in order of dependence: relative columns from the region, auto columns from
  // their content, then fractional columns from what is left.
  Abs rel_total;
  double fr_total = 0;
  for (std::size_t x = 0; x < grid_.cols.size(); ++x) {
    const Sizing& s = grid_.cols[x];
    if (const auto* r = std::get_if<library::Rel>(&s.v)) {
      column_widths_[x] = resolve_rel_track(*r, regions_.size.x);
      rel_total += column_widths_[x];
    } else if (const auto* f = std::get_if<Fr>(&s.v)) {
      fr_total += f->v;
    }
  }
  const Abs available = regions_.size.x - rel_total;
  // Relative columns alone overflow the region. Auto and fractional columns then keep the zero
  // width set in the constructor, and no cell is measured.
  if (available < Abs::zero()) return {};
  Abs auto_total;
  std::size_t auto_count = 0;
  if (auto r = measure_auto_columns(engine, available, auto_total, auto_count); !r) return r;
  const Abs remaining = available - auto_total;
  if (remaining >= Abs::zero()) {
    // Without fractional columns there is nothing to divide by, and the leftover space stays
    // unused. With 60 left, columns of 1fr and 2fr get 20 and 40.
    if (fr_total != 0) {
      for (std::size_t x = 0; x < grid_.cols.size(); ++x) {
        if (const auto* f = std::get_if<Fr>(&grid_.cols[x].v))
          column_widths_[x] = library::share(*f, Fr{fr_total}, remaining);
      }
    }
    return {};
  }
  // Not enough room: columns narrower than the fair share keep their width, the others
  // share what those leave.
  Abs fair = -Abs::inf();
  // Take 100 available and auto columns of 10, 50 and 80. The first share is 33.3, so the 10 is
  // settled, leaving 90 for two columns. The next share is 45, which neither fits, so the loop
  // ends with widths 10, 45 and 45.
  Abs redistribute = available;
  std::size_t overlarge = auto_count;
  bool changed = true;
  while (changed && overlarge > 0) {
    const Abs last = fair;
    fair = redistribute / static_cast<double>(overlarge);
    changed = false;
    for (std::size_t x = 0; x < grid_.cols.size(); ++x) {
      if (!std::holds_alternative<std::monostate>(grid_.cols[x].v)) continue;
      const Abs w = column_widths_[x];
      // The lower bound keeps a column from being subtracted twice: the share only rises from
      // round to round, and whatever was at or below the last one is already settled.
      if (w <= fair && w > last) {
        redistribute -= w;
        --overlarge;
        changed = true;
      }
    }
  }
  for (std::size_t x = 0; x < grid_.cols.size(); ++x) {
    if (std::holds_alternative<std::monostate>(grid_.cols[x].v) && column_widths_[x] > fair)
      column_widths_[x] = fair;
  }
  return {};
}

// Resolves auto columns from left to right and stores each width before going on, since a cell
// spanning several columns is charged only for what the earlier ones do not cover.
SourceResult<void> GridLayouter::measure_auto_columns(Engine& engine, Abs available, Abs& total,
                                                      std::size_t& count) {
  std::vector<u64> fractional;
  for (u64 x = 0; x < grid_.cols.size(); ++x)
    if (std::holds_alternative<Fr>(grid_.cols[x].v)) fractional.push_back(x);
  const auto is_auto = [&](u64 x) {
    return std::holds_alternative<std::monostate>(grid_.cols[x].v);
  };
  for (u64 x = 0; x < grid_.cols.size(); ++x) {
    if (!is_auto(x)) continue;
    Abs resolved;
    for (u64 y = 0; y < grid_.rows.size(); ++y) {
      if (auto c = check_cancelled(engine); !c) return c;
      const auto pos = grid_.parent_cell_position(x, y);
      // Skips positions without a cell, and rows covered by a cell that starts higher up, which
      // was measured for this column at its first row.
      if (!pos || pos->second != y) continue;
      const GridCellEntry& cell = *grid_.cell(pos->first, pos->second);
      const u64 colspan = effective_colspan(cell);
      if (colspan >= 2) {
        const u64 end = std::min<u64>(grid_.cols.size(), pos->first + colspan);
        u64 last_auto = x;
        for (u64 i = pos->first; i < end; ++i)
          if (is_auto(i)) last_auto = i;
        // A spanning cell counts only towards the last auto column it covers. If it covers auto
        // columns 0 and 2, it is passed over at 0 and measured at 2, when the width of 0 is known.
        if (last_auto != x) continue;
        // Fractional columns take what is left over, so the cell need not widen this one.
        if (regions_.size.x.is_finite() && !fractional.empty() &&
            std::all_of(fractional.begin(), fractional.end(),
                        [&](u64 f) { return f >= pos->first && f < end; }))
          continue;
      }
      Abs height = regions_.full_height;
      {
        const u64 end = std::min<u64>(grid_.rows.size(), y + effective_rowspan(cell));
        // If every row the cell covers is relative, its height is already known and is their sum.
        // A single auto or fractional row makes the cell fall back to the region's full height.
        bool all_rel = true;
        Abs sum;
        for (u64 r = y; r < end && all_rel; ++r) {
          const auto* rel = std::get_if<library::Rel>(&grid_.rows[r].v);
          if (rel == nullptr) {
            all_rel = false;
          } else {
            sum += resolve_rel_track(*rel, regions_.full_height);
          }
        }
        if (all_rel) height = sum;
      }
      Regions pod;
      pod.size = Size{available, height};
      pod.full_height = height;
      // Nothing expands here, so the frame comes back at the content's own width instead of
      // filling the space available.
      pod.axis_flags = {false, false};
      ++column_measure_count;
      auto frag = layout_cell(cell, engine, pos->first, pos->second, 0, pod, row_mode_.repeat_copy);
      if (!frag) return std::unexpected(std::move(frag.error()));
      if (frag->frames.empty()) continue;
      // The column being measured still has width zero here, so the difference is what it must
      // supply itself: a cell 100 wide over a resolved column of 30 asks for 70. A negative
      // difference is dropped by the max.
      const Abs spanned = spanned_width(cell, pos->first);
      resolved = resolved.max(frag->frames.front().width() - spanned);
    }
    column_widths_[x] = resolved;
    total += resolved;
    ++count;
  }
  return {};
}

// ---- The main loop ----

SourceResult<Fragment> GridLayouter::layout(Engine& engine) {
  // Rows can be laid out only once the columns are final, because each cell's width is read from
  // column_widths_.
  if (auto r = measure_columns(engine); !r) return std::unexpected(std::move(r.error()));
  total_width_ = Abs::zero();
  for (const Abs w : column_widths_) total_width_ += w;
  // The footer's height is taken off before any row is placed, so that the rows of the first
  // region leave room for it. height_after_repeats must follow, or the reserved space would look
  // like space used by rows.
  if (footer_repeats()) {
    if (auto r = prepare_footer(engine, 0); !r) return std::unexpected(std::move(r.error()));
    regions_.size.y -= current_.footer_height;
    current_.height_after_repeats = regions_.size.y;
  }
  u64 y = 0;
  std::size_t consecutive = 0;
  while (y < grid_.rows.size()) {
    if (auto c = check_cancelled(engine); !c) return std::unexpected(std::move(c.error()));
    if (consecutive < headers_ahead_.size() && headers_ahead_[consecutive].inner.start <= y &&
        y < headers_ahead_[consecutive].inner.end) {
      // Read before the call, so that the jump past the header does not depend on what happens to
      // headers_ahead_ meanwhile.
      const u64 end = headers_ahead_[consecutive].inner.end;
      if (auto r = meet_headers(consecutive, engine); !r)
        return std::unexpected(std::move(r.error()));
      y = end;
      continue;
    }
    if (footer_repeats() && y >= grid_.footer->inner.start) {
      if (y == grid_.footer->inner.start) {
        if (auto r = place_footer(engine, finished_frames_.size(), false); !r)
          return std::unexpected(std::move(r.error()));
        confirm_headers();
      }
      // The maximum keeps y moving in every case: for a footer in rows 8 and 9, y goes from 8 to
      // 10, and any later row is stepped over one at a time.
      y = std::max<u64>(grid_.footer->inner.end, y + 1);
      continue;
    }
    if (auto r = layout_row_with_mode(y, engine, 0, RowMode{}); !r)
      return std::unexpected(std::move(r.error()));
    confirm_headers();
    ++y;
  }
  if (auto r = finish_region(engine, true); !r) return std::unexpected(std::move(r.error()));
  // Spanning cells still open after the last region are laid out without a current output frame,
  // hence the null pointer. The list is moved into a local so the loop does not walk the member
  // while layout_rowspan runs.
  std::vector<Rowspan> left = std::move(open_rowspans_);
  open_rowspans_.clear();
  for (const Rowspan& rs : left) {
    if (auto r = layout_rowspan(rs, nullptr, Abs::zero(), engine); !r)
      return std::unexpected(std::move(r.error()));
  }
  // Has to come before the return, which moves the finished frames out of the layouter.
  render_fills_strokes();
  return Fragment{std::move(finished_frames_)};
}

// Runs one row under its own mode and puts the caller's mode back, on failure too. The result is
// the mode as the row left it, so a caller can see what changed during the layout; the main loop
// ignores it.
SourceResult<RowMode> GridLayouter::layout_row_with_mode(u64 y, Engine& engine, u64 instance,
                                                         RowMode mode) {
  const RowMode saved = row_mode_;
  row_mode_ = mode;
  auto r = layout_row_internal(y, engine, instance);
  RowMode left = row_mode_;
  row_mode_ = saved;
  if (!r) return std::unexpected(std::move(r.error()));
  return left;
}

// ---- Rows of one height ----

SourceResult<Frame> GridLayouter::layout_single_row(Engine& engine, u64 instance, Abs height,
                                                    u64 y) {
  // A frame needs a finite size, and right-to-left placement subtracts from the total width, so
  // infinite sizes are reported as errors before any cell is laid out.
  if (!total_width_.is_finite())
    return std::unexpected(error_here(span_, "cannot create grid with infinite width"));
  if (!height.is_finite())
    return std::unexpected(error_here(span_, "cannot create grid with infinite height"));
  Frame output = Frame::soft(Size{total_width_, height});
  Abs dx;
  const bool auto_row = std::holds_alternative<std::monostate>(grid_.rows[y].v);
  for (u64 x = 0; x < grid_.cols.size(); ++x) {
    const GridCellEntry* cell = grid_.cell(x, y);
    // Cells spanning several rows are left out here; layout_rowspan handles them once their rows
    // are placed.
    if (cell != nullptr && cell->rowspan == 1) {
      const Abs width = spanned_width(*cell, x);
      // The measurement already gave this cell the row's full height at this width.
      if (x < measured_.size() && measured_[x] && auto_row && locked_rows_left_ == 0 &&
          measured_[x]->height() == height && measured_[x]->width() == width) {
        // Right to left, dx counts from the right edge: with a total of 100, dx 30 and a cell 20
        // wide, the cell sits at 50.
        const Abs at = rtl_ ? total_width_ - dx - width : dx;
        output.push_frame(Point{at, Abs::zero()}, std::move(*measured_[x]));
        // The frame has been moved out, so the slot is emptied and cannot be used a second time.
        measured_[x].reset();
        dx += column_widths_[x];
        continue;
      }
      Regions pod;
      pod.size = Size{width, height};
      // In an auto row the full height stays that of the region, as the row's height follows from
      // its content. In other rows, and while rows are locked, it is the row's own height.
      pod.full_height = auto_row && locked_rows_left_ == 0 ? regions_.full_height : height;
      pod.axis_flags = {true, true};
      auto frag = layout_cell(*cell, engine, x, y, instance, pod, row_mode_.repeat_copy);
      if (!frag) return std::unexpected(std::move(frag.error()));
      // The row has one fixed height, so only the first frame is placed.
      if (!frag->frames.empty()) {
        const Abs at = rtl_ ? total_width_ - dx - width : dx;
        output.push_frame(Point{at, Abs::zero()}, std::move(frag->frames.front()));
      }
    }
    // Advances by one track even after a wide cell; the tracks it covers add their own widths on
    // their turns.
    dx += column_widths_[x];
  }
  return output;
}

// Adds a finished row and takes its height off the region. A row outside headers and footers first
// confirms the headers above it, so that they no longer count as standing alone. is_last is false
// for a piece whose row goes on in a later region.
void GridLayouter::push_row(Frame frame, u64 y, bool is_last) {
  if (!row_mode_.in_repeatable) confirm_headers();
  regions_.size.y -= frame.height();
  Row row;
  row.frame = std::move(frame);
  row.y = y;
  row.is_last = is_last;
  current_.placed_rows.push_back(std::move(row));
}

// ---- Regions ----

SourceResult<void> GridLayouter::finish_region(Engine& engine, bool last) {
  // The mark is an index into the placed rows, from which on there are only headers. It is cleared
  // at once so that it cannot carry over into the next region. In the last region the headers
  // stay, having nowhere to move to.
  const std::optional<std::size_t> mark = current_.orphan_mark;
  current_.orphan_mark.reset();
  if (mark && !last) {
    // Only headers were placed since the mark: they move on rather than stand alone.
    if (*mark < current_.placed_rows.size()) {
      // Spanning cells of the rows cut here start again where those rows are laid out.
      const u64 cut_from = current_.placed_rows[*mark].y;
      // Spans that already have a first region hold space from rows that stay, so they are kept.
      std::erase_if(open_rowspans_,
                    [&](const Rowspan& rs) { return !rs.first_region && rs.y >= cut_from; });
      current_.placed_rows.resize(*mark);
    }
    // The repeated rows come first in the list, so cutting the list may cut into them, and the
    // count must not exceed what remains.
    current_.repeated_row_count = std::min(current_.repeated_row_count, *mark);
    if (*mark == 0) current_.repeated_headers_end = 0;
  }
  auto& rows = current_.placed_rows;
  // A gutter row separates two rows, so one left at the bottom of a region is dropped.
  if (grid_.has_gutter && !rows.empty() && is_gutter_row(rows.back().y)) {
    rows.pop_back();
    current_.repeated_row_count = std::min(current_.repeated_row_count, rows.size());
  }
  std::optional<u64> footer_laid_out;
  // No footer is added to an empty region when moving on could help, nor when a footer row has
  // been placed already. An empty region that cannot progress does get one.
  if (footer_repeats() && !(rows.empty() && current_.progress_possible_at_top) &&
      std::all_of(rows.begin(), rows.end(),
                  [&](const Row& r) { return r.y < grid_.footer->inner.start; })) {
    if (auto r = place_footer(engine, finished_frames_.size(), true); !r) return r;
    footer_laid_out = grid_.footer->inner.start;
  }
  Abs used;
  double fr = 0;
  for (const Row& r : current_.placed_rows) {
    // Fractional rows have no frame yet. Their shares are summed first, because each height
    // depends on the total and on what the other rows use.
    if (r.fractional) {
      fr += r.fr.v;
    } else {
      used += r.frame.height();
    }
  }
  Size size{total_width_.min(current_.start_size.x), used.min(current_.start_size.y)};
  // Fractional rows fill the region, so the frame takes its whole height rather than the sum of
  // the fixed rows.
  if (fr > 0 && current_.start_size.y.is_finite()) size.y = current_.start_size.y;
  Frame output = Frame::soft(size);
  std::vector<Row> placed = std::move(current_.placed_rows);
  current_.placed_rows.clear();
  std::vector<RowPiece> pieces;
  pieces.reserve(placed.size());
  Abs pos_y;
  Abs header_height;
  const std::size_t region = finished_frames_.size();
  for (std::size_t i = 0; i < placed.size(); ++i) {
    Row& row = placed[i];
    if (row.fractional) {
      // regions_ still describes the region being closed, since it advances only in
      // finish_region_internal. With a full height of 300, 100 used, and rows of 1fr and 3fr, the
      // heights are 50 and 150.
      const Abs h = library::share(row.fr, Fr{fr}, regions_.full_height - used);
      auto frame = layout_single_row(engine, row.instance, h, row.y);
      if (!frame) return std::unexpected(std::move(frame.error()));
      row.frame = std::move(*frame);
      row.is_last = true;
    }
    const Abs height = row.frame.height();
    if (i < current_.repeated_row_count) header_height += height;
    // Must precede the loop below, which may lay out a span ending in this row and needs this
    // row's height recorded by then.
    rowspan_bookkeeping(region, row.y, pos_y, height, row.is_last, header_height);
    for (std::size_t k = 0; k < open_rowspans_.size();) {
      const Rowspan& rs = open_rowspans_[k];
      const u64 last_row = rs.y + rs.rowspan - 1;
      // A span is also done when its last row lies above this one, which happens if that row was
      // never placed, such as a dropped gutter row.
      bool done = last_row < row.y || (last_row == row.y && row.is_last);
      // Footer rows have high indices but may be placed in the middle of the grid. If rows 3 to 6
      // are spanned, the region breaks after row 4 and the footer starts at row 10, then 6 < 10
      // would close the span too early; it stays open for the next region.
      if (footer_laid_out && row.y >= *footer_laid_out && rs.y < *footer_laid_out) done = false;
      if (!done) {
        ++k;
        continue;
      }
      // Copied, because the erase invalidates the reference rs. k stays put, as the next span
      // slides into its place.
      const Rowspan taken = open_rowspans_[k];
      open_rowspans_.erase(open_rowspans_.begin() + static_cast<std::ptrdiff_t>(k));
      if (auto r = layout_rowspan(taken, &output, header_height, engine); !r) return r;
    }
    // Pushed after the spans that end here, so the row's frame lies above them.
    output.push_frame(Point{Abs::zero(), pos_y}, std::move(row.frame));
    pieces.push_back(RowPiece{height, row.y});
    pos_y += height;
  }
  finish_region_internal(std::move(output), std::move(pieces),
                         FinishedHeaderRowInfo{current_.repeated_row_count,
                                               current_.repeated_headers_end, header_height});
  if (!last) {
    current_.repeated_row_count = 0;
    current_.repeated_headers_end = 0;
    current_.carried_height = Abs::zero();
    current_.carried_heights.clear();
    // The region has advanced by now, so the footer is prepared for the new one. Its height is
    // reserved before the headers are repeated, so they are placed in what remains.
    if (footer_repeats()) {
      if (auto r = prepare_footer(engine, finished_frames_.size()); !r) return r;
    }
    regions_.size.y -= current_.footer_height;
    current_.height_after_repeats = regions_.size.y;
    if (!carried_headers_.empty() || !tentative_headers_.empty()) {
      if (auto r = repeat_headers(engine); !r) return r;
    }
  }
  return {};
}

// Frames and rows are appended together, so one index finds both for a region. The sizes are read
// again only after regions_ advances, and do not yet leave room for a footer; finish_region sees
// to that.
void GridLayouter::finish_region_internal(Frame frame, std::vector<RowPiece> rows,
                                          FinishedHeaderRowInfo info) {
  finished_frames_.push_back(std::move(frame));
  finished_rows_.push_back(std::move(rows));
  regions_.next();
  current_.start_size = regions_.size;
  current_.height_after_repeats = regions_.size.y;
  current_.progress_possible_at_top = regions_.may_progress();
  // Filled only when the grid has headers, so it must not be indexed by region otherwise.
  if (!grid_.headers.empty()) finished_header_info_.push_back(info);
}

}  // namespace morvane::layout::grid
