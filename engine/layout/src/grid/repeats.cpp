// Headers and footers: headers met in the row loop, kept from standing alone at a region's
// bottom, repeated at the top of later regions by level; footers reserved in every region
// and laid out at its bottom.

#include <algorithm>

#include "layouter.hpp"

namespace morvane::layout::grid {

// Accepts the tentative headers for good: the repeating ones join the carried list and the orphan
// mark is dropped. The stored pointers stay valid after the reset because the span does not own
// the headers.
void GridLayouter::confirm_headers() {
  current_.orphan_mark.reset();
  for (const Header& h : tentative_headers_)
    if (h.repeated) carried_headers_.push_back(&h);
  tentative_headers_ = {};
}

// Simulates each header as an unbreakable group and adds up the heights without placing a row; an
// empty list gives zero.
SourceResult<Abs> GridLayouter::measure_headers(std::span<const Header* const> headers, Abs full,
                                                Engine& engine, u64 instance) {
  Abs total;
  for (const Header* h : headers) {
    auto group = simulate_unbreakable_row_group(h->inner.start, h->inner.end - h->inner.start, full,
                                                engine, instance);
    if (!group) return std::unexpected(std::move(group.error()));
    total += group->height;
  }
  return total;
}

// Lays out the header's rows in order and returns their summed height. Callers add the rows to the
// locked count beforehand.
SourceResult<Abs> GridLayouter::place_header_rows(const Header& header, Engine& engine,
                                                  u64 instance, bool repeat_copy) {
  Abs height;
  for (u64 y = header.inner.start; y < header.inner.end; ++y) {
    RowMode mode;
    // Starts at zero rather than unset; the height is read back from the mode that the row layout
    // returns.
    mode.measured_height = Abs::zero();
    mode.in_repeatable = true;
    mode.repeat_copy = repeat_copy;
    auto left = layout_row_with_mode(y, engine, instance, mode);
    if (!left) return std::unexpected(std::move(left.error()));
    height += left->measured_height.value_or(Abs::zero());
  }
  return height;
}

// Called once per header met, with a counter the caller keeps between calls. A header directly
// followed by another only raises the counter; the last of the run lays out the whole group. For
// headers over rows 0 and 1, the first call returns early and the second handles both.
SourceResult<void> GridLayouter::meet_headers(std::size_t& counter, Engine& engine) {
  ++counter;
  const std::span<const Header> consecutive = headers_ahead_.first(counter);
  const std::span<const Header> rest = headers_ahead_.subspan(counter);
  const Header& last = consecutive.back();
  // The next header joins this group when it follows at once.
  if (!rest.empty() && !last.inner.short_lived && !rest.front().inner.short_lived &&
      rest.front().inner.start == last.inner.end)
    return {};
  // Moves on before any layout; the group remains usable since it views the same storage.
  headers_ahead_ = rest;
  counter = 0;
  // A new header stops the repetition of every header of its level or deeper.
  const std::uint32_t level = consecutive.front().inner.level;
  // The kept prefix relies on levels rising along the carried list. With levels 1, 2 and 3 carried
  // and a new header of level 2, one header stays.
  std::size_t keep = 0;
  while (keep < carried_headers_.size() && carried_headers_[keep]->inner.level < level) ++keep;
  // The heights must leave the sum before the list is cut. The list can also be shorter than the
  // kept count, in which case it is not resized.
  for (std::size_t i = keep; i < current_.carried_heights.size(); ++i)
    current_.carried_height -= current_.carried_heights[i];
  carried_headers_.resize(keep);
  if (current_.carried_heights.size() > keep) current_.carried_heights.resize(keep);
  // Short-lived headers never become tentative, so they are not carried on to later regions.
  // Earlier tentative ones are confirmed first.
  if (last.inner.short_lived) {
    confirm_headers();
    auto r = layout_new_headers(consecutive, true, engine);
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
  }
  auto marked = layout_new_headers(consecutive, false, engine);
  if (!marked) return std::unexpected(std::move(marked.error()));
  // Has to precede the confirmation below, which reads this span. Without a new orphan mark there
  // is nothing to wait for and the headers are accepted at once.
  tentative_headers_ = consecutive;
  if (!*marked) confirm_headers();
  return {};
}

// Places a group of headers together and tells whether it set an orphan mark for them.
SourceResult<bool> GridLayouter::layout_new_headers(std::span<const Header> headers,
                                                    bool short_lived, Engine& engine) {
  std::vector<const Header*> list;
  for (const Header& h : headers) list.push_back(&h);
  auto h = measure_headers(list, regions_.full_height, engine, 0);
  if (!h) return std::unexpected(std::move(h.error()));
  // Ends the search when no region is tall enough: with 1 finished frame and 3 later heights, it
  // stops at 6 finished frames.
  const std::size_t bound = finished_frames_.size() + regions_.later_heights.size() + 2;
  while (locked_rows_left_ == 0 && !regions_.size.y.fits(*h) && may_progress_past_repeats() &&
         finished_frames_.size() < bound) {
    if (auto r = finish_region(engine, false); !r) return std::unexpected(std::move(r.error()));
  }
  const bool mark = !short_lived && !current_.orphan_mark && may_progress_past_repeats();
  // Taken before the rows are placed, so it is the index of the group's first row.
  if (mark) current_.orphan_mark = current_.placed_rows.size();
  // True while no height has been used since the repeated part. Repeating headers placed now
  // extend that part, until the first header that does not repeat ends it.
  bool at_top = regions_.size.y == current_.height_after_repeats;
  // All rows of the group are locked in advance, because the loops that look for another region
  // run only at a locked count of zero.
  for (const Header& header : headers) locked_rows_left_ += header.inner.end - header.inner.start;
  for (const Header& header : headers) {
    auto height = place_header_rows(header, engine, 0, false);
    if (!height) return std::unexpected(std::move(height.error()));
    if (!short_lived && header.repeated) {
      current_.carried_height += *height;
      current_.carried_heights.push_back(*height);
      if (at_top) current_.height_after_repeats = regions_.size.y;
    } else {
      at_top = false;
    }
  }
  return mark;
}

// Fills the top of a new region: carried headers as repeat copies, then the tentative ones as
// originals, since they are not confirmed yet. If they do not fit together, regions are skipped
// first.
SourceResult<void> GridLayouter::repeat_headers(Engine& engine) {
  const u64 instance = finished_frames_.size();
  std::vector<const Header*> all(carried_headers_.begin(), carried_headers_.end());
  for (const Header& h : tentative_headers_) all.push_back(&h);
  auto h = measure_headers(all, regions_.full_height, engine, instance);
  if (!h) return std::unexpected(std::move(h.error()));
  if (locked_rows_left_ == 0 && !regions_.size.y.fits(*h) && may_progress_past_repeats()) {
    const std::size_t bound = finished_frames_.size() + regions_.later_heights.size() + 2;
    while (!regions_.size.y.fits(*h) && may_progress_past_repeats() &&
           finished_frames_.size() < bound) {
      finish_region_internal(Frame(), {}, FinishedHeaderRowInfo{});
      // The next region's height does not have the footer taken off yet, so the reservation is
      // repeated for every region skipped.
      regions_.size.y -= current_.footer_height;
      current_.height_after_repeats = regions_.size.y;
    }
    if (footer_repeats()) {
      // Gives back the old reservation before measuring the footer for the region reached. With 80
      // left, 20 reserved and a new height of 25, 75 remain.
      regions_.size.y += current_.footer_height;
      auto group = simulate_unbreakable_row_group(
          grid_.footer->inner.start, grid_.footer->inner.end - grid_.footer->inner.start,
          regions_.full_height, engine, finished_frames_.size());
      if (!group) return std::unexpected(std::move(group.error()));
      current_.footer_height = group->height;
      regions_.size.y -= current_.footer_height;
      current_.height_after_repeats = regions_.size.y;
    }
  }
  for (const Header* header : all) locked_rows_left_ += header->inner.end - header->inner.start;
  current_.repeated_headers_end = carried_headers_.empty() ? 0 : carried_headers_.back()->inner.end;
  // Rebuilt by the two loops below in the order the headers have once confirmed, so that heights
  // and carried headers line up by index.
  current_.carried_height = Abs::zero();
  current_.carried_heights.clear();
  const bool may = may_progress_past_repeats();
  if (may) current_.orphan_mark = current_.placed_rows.size();
  for (const Header* header : carried_headers_) {
    auto height = place_header_rows(*header, engine, instance, true);
    if (!height) return std::unexpected(std::move(height.error()));
    current_.carried_height += *height;
    current_.carried_heights.push_back(*height);
  }
  // Read before the tentative headers are placed, so their rows do not count as repeated.
  current_.repeated_row_count = current_.placed_rows.size();
  current_.height_after_repeats = regions_.size.y;
  bool any_plain = false;
  for (const Header& header : tentative_headers_) {
    if (!header.repeated) {
      // Frozen at the first header that does not repeat. With 100 left, a repeating header of 10
      // and then a plain one of 15, it stays at 90 while 75 remain.
      if (!any_plain) current_.height_after_repeats = regions_.size.y;
      any_plain = true;
    }
    auto height = place_header_rows(header, engine, instance, false);
    if (!height) return std::unexpected(std::move(height.error()));
    if (header.repeated) {
      current_.carried_height += *height;
      current_.carried_heights.push_back(*height);
    }
  }
  if (!any_plain) current_.height_after_repeats = regions_.size.y;
  if (!may) confirm_headers();
  return {};
}

// Measures the footer and stores its height, skipping regions too short for it. The region's size
// is not reduced here. The grid must have a footer.
SourceResult<void> GridLayouter::prepare_footer(Engine& engine, u64 instance) {
  const auto& f = grid_.footer->inner;
  auto group = simulate_unbreakable_row_group(f.start, f.end - f.start, regions_.full_height,
                                              engine, instance);
  if (!group) return std::unexpected(std::move(group.error()));
  if (locked_rows_left_ == 0 && !regions_.size.y.fits(group->height) && regions_.may_progress()) {
    const std::size_t bound = finished_frames_.size() + regions_.later_heights.size() + 2;
    while (locked_rows_left_ == 0 && !regions_.size.y.fits(group->height) &&
           regions_.may_progress() && finished_frames_.size() < bound)
      finish_region_internal(Frame(), {}, FinishedHeaderRowInfo{});
    // Measured again because the full height may differ in the region reached.
    group = simulate_unbreakable_row_group(f.start, f.end - f.start, regions_.full_height, engine,
                                           instance);
    if (!group) return std::unexpected(std::move(group.error()));
  }
  current_.footer_height = group->height;
  return {};
}

// Returns the reserved height to the region before placing the footer rows into it; otherwise that
// space would be counted twice. The rows are locked first, so they stay together.
SourceResult<void> GridLayouter::place_footer(Engine& engine, u64 instance, bool repeat_copy) {
  regions_.size.y += current_.footer_height;
  const u64 start = grid_.footer->inner.start;
  locked_rows_left_ += grid_.rows.size() - start;
  for (u64 y = start; y < grid_.rows.size(); ++y) {
    RowMode mode;
    mode.in_repeatable = true;
    mode.repeat_copy = repeat_copy;
    auto left = layout_row_with_mode(y, engine, instance, mode);
    if (!left) return std::unexpected(std::move(left.error()));
  }
  return {};
}

}  // namespace morvane::layout::grid
