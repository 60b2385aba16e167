// Cells spanning rows: registered where they start, their per-region heights collected as
// their rows are placed, and laid out once when their last row is known. An auto row that
// must grow for such a cell across region breaks with gutter is sized by walking the
// following rows through simulated regions, at most five times.

#include <algorithm>

#include "../flow/flow_internal.hpp"
#include "layouter.hpp"
#include "morvane/layout/shapes.hpp"

namespace morvane::layout::grid {

namespace {

// Handles a spanning cell both after and before its rows are placed. As rows land,
// rowspan_bookkeeping records the cell's first region, its offset there and one height per region,
// and layout_rowspan turns that record into frames pushed onto finished regions or the current
// one. Looking ahead, size_deferred_rowspans decides how much an auto row must grow for cells that
// measure_auto_row set aside. It walks the later rows on a copy of the regions held in a
// Simulator, so the grid's real regions do not move.
bool is_auto(const Sizing& s) { return std::holds_alternative<std::monostate>(s.v); }

constexpr int kMaxAttempts = 5;

}  // namespace

void GridLayouter::rowspan_bookkeeping(std::size_t region, u64 y, Abs pos_y, Abs height,
                                       bool is_last, Abs) {
  for (Rowspan& rs : open_rowspans_) {
    // Rows outside the span add nothing.
    if (y < rs.y || y >= rs.y + rs.rowspan) continue;
    // A row whose last piece has been counted is not added twice.
    if (rs.max_resolved_row && y <= *rs.max_resolved_row) continue;
    // Starts the record at the first row seen, and starts it over if the row turns up in an
    // earlier region than the one recorded.
    if (!rs.first_region || *rs.first_region > region) {
      rs.first_region = region;
      rs.dy = pos_y;
      rs.region_full = regions_.full_height;
      rs.heights.clear();
    }
    while (*rs.first_region + rs.heights.size() < region + 1) rs.heights.push_back(Abs::zero());
    // The padding before this keeps heights[i] tied to region first_region + i. A cell with one
    // height from region 2 whose next row lands in region 4 gets two zero entries, and the height
    // goes to the last.
    rs.heights.back() += height;
    // A row broken over regions stays open until its last piece, so each piece is added to its own
    // region.
    if (is_last) rs.max_resolved_row = y;
  }
}

SourceResult<void> GridLayouter::layout_rowspan(const Rowspan& rs, Frame* current, Abs header_dy,
                                                Engine& engine) {
  // None of the cell's rows has been recorded, so there is nowhere to draw it.
  if (rs.heights.empty() || !rs.first_region) return {};
  const GridCellEntry* cell = grid_.cell(rs.x, rs.y);
  if (cell == nullptr) return {};
  const Abs width = spanned_width(*cell, rs.x);
  const Abs x = rtl_ ? total_width_ - (rs.dx + width) : rs.dx;
  Regions pod;
  pod.size = Size{width, rs.heights.front()};
  pod.full_height = rs.heights.front();
  pod.later_heights = std::span<const Abs>(rs.heights).subspan(1);
  pod.axis_flags = {true, true};
  // Sizes relative to the region would depend on the cell's own content if an auto row's height
  // were the base, so a breakable cell over an auto row uses the full region height. Otherwise the
  // base is the first recorded height.
  if (!rs.unbreakable) {
    const u64 end = std::min<u64>(grid_.rows.size(), rs.y + rs.rowspan);
    for (u64 r = rs.y; r < end; ++r)
      if (is_auto(grid_.rows[r])) {
        pod.full_height = rs.region_full;
        break;
      }
  }
  auto frag = layout_cell(*cell, engine, rs.x, rs.y, rs.instance, pod, rs.is_being_repeated);
  if (!frag) return std::unexpected(std::move(frag.error()));
  // Indexes finished regions first; the index just past them means the region being built, which
  // is reachable only if the caller passed it in as current.
  std::size_t target = *rs.first_region;
  for (std::size_t i = 0; i < frag->frames.size(); ++i, ++target) {
    Frame* into = nullptr;
    Abs dy;
    if (target < finished_frames_.size()) {
      into = &finished_frames_[target];
      // A continued piece starts below the headers repeated in its region, while the first piece
      // goes to the recorded offset dy.
      if (i > 0)
        dy = target < finished_header_info_.size()
                 ? finished_header_info_[target].repeated_rows_height
                 : Abs::zero();
    } else if (target == finished_frames_.size() && current != nullptr) {
      into = current;
      if (i > 0) dy = header_dy;
    } else {
      break;
    }
    if (i == 0) dy = rs.dy;
    into->push_frame(Point{x, dy}, std::move(frag->frames[i]));
  }
  return {};
}

namespace {

// A walk through regions that predicts where the rows after an auto row land, without
// laying anything out.
struct Simulator {
  Regions regions;
  u64 regions_done = 0;
  Abs header_height, footer_height, height_after_repeats;
  bool progress_possible_at_top = false;
  // The height that walked rows give to the cell, and the part of it owed to the latest gutter,
  // which has to be taken back if a region break follows.
  Abs spanned_height, last_gutter_height;

  // Moving on helps if the region could already progress at its top, or if the last height repeats
  // and something has been placed below the repeats.
  bool may_progress_past_repeats() const {
    return progress_possible_at_top ||
           (regions.final_height && regions.size.y != height_after_repeats);
  }
};

}  // namespace

SourceResult<void> GridLayouter::size_deferred_rowspans(
    Engine& engine, u64 instance, u64 y, u64 left, const LockedGroup* group,
    std::vector<std::tuple<u64, u64, std::vector<Abs>>>& deferred, std::vector<Abs>& resolved) {
  // Kept from before the merge as the height the row has anyway, so that only growth beyond it is
  // worked out.
  const std::optional<Abs> last_resolved =
      resolved.empty() ? std::nullopt : std::optional(resolved.back());
  std::vector<Abs> simulated;
  u64 max_row = y;
  for (const auto& [row, span, sizes] : deferred) {
    // With resolved {100, 40} and a deferred cell of {100, 60, 30}, resolved becomes {100, 60} and
    // simulated {30}.
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      if (i < resolved.size()) {
        resolved[i] = resolved[i].max(sizes[i]);
      } else if (const std::size_t j = i - resolved.size(); j < simulated.size()) {
        simulated[j] = simulated[j].max(sizes[i]);
      } else {
        simulated.push_back(sizes[i]);
      }
    }
    max_row = std::max<u64>(max_row, std::min<u64>(grid_.rows.size(), row + span) - 1);
  }
  // The other cells already make the row tall enough, so no walk is needed.
  if (simulated.empty() && (resolved.empty() || resolved.back() == *last_resolved)) return {};
  // The last piece shares its region with the rows that follow, so it joins the simulation. The
  // example becomes resolved {100} and simulated {60, 30}.
  if (!resolved.empty()) {
    simulated.insert(simulated.begin(), resolved.back());
    resolved.pop_back();
  }
  const Abs reserved = current_.carried_height + current_.footer_height;
  Regions start = regions_;
  if (group != nullptr) start.size.y -= group->height;
  // Moves the copy to the region holding the row's last piece, taking off the repeats in each new
  // region.
  for (std::size_t i = 0; i < resolved.size(); ++i) {
    start.next();
    ++instance;
    start.size.y -= reserved;
  }
  if (last_resolved) start.size.y -= *last_resolved;
  // What growth and later rows must cover together: in the example, 60 + 30 - 40 = 50.
  Abs need;
  for (const Abs s : simulated) need += s;
  need -= last_resolved.value_or(Abs::zero());
  const std::size_t bound = regions_.later_heights.size() + 2;

  const auto predict = [&](Simulator& sim, const Header& h) -> SourceResult<Abs> {
    auto g = simulate_unbreakable_row_group(h.inner.start, h.inner.end - h.inner.start,
                                            sim.regions.full_height, engine, sim.regions_done);
    if (!g) return std::unexpected(std::move(g.error()));
    return g->height;
  };
  // Repeated rows are measured anew for each region, since their relative heights follow that
  // region's full height.
  const auto predict_repeats = [&](Simulator& sim) -> SourceResult<void> {
    if (!carried_headers_.empty() || !tentative_headers_.empty()) {
      sim.header_height = Abs::zero();
      for (const Header* h : carried_headers_) {
        auto r = predict(sim, *h);
        if (!r) return std::unexpected(std::move(r.error()));
        sim.header_height += *r;
      }
      for (const Header& h : tentative_headers_) {
        if (!h.repeated) continue;
        auto r = predict(sim, h);
        if (!r) return std::unexpected(std::move(r.error()));
        sim.header_height += *r;
      }
    }
    if (footer_repeats()) {
      // Wraps the footer's rows as a header so that predict can measure them too.
      const Header as_rows{
          library::GridHeaderRows{grid_.footer->inner.start, grid_.footer->inner.end, 1, false},
          true};
      auto r = predict(sim, as_rows);
      if (!r) return std::unexpected(std::move(r.error()));
      sim.footer_height = *r;
    }
    return {};
  };
  const auto sim_finish = [&](Simulator& sim) -> SourceResult<void> {
    // A gutter right before a break disappears, so the cell loses its height.
    sim.spanned_height -= sim.last_gutter_height;
    sim.last_gutter_height = Abs::zero();
    sim.regions.next();
    ++sim.regions_done;
    sim.progress_possible_at_top = sim.regions.may_progress();
    if (auto r = predict_repeats(sim); !r) return r;
    bool skipped = false;
    // Passes over regions too small for the repeats themselves. The repeats are then predicted
    // again, as the new region may give them other heights.
    for (std::size_t k = 0;
         k < bound && !sim.regions.size.y.fits(sim.header_height + sim.footer_height) &&
         sim.regions.may_progress();
         ++k) {
      sim.regions.next();
      ++sim.regions_done;
      skipped = true;
    }
    if (skipped)
      if (auto r = predict_repeats(sim); !r) return r;
    sim.regions.size.y -= sim.header_height + sim.footer_height;
    sim.height_after_repeats = sim.regions.size.y;
    return {};
  };

  // How far the row has grown beyond last_resolved. Growth pushes the later rows down, which can
  // change where they break and which gutters vanish, so each increase needs a fresh walk.
  Abs extra;
  for (int attempts = 0;;) {
    Simulator sim;
    sim.regions = start;
    sim.regions_done = instance;
    sim.header_height = current_.carried_height;
    sim.footer_height = current_.footer_height;
    sim.height_after_repeats = current_.height_after_repeats;
    sim.progress_possible_at_top = current_.progress_possible_at_top;
    u64 counter = left;
    // A cell is deferred only at the last auto row of its span, so the rows walked here are
    // relative or fractional and need no measuring of their own. Fractional ones add nothing.
    for (u64 r = y + 1; r <= max_row; ++r) {
      if ((sim.spanned_height + extra).fits(need)) break;
      // Groups are found and moved as lock_row_group would do it, so the predicted breaks follow
      // the real ones.
      if (counter == 0) {
        auto g =
            simulate_unbreakable_row_group(r, std::nullopt, sim.regions.full_height, engine, 0);
        if (!g) return std::unexpected(std::move(g.error()));
        for (std::size_t k = 0;
             k < bound && !sim.regions.size.y.fits(g->height) && sim.may_progress_past_repeats();
             ++k)
          if (auto f = sim_finish(sim); !f) return f;
        counter = g->rows.size();
      }
      const Sizing& size = grid_.rows[r];
      if (const auto* rel = std::get_if<library::Rel>(&size.v)) {
        const Abs h = resolve_rel_track(*rel, sim.regions.full_height);
        sim.spanned_height += h;
        if (is_gutter_row(r)) sim.last_gutter_height = h;
        bool finished = false;
        // Inside a group the region was already settled, so single rows do not break.
        if (counter == 0) {
          for (std::size_t k = 0;
               k < bound && !sim.regions.size.y.fits(h) && sim.may_progress_past_repeats(); ++k) {
            if (auto f = sim_finish(sim); !f) return f;
            finished = true;
          }
        }
        // A gutter that caused the break is not carried over, so it takes no room in the new
        // region.
        if (!(finished && is_gutter_row(r))) sim.regions.size.y -= h;
      } else if (!is_auto(size) && is_gutter_row(r)) {
        sim.last_gutter_height = Abs::zero();
      }
      if (counter > 0) --counter;
    }
    if ((sim.spanned_height + extra).fits(need)) {
      // The later rows hold need - extra. With need 50 and extra 20, taking 30 off the 90 in
      // simulated leaves 60, which is last_resolved plus the growth.
      rowspans::subtract_end_sizes(simulated, need - extra);
      if (last_resolved) {
        if (simulated.empty()) {
          simulated.push_back(*last_resolved);
        } else {
          simulated.front() = simulated.front().max(*last_resolved);
        }
      }
      break;
    }
    ++attempts;
    // Only the increase since the last attempt is taken from the start, which already reflects the
    // earlier growth. If rows cover 30 of 50, extra becomes 20; if the next walk then covers only
    // 20, extra becomes 30 and grow is 10.
    const Abs amount = need - sim.spanned_height;
    Abs grow = amount - extra;
    // Growth beyond the room left in the region spills into the next ones, each reduced by its
    // repeats.
    for (std::size_t k = 0; k < bound && grow > Abs::zero() && start.size.y < grow; ++k) {
      grow = (grow - start.size.y).max(Abs::zero());
      start.next();
      start.size.y -= reserved;
      ++instance;
    }
    start.size.y -= grow;
    extra = amount;
    if (attempts == kMaxAttempts) {
      // The walk did not settle: take the fixed rows after the auto row as they stand.
      Abs fixed;
      for (u64 r = y + 1; r <= max_row; ++r) {
        // Gutters are left out because a break may drop them, which errs towards a taller row.
        if (is_gutter_row(r)) continue;
        if (const auto* rel = std::get_if<library::Rel>(&grid_.rows[r].v))
          fixed += resolve_rel_track(*rel, regions_.full_height);
      }
      rowspans::subtract_end_sizes(simulated, fixed);
      break;
    }
  }
  // Puts back the last piece taken out of resolved above, now at its final height, followed by the
  // pieces in later regions.
  resolved.insert(resolved.end(), simulated.begin(), simulated.end());
  return {};
}

}  // namespace morvane::layout::grid
