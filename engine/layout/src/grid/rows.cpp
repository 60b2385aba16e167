// Row sizing: when a row opens a new region, unbreakable row groups, and the heights of
// auto rows (broken into one piece per region), relative and fractional rows.

#include <algorithm>

#include "../flow/flow_internal.hpp"
#include "layouter.hpp"
#include "morvane/layout/shapes.hpp"

namespace morvane::layout::grid {

namespace {

// Places grid rows one at a time, ending the current region whenever the next row or group of rows
// has no room. For a row that is not a gutter, layout_row_internal registers the spanning cells
// that start there, locks any unbreakable group, and then goes by the row's sizing. An auto row is
// first measured into one height per region, then laid out and pushed piece by piece with
// finish_region in between. The count locked_rows_left_ ties the steps together: while it is above
// zero, rows do not break regions on their own and auto rows are measured as unbreakable.
bool is_auto(const Sizing& s) { return std::holds_alternative<std::monostate>(s.v); }

library::Diagnostics infinite(Span span, const char* message) {
  return library::Diagnostics(
      {library::SourceDiagnostic::error(span, library::SharedString(message))});
}

// Merges one cell's per-region heights into the row's: the larger at each place.
void merge_sizes(std::vector<Abs>& resolved, const std::vector<Abs>& sizes) {
  // Merging {15, 5, 8} into {10, 20} gives {15, 20, 8}: a cell that reaches more regions lengthens
  // the row, and a shorter one leaves the tail alone.
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (i < resolved.size()) {
      resolved[i] = resolved[i].max(sizes[i]);
    } else {
      resolved.push_back(sizes[i]);
    }
  }
}

// Whether a frame holds nothing but introspection tags.
bool holds_only_tags(const Frame& frame) {
  for (const auto& [pos, item] : frame.items()) {
    if (const auto* g = std::get_if<library::FrameGroup>(&item.v)) {
      if (!holds_only_tags(g->frame)) return false;
    } else if (!std::holds_alternative<library::TagItem>(item.v)) {
      return false;
    }
  }
  // An empty frame also ends up here and counts as holding only tags.
  return true;
}

}  // namespace

SourceResult<void> GridLayouter::layout_row_internal(u64 y, Engine& engine, u64 instance) {
  if (auto c = check_cancelled(engine); !c) return c;
  // Inside a locked group the region was chosen for the whole group, so a full region is not ended
  // here. A gutter does not open a new region either.
  if (locked_rows_left_ == 0 && regions_.is_full() && !is_gutter_row(y)) {
    if (auto r = finish_region(engine, false); !r) return r;
  }
  if (!is_gutter_row(y)) {
    // Must run before lock_row_group, which may mark the rowspans registered here as unbreakable.
    open_rowspans_at(instance, y);
    if (auto r = lock_row_group(y, engine); !r) return r;
  }
  // A gutter is dropped when nothing has been placed in the region yet, so spacing never leads a
  // region.
  if (!(is_gutter_row(y) && current_.placed_rows.empty())) {
    const Sizing& size = grid_.rows[y];
    if (is_auto(size)) {
      if (auto r = place_auto_row(engine, instance, y); !r) return r;
    } else if (const auto* rel = std::get_if<library::Rel>(&size.v)) {
      if (auto r = place_relative_row(engine, instance, *rel, y); !r) return r;
    } else {
      // A fractional row is only recorded with its share and gets no frame or height here.
      if (!row_mode_.in_repeatable) confirm_headers();
      Row row;
      row.fractional = true;
      row.fr = std::get<Fr>(size.v);
      row.y = y;
      row.instance = instance;
      current_.placed_rows.push_back(std::move(row));
    }
  }
  // Runs for a dropped gutter too, because the simulated group counted that row as well.
  if (locked_rows_left_ > 0) --locked_rows_left_;
  return {};
}

// Records each cell that starts in row y and spans several rows. Its heights are filled in later
// by rowspan_bookkeeping.
void GridLayouter::open_rowspans_at(u64 instance, u64 y) {
  Abs dx;
  for (u64 x = 0; x < grid_.cols.size(); ++x) {
    const GridCellEntry* cell = grid_.cell(x, y);
    if (cell != nullptr && effective_rowspan(*cell) > 1) {
      Rowspan rs;
      rs.x = x;
      rs.y = y;
      rs.instance = instance;
      rs.rowspan = effective_rowspan(*cell);
      rs.dx = dx;
      rs.unbreakable = !cell->breakable;
      rs.is_being_repeated = row_mode_.repeat_copy;
      open_rowspans_.push_back(std::move(rs));
    }
    // Advances past columns without a cell too, so dx stays the true offset of the next column.
    dx += column_widths_[x];
  }
}

// Gives how many rows, counted from y, must stay together because of unbreakable cells starting
// there. Unbreakable cells spanning 1 and 3 rows give 3; zero means the row locks nothing.
u64 GridLayouter::locking_span_at(u64 y) const {
  u64 span = 0;
  if (is_gutter_row(y)) return 0;
  for (u64 x = 0; x < grid_.cols.size(); ++x) {
    const GridCellEntry* cell = grid_.cell(x, y);
    if (cell != nullptr && !cell->breakable) span = std::max(span, effective_rowspan(*cell));
  }
  return span;
}

// Finds the group of rows starting at y that may not be split, moves on to a region with room for
// it, and sets the countdown. While a group is still running, the countdown is left as it is.
SourceResult<void> GridLayouter::lock_row_group(u64 y, Engine& engine) {
  if (locked_rows_left_ == 0) {
    std::optional<u64> count;
    // The rows of a footer that does not repeat are kept together up to the end of the grid,
    // whatever their cells allow.
    if (grid_.footer && !grid_.footer->repeated && y >= grid_.footer->inner.start)
      count = grid_.rows.size() - grid_.footer->inner.start;
    auto group = simulate_unbreakable_row_group(y, count, regions_.full_height, engine, 0);
    if (!group) return std::unexpected(std::move(group.error()));
    // Caps the number of breaks so that the loop ends even if the group fits no region.
    const std::size_t bound = finished_frames_.size() + regions_.later_heights.size() + 2;
    while (!regions_.size.y.fits(group->height) && may_progress_past_repeats() &&
           finished_frames_.size() < bound) {
      if (auto r = finish_region(engine, false); !r) return r;
    }
    // The group is empty when no cell locks the row, so the count stays zero and the row may
    // break.
    locked_rows_left_ = group->rows.size();
  }
  // The count includes row y itself. In a group of four rows, a cell starting in the second sees 3
  // left, so a span of 3 is marked and a span of 4 is not.
  if (locked_rows_left_ > 1) {
    // A spanning cell wholly inside an unbreakable group cannot break either.
    for (Rowspan& rs : open_rowspans_)
      if (rs.y == y && rs.rowspan <= locked_rows_left_) rs.unbreakable = true;
  }
  return {};
}

// Predicts the rows and total height of an unbreakable group without placing them. With a count,
// exactly that many rows are taken unless the grid ends first; without one, the group grows as its
// rows are visited.
SourceResult<LockedGroup> GridLayouter::simulate_unbreakable_row_group(u64 first,
                                                                       std::optional<u64> count,
                                                                       Abs full, Engine& engine,
                                                                       u64 instance) {
  LockedGroup group;
  u64 left = count.value_or(0);
  for (u64 y = first; y < grid_.rows.size(); ++y) {
    // A later row can extend the group. If row 0 locks 2 rows and row 1 locks 3, the count goes 2,
    // then max(1, 3) = 3, and the group covers rows 0 to 3.
    if (!count) left = std::max(left, locking_span_at(y));
    if (left == 0) break;
    // Stays zero for a fractional row and for an auto row that no cell gives a height.
    Abs height;
    const Sizing& size = grid_.rows[y];
    if (const auto* rel = std::get_if<library::Rel>(&size.v)) {
      height = resolve_rel_track(*rel, full);
    } else if (is_auto(size)) {
      // The nonzero count makes the measurement unbreakable, so the first height is enough.
      // Passing the group lets a spanning cell subtract the group's earlier rows, which are not
      // placed yet.
      auto heights = measure_auto_row(engine, instance, y, false, left, &group);
      if (!heights) return std::unexpected(std::move(heights.error()));
      if (*heights && !(*heights)->empty()) height = (*heights)->front();
    }
    group.rows.emplace_back(y, height);
    group.height += height;
    if (--left == 0) break;
  }
  return group;
}

// Works out the regions in which a cell is measured for an auto row. A cell spanning rows is
// offered the space it has had since its start, not just what is left now, and the caller
// subtracts the part already covered.
CellMeasure GridLayouter::prepare_auto_row_cell_measurement(u64 px, u64 py,
                                                            const GridCellEntry& cell,
                                                            bool breakable,
                                                            const LockedGroup* group) {
  CellMeasure m;
  const u64 span = effective_rowspan(cell);
  m.width = spanned_width(cell, px);
  const Abs reserved = current_.carried_height + current_.footer_height;
  // Later regions lose the height of repeated headers and footer. Only then is an adjusted list
  // built in own_backlog; otherwise the grid's own list is borrowed, and the own flag tells the
  // caller which one to read.
  const bool deduct =
      breakable && (!carried_headers_.empty() || !tentative_headers_.empty() || footer_repeats());
  const auto deduction = [&] {
    if (deduct) {
      m.own = true;
      for (const Abs h : regions_.later_heights) m.own_backlog.push_back(h - reserved);
      if (regions_.final_height) m.last = *regions_.final_height - reserved;
    } else {
      m.backlog = regions_.later_heights;
      m.last = regions_.final_height;
    }
  };
  if (span == 1) {
    m.height = breakable ? regions_.size.y : Abs::inf();
    deduction();
    m.full = breakable ? regions_.full_height : Abs::inf();
    return m;
  }
  // Adds up what the span already covers in this region, from placed rows and from earlier rows of
  // a simulated group. Fractional rows are skipped, as their height is not known yet.
  const u64 end = py + span;
  for (const Row& r : current_.placed_rows)
    if (!r.fractional && r.y >= py && r.y < end) m.height_here += r.frame.height();
  if (group != nullptr)
    for (const auto& [gy, gh] : group->rows)
      if (gy >= py && gy < end) m.height_here += gh;
  const Rowspan* open = nullptr;
  for (const Rowspan& rs : open_rowspans_)
    if (rs.x == px && rs.y == py) open = &rs;
  // The cell began in an earlier region, so its recorded heights are replayed to make it break at
  // the same places. With heights {100, 200}, it starts at 100, continues with 200, and its third
  // frame is the first that concerns the current region.
  if (open != nullptr && !open->heights.empty()) {
    m.frames_before = open->heights.size();
    m.own = true;
    m.own_backlog.assign(open->heights.begin() + 1, open->heights.end());
    // The current region is offered at its full height below the repeats, because height_here is
    // subtracted after measuring.
    m.own_backlog.push_back(breakable ? current_.height_after_repeats : Abs::inf());
    if (breakable)
      for (const Abs h : regions_.later_heights) m.own_backlog.push_back(h - reserved);
    m.height = open->heights.front();
    m.full = open->region_full;
    if (regions_.final_height) m.last = *regions_.final_height - reserved;
  } else {
    // With 30 already covered and 70 left in the region, the cell is offered 100.
    m.height = breakable ? m.height_here + regions_.size.y : Abs::inf();
    deduction();
    m.full = breakable ? regions_.full_height : Abs::inf();
  }
  return m;
}

// Returns the row's height in each region it reaches, starting with the current one. An empty list
// means no cell asks for height; no list at all means the row should start in the next region,
// which is returned only if can_skip is set.
SourceResult<std::optional<std::vector<Abs>>> GridLayouter::measure_auto_row(
    Engine& engine, u64 instance, u64 y, bool can_skip, u64 left, const LockedGroup* group) {
  const bool breakable = left == 0;
  std::vector<Abs> resolved;
  std::vector<std::tuple<u64, u64, std::vector<Abs>>> deferred;
  for (u64 x = 0; x < grid_.cols.size(); ++x) {
    const auto pos = grid_.parent_cell_position(x, y);
    // A cell covering several columns is measured once, at its first column. The lookup also finds
    // cells that started in rows above.
    if (!pos || pos->first != x) continue;
    const GridCellEntry& cell = *grid_.cell(pos->first, pos->second);
    const u64 span = effective_rowspan(cell);
    const u64 last_row = std::min<u64>(grid_.rows.size(), pos->second + span) - 1;
    // Only the last auto row of a span grows for the cell. With rows 2 to 4 spanned and rows 2 and
    // 3 auto, row 2 ignores the cell and row 3 takes what is still missing.
    if (span > 1) {
      u64 last_auto = pos->second;
      for (u64 r = pos->second; r <= last_row; ++r)
        if (is_auto(grid_.rows[r])) last_auto = r;
      if (last_auto != y) continue;
    }
    CellMeasure m =
        prepare_auto_row_cell_measurement(pos->first, pos->second, cell, breakable, group);
    const std::span<const Abs> backlog = m.own ? std::span<const Abs>(m.own_backlog) : m.backlog;
    Regions pod;
    pod.size = Size{m.width, m.height};
    pod.full_height = m.full;
    if (breakable) {
      pod.axis_flags = regions_.axis_flags;
      pod.later_heights = backlog;
      pod.final_height = m.last;
    } else {
      pod.axis_flags = regions_.axis_flags;
      // An unbreakable cell that started in an earlier region still needs its replayed heights, or
      // its frames would not line up with frames_before.
      if (m.frames_before > 0) pod.later_heights = backlog;
    }
    auto frag =
        layout_cell(cell, engine, pos->first, pos->second, instance, pod, row_mode_.repeat_copy);
    if (!frag) return std::unexpected(std::move(frag.error()));
    const auto& frames = frag->frames;
    // Only tags would land in this region while real content follows in a later one, so the row is
    // better moved as a whole. If the later frames hold nothing but tags too, the row stays.
    if (can_skip && breakable && frames.size() > m.frames_before &&
        holds_only_tags(frames[m.frames_before])) {
      for (std::size_t i = m.frames_before + 1; i < frames.size(); ++i)
        if (!holds_only_tags(frames[i])) return std::optional<std::vector<Abs>>();
    }
    std::vector<Abs> sizes;
    for (std::size_t i = m.frames_before; i < frames.size(); ++i)
      sizes.push_back(frames[i].height());
    if (span == 1) {
      merge_sizes(resolved, sizes);
      // Only the row being placed: a simulation may measure rows further down meanwhile.
      if (keep_measured_ && y == measured_row_ && breakable && frames.size() == 1)
        measured_[x] = frames.front();
      continue;
    }
    // The rows already there hold the whole cell, so it asks nothing of this row.
    if (sizes.size() <= 1 && (sizes.empty() || sizes.front() <= m.height_here)) continue;
    // A first frame of 120 with 50 already covered leaves 70 for this row. The floor at zero
    // matters when the cell goes on into later regions but needs nothing more here.
    sizes.front() = (sizes.front() - m.height_here).max(Abs::zero());
    // Gutters still to come may be dropped at a region break, so the height they add cannot simply
    // be summed. Deferral requires a breakable row, which also keeps the group simulation, always
    // measuring with a nonzero count, from coming back here.
    if (y != last_row && grid_.has_gutter && breakable && last_row >= y + left) {
      deferred.emplace_back(pos->second, span, std::move(sizes));
      continue;
    }
    // Relative rows still to come in the span will hold the end of the cell, so their height is
    // taken off. Fractional rows count for nothing.
    Abs covered;
    for (u64 r = y + 1; r <= last_row; ++r)
      if (const auto* rel = std::get_if<library::Rel>(&grid_.rows[r].v))
        covered += resolve_rel_track(*rel, regions_.full_height);
    rowspans::subtract_end_sizes(sizes, covered);
    merge_sizes(resolved, sizes);
  }
  // Must follow the loop, since the deferred cells are compared with the heights all the other
  // cells need.
  if (!deferred.empty()) {
    if (auto r = size_deferred_rowspans(engine, instance, y, left, group, deferred, resolved); !r)
      return std::unexpected(std::move(r.error()));
  }
  return std::optional<std::vector<Abs>>(std::move(resolved));
}

SourceResult<void> GridLayouter::place_auto_row(Engine& engine, u64 instance, u64 y) {
  // Keeps single-frame cell layouts from the measurement for reuse, and drops them on each way
  // out, errors included. Calling stop twice is harmless.
  struct Keep {
    GridLayouter& l;
    Keep(GridLayouter& g, u64 row) : l(g) {
      l.measured_.assign(l.grid_.cols.size(), std::nullopt);
      l.measured_row_ = row;
      l.keep_measured_ = true;
    }
    void stop() {
      l.keep_measured_ = false;
      l.measured_.clear();
    }
    ~Keep() { stop(); }
  } keep(*this, y);
  auto measured = measure_auto_row(engine, instance, y, true, locked_rows_left_, nullptr);
  if (!measured) return std::unexpected(std::move(measured.error()));
  // After the break the row is measured again for the new region, with skipping off so that it
  // cannot ask for another break.
  if (!*measured) {
    keep.stop();
    if (auto r = finish_region(engine, false); !r) return r;
    measured = measure_auto_row(engine, instance, y, false, locked_rows_left_, nullptr);
    if (!measured) return std::unexpected(std::move(measured.error()));
  }
  // Recording ends here, but the kept frames must last until the single row has been laid out.
  keep_measured_ = false;
  std::vector<Abs> heights = measured->value_or(std::vector<Abs>{});
  // No cell needs height, so no row is pushed at all.
  if (heights.empty()) return {};
  if (heights.size() == 1) {
    const Abs h = heights.front();
    auto frame = layout_single_row(engine, instance, h, y);
    keep.stop();
    if (!frame) return std::unexpected(std::move(frame.error()));
    push_row(std::move(*frame), y, true);
    if (row_mode_.measured_height) *row_mode_.measured_height += h;
    return {};
  }
  // Every piece but the last fills the region it occupies.
  const bool fraction_here = std::any_of(current_.placed_rows.begin(), current_.placed_rows.end(),
                                         [](const Row& r) { return r.fractional; });
  auto it = regions_.iter();
  const Abs reserved = current_.carried_height + current_.footer_height;
  for (std::size_t i = 0; i + 1 < heights.size(); ++i) {
    const auto region = it.next();
    if (!region) break;
    // A fractional row in this region takes up the remaining space, so the first piece keeps its
    // measured height.
    if (i == 0 && fraction_here) continue;
    // The current region's height is already what remains, while later ones still lose their
    // repeats. With heights {40, 150, 25}, 60 left, a next region of 200 and 30 reserved, the
    // pieces become {60, 170, 25}.
    const Abs target = i > 0 ? region->y - reserved : region->y;
    heights[i] = heights[i].max(target);
  }
  auto frames = layout_row_pieces(engine, instance, heights, y);
  if (!frames) return std::unexpected(std::move(frames.error()));
  for (std::size_t i = 0; i < frames->size(); ++i) {
    const bool last = i + 1 == frames->size();
    push_row(std::move((*frames)[i]), y, last);
    if (!last) {
      if (auto r = finish_region(engine, false); !r) return r;
    }
  }
  return {};
}

// Lays out a row broken over regions, with one frame per height. The list must not be empty, since
// the first height is the first region and the rest are the backlog.
SourceResult<std::vector<Frame>> GridLayouter::layout_row_pieces(Engine& engine, u64 instance,
                                                                 const std::vector<Abs>& heights,
                                                                 u64 y) {
  if (!total_width_.is_finite())
    return std::unexpected(infinite(span_, "cannot create grid with infinite width"));
  for (const Abs h : heights)
    if (!h.is_finite())
      return std::unexpected(infinite(span_, "cannot create grid with infinite height"));
  std::vector<Frame> out;
  out.reserve(heights.size());
  for (const Abs h : heights) out.push_back(Frame::soft(Size{total_width_, h}));
  const std::span<const Abs> backlog = std::span<const Abs>(heights).subspan(1);
  Abs dx;
  for (u64 x = 0; x < grid_.cols.size(); ++x) {
    const GridCellEntry* cell = grid_.cell(x, y);
    // Cells spanning rows are left to layout_rowspan, which runs once their heights are known.
    if (cell != nullptr && cell->rowspan == 1) {
      const Abs width = spanned_width(*cell, x);
      Regions pod;
      pod.size = Size{width, heights.front()};
      pod.full_height = regions_.full_height;
      pod.later_heights = backlog;
      pod.axis_flags = {true, true};
      auto frag = layout_cell(*cell, engine, x, y, instance, pod, row_mode_.repeat_copy);
      if (!frag) return std::unexpected(std::move(frag.error()));
      // Right to left, offsets are mirrored: in a total width of 300, a cell 100 wide at offset 50
      // lands at 150.
      const Abs at = rtl_ ? total_width_ - dx - width : dx;
      for (std::size_t i = 0; i < frag->frames.size() && i < out.size(); ++i)
        out[i].push_frame(Point{at, Abs::zero()}, std::move(frag->frames[i]));
    }
    dx += column_widths_[x];
  }
  return out;
}

// The height is resolved against the full region, not the space left, and the row is laid out
// once, before any break. The same frame is then placed in whichever region has room.
SourceResult<void> GridLayouter::place_relative_row(Engine& engine, u64 instance,
                                                    const library::Rel& size, u64 y) {
  const Abs height = resolve_rel_track(size, regions_.full_height);
  auto frame = layout_single_row(engine, instance, height, y);
  if (!frame) return std::unexpected(std::move(frame.error()));
  if (row_mode_.measured_height) *row_mode_.measured_height += height;
  const std::size_t bound = finished_frames_.size() + regions_.later_heights.size() + 2;
  // A row in a locked group is placed where it is, since lock_row_group already looked for a
  // region for the whole group.
  while (locked_rows_left_ == 0 && !regions_.size.y.fits(frame->height()) &&
         may_progress_past_repeats() && finished_frames_.size() < bound) {
    if (auto r = finish_region(engine, false); !r) return r;
    // A gutter is not carried to the top of a new region.
    if (is_gutter_row(y)) return {};
  }
  push_row(std::move(*frame), y, true);
  return {};
}

}  // namespace morvane::layout::grid
