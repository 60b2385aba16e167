// The grid's lines and fills, drawn into every region frame once its rows are known. Each
// line position is cut into segments where a cell spans across it or the stroke changes;
// user lines fold over the cells' strokes, and priorities decide between neighbours.

#include <algorithm>
#include <memory>

#include "layouter.hpp"

namespace morvane::layout::grid {

namespace {

using library::GridLine;
using library::LinePosition;
using library::ResolvedStroke;
using Stroke = std::shared_ptr<const ResolvedStroke>;

// Grows by one for each region that receives a frame of lines and fills. Nothing here resets it,
// so a reader has to compare two readings.
thread_local std::size_t insertion_count = 0;

// The order of the values matters: the sort before drawing compares them, and of two equally thick
// lines the one with the higher value is painted later, so on top.
enum class Priority : std::uint8_t { GridDefault, CellOverride, UserLine };

// The user lines at a position: none there, a line of none, or a stroke.
struct LineStroke {
  // Set as soon as one user line covers the track. Together with a null stroke it hides the cells'
  // own strokes there, whereas false lets them through.
  bool specified = false;
  Stroke stroke;  // null with `specified`: none
};

// A run of tracks with one stroke and one priority. The offset is measured along the line in track
// order, before any right-to-left mirroring, and the length leaves out the extra thickness added
// when drawing.
struct Segment {
  Stroke stroke;
  Abs offset;
  Abs length;
  Priority priority = Priority::GridDefault;
};

// What the cell on one side of a line asks for at that line; the default value stands for no cell
// there.
struct Side {
  Stroke stroke;
  bool overridden = false;
};

// A null side yields the other, and equal strokes return the existing pointer, so a new stroke is
// allocated only when two different ones really combine.
Stroke fold(const Stroke& inner, const Stroke& outer) {
  if (!inner) return outer;
  if (!outer || inner == outer || *inner == *outer) return inner;
  return std::make_shared<const ResolvedStroke>(library::fold_stroke(*inner, *outer));
}

// The pointer comparison comes first as the cheap case and also makes two nulls equal; equal
// strokes held by different pointers still match by value.
bool same(const Stroke& a, const Stroke& b) { return a == b || (a && b && *a == *b); }

Stroke of(const library::CellStroke& s) { return s ? *s : nullptr; }

// The cells' fold, then the user line's decision.
std::optional<std::pair<Stroke, Priority>> decide(const Side& preferred, const Side& other,
                                                  const LineStroke& line) {
  // A user line takes the top priority whatever it folds with. Without one, an override on either
  // side is enough to lift the segment above the grid default, even if the other side's stroke is
  // preferred.
  const Priority priority = line.specified                               ? Priority::UserLine
                            : (preferred.overridden || other.overridden) ? Priority::CellOverride
                                                                         : Priority::GridDefault;
  // The preferred side is the inner stroke of the fold, so swapping the arguments changes the
  // outcome where both cells have a stroke.
  const Stroke cell = fold(preferred.stroke, other.stroke);
  Stroke result;
  if (!line.specified) {
    result = cell;
  } else if (line.stroke) {
    result = fold(line.stroke, cell);
  }
  // Reached with null when neither cell has a stroke, or when the user line is one of none; the
  // segment is then left out altogether.
  if (!result) return std::nullopt;
  return std::pair{result, priority};
}

// Points into the grid's own line lists, which therefore must outlive it, beside a shared copy of
// the stroke.
struct Lines {
  const GridLine* line;
  Stroke stroke;  // null: none
};

}  // namespace

std::size_t grid_line_insertions_on_this_thread() { return insertion_count; }

// Works region by region from the finished rows and frames: collects vertical, then horizontal
// segments, sorts them, and puts fills followed by lines into one frame inserted at index 0 of the
// region's frame. Column widths and row heights must be final by then.
void GridLayouter::render_fills_strokes() {
  const u64 cols = grid_.cols.size();
  const u64 row_count = grid_.rows.size();
  const bool gutter = grid_.has_gutter;
  // Every user line's stroke shared once, so segments compare and fold by reference.
  const auto share = [](const std::vector<std::vector<GridLine>>& lists) {
    std::vector<std::vector<Lines>> out(lists.size());
    for (std::size_t i = 0; i < lists.size(); ++i)
      for (const GridLine& l : lists[i])
        out[i].push_back(
            Lines{&l, l.stroke ? std::make_shared<const ResolvedStroke>(*l.stroke) : nullptr});
    return out;
  };
  const auto vlines = share(grid_.vlines);
  const auto hlines = share(grid_.hlines);
  // With gutter, an odd index is the near edge of a gutter track and takes the lines set after the
  // preceding content track. Even indices and the closing edge take the lines set before.
  const auto expected = [&](u64 index, bool is_last) {
    return gutter && index % 2 == 1 && !is_last ? LinePosition::After : LinePosition::Before;
  };
  const auto list_of = [&](const std::vector<std::vector<Lines>>& lists, u64 index,
                           u64 count) -> const std::vector<Lines>* {
    // Track index to line list. Three content columns with gutter make five tracks: indices 0 and
    // 1 share list 0, 2 and 3 share list 1, and the closing index 5 gives 5 / 2 + 1 = 3.
    const u64 at = gutter ? index / 2 + (index == count ? 1 : 0) : index;
    return at < lists.size() ? &lists[at] : nullptr;
  };
  // A position covered by a spanning cell resolves to that cell, so its strokes are found from
  // every track it covers. Null means no cell is there.
  const auto cell_at = [&](u64 x, u64 y) -> const GridCellEntry* {
    const auto pos = grid_.effective_parent_cell_position(x, y);
    return pos ? grid_.cell(pos->first, pos->second) : nullptr;
  };
  const u64 factor = gutter ? 2 : 1;
  // The fold of the lines covering `track`, in order.
  const auto line_stroke_at = [&](const std::vector<const Lines*>& chain, u64 track) {
    LineStroke out;
    for (const Lines* l : chain) {
      const u64 start = factor * l->line->start;
      bool covers;
      if (l->line->end) {
        // The end is exclusive and stops before the gutter that follows the last covered track:
        // start 1 and end 3 cover tracks 2 to 4 with gutter, and not gutter track 5.
        const u64 e = gutter ? 2 * *l->line->end - 1 : *l->line->end;
        covers = start <= track && track < e;
      } else {
        covers = track >= start;
      }
      if (!covers) continue;
      // Later lines win. A line of none wipes what came before it, a stroke after a none starts
      // afresh, and two strokes fold with the later one inside.
      if (!out.specified || !out.stroke || !l->stroke) {
        out.stroke = l->stroke;
      } else {
        out.stroke = fold(l->stroke, out.stroke);
      }
      out.specified = true;
    }
    return out;
  };
  // Walks the tracks once and emits maximal runs. For sizes 10, 20 and 30 with no stroke on the
  // middle one, it emits a segment at 0 of length 10 and one at 30 of length 30.
  const auto segments = [&](const std::vector<std::pair<u64, Abs>>& tracks,
                            const std::vector<const Lines*>& chain, auto&& stroke_at, auto&& emit) {
    std::optional<Segment> current;
    Abs offset;
    for (const auto& [track, size] : tracks) {
      const auto r = stroke_at(track, line_stroke_at(chain, track));
      if (r) {
        // Priority has to match as well as the stroke, since a segment is sorted as a whole with a
        // single priority.
        if (current && same(current->stroke, r->first) && current->priority == r->second) {
          current->length += size;
        } else {
          if (current) emit(*current);
          current = Segment{r->first, offset, size, r->second};
        }
      } else if (current) {
        emit(*current);
        current.reset();
      }
      // Advances over tracks without a stroke too, or the segments after a gap would slide back.
      offset += size;
    }
    if (current) emit(*current);
  };

  const std::size_t regions = finished_frames_.size();
  std::vector<std::pair<u64, Abs>> col_tracks;
  for (u64 x = 0; x < cols; ++x) col_tracks.emplace_back(x, column_widths_[x]);
  for (std::size_t region = 0; region < regions; ++region) {
    const std::vector<RowPiece>& rows = finished_rows_[region];
    if (cols == 0 || rows.empty()) continue;
    const FinishedHeaderRowInfo* info =
        region < finished_header_info_.size() ? &finished_header_info_[region] : nullptr;
    const bool last_region = region + 1 == regions;
    struct Drawn {
      Abs thickness;
      Priority priority;
      Point at;
      library::Shape shape;
    };
    std::vector<Drawn> drawn;
    // The line is longer than its segment by one thickness and callers start it half a thickness
    // early, so it reaches past both ends and corners close. Thickness 2 on a segment from 5 to 15
    // runs from 4 to 16.
    const auto draw = [&](const Segment& s, bool vertical, Point base) {
      library::FixedStroke fixed = library::unwrap_or_default(*s.stroke);
      const Abs t = fixed.thickness;
      library::Shape shape;
      shape.geometry = library::Geometry::line(vertical ? Point{Abs::zero(), s.length + t}
                                                        : Point{s.length + t, Abs::zero()});
      shape.stroke = std::move(fixed);
      drawn.push_back(Drawn{t, s.priority, base, std::move(shape)});
    };
    std::vector<std::pair<u64, Abs>> row_tracks;
    row_tracks.reserve(rows.size());
    for (const RowPiece& p : rows) row_tracks.emplace_back(p.y, p.height);

    // Vertical lines.
    Abs dx;
    // One more position than there are columns, for the closing edge; column lookups inside must
    // guard against x == cols.
    for (u64 x = 0; x <= cols; ++x) {
      const Abs at = rtl_ ? total_width_ - dx : dx;
      std::vector<const Lines*> chain;
      if (const auto* list = list_of(vlines, x, cols))
        for (const Lines& l : *list)
          if (l.line->position == expected(x, x == cols)) chain.push_back(&l);
      const auto stroke_at =
          [&](u64 y, const LineStroke& line) -> std::optional<std::pair<Stroke, Priority>> {
        // Inside the grid, a cell that starts further left spans across this line, so nothing is
        // drawn in that row, not even a user line. The outer edges cannot be crossed.
        if (x != 0 && x != cols) {
          const auto pos = grid_.effective_parent_cell_position(x, y);
          if (pos && pos->first < x) return std::nullopt;
        }
        Side left, right;
        if (x > 0)
          if (const GridCellEntry* c = cell_at(x - 1, y))
            left = Side{of(c->stroke->right), c->stroke_overridden.right};
        if (x < cols)
          if (const GridCellEntry* c = cell_at(x, y))
            right = Side{of(c->stroke->left), c->stroke_overridden.left};
        // The right cell is preferred by default, also when both or neither are overridden; the
        // left one wins only with the sole override.
        const bool left_wins = left.overridden && !right.overridden;
        return decide(left_wins ? left : right, left_wins ? right : left, line);
      };
      segments(row_tracks, chain, stroke_at, [&](const Segment& s) {
        const Abs t = library::unwrap_or_default(*s.stroke).thickness;
        draw(s, true, Point{at, s.offset - t / 2});
      });
      if (x < cols) dx += column_widths_[x];
    }

    // Horizontal lines, at the top of every placed row and below the last.
    std::optional<u64> prev;
    // Rows already passed in this region. When it equals the number of repeated header rows, the
    // line at hand lies directly below the repeated headers.
    std::size_t visited = 0;
    Abs dy;
    // The binary search needs the region's rows in ascending order. With rows 0, 1, 5 and 6
    // placed, asking from 3 gives 5.
    const auto first_row_from = [&](u64 y) -> std::optional<u64> {
      const auto it = std::lower_bound(rows.begin(), rows.end(), y,
                                       [](const RowPiece& p, u64 v) { return p.y < v; });
      if (it == rows.end()) return std::nullopt;
      return it->y;
    };
    for (std::size_t i = 0; i <= rows.size(); ++i) {
      // The extra last pass uses the grid's closing index even if the region ends midway, so every
      // region gets the grid's bottom lines.
      const u64 y = i < rows.size() ? rows[i].y : row_count;
      std::optional<u64> header_end;
      if (prev && info != nullptr && visited == info->repeated_rows)
        header_end = info->repeated_end;
      std::vector<const Lines*> chain;
      const auto add = [&](u64 index, std::optional<LinePosition> position) {
        if (const auto* list = list_of(hlines, index, row_count))
          for (const Lines& l : *list)
            if (l.line->position == position.value_or(expected(index, index == row_count)))
              chain.push_back(&l);
      };
      // Rows were skipped between the previous one and this one, so the lines right below the
      // previous row join first and those added later fold over them. With rows 3 and 7 adjacent,
      // the lines at 4 and 7 both apply.
      if (prev && *prev + 1 != y && (!header_end || *prev + 1 != *header_end))
        add(*prev + 1, std::nullopt);
      add(y, std::nullopt);
      // A region that starts further down still gets the lines of the grid's top edge.
      if (!prev && y != 0) add(0, LinePosition::Before);
      if (header_end && prev) {
        bool zero_gutter = !gutter;
        if (!zero_gutter) {
          const auto* rel = std::get_if<library::Rel>(&grid_.rows[*prev].v);
          zero_gutter = rel != nullptr && resolve_rel_track(*rel, Abs::zero()).is_zero();
        }
        // Added last so that the header's own lower lines win over those of the row that happens
        // to follow the repeated header.
        if (zero_gutter) add(*header_end, std::nullopt);
      }
      const auto stroke_at =
          [&](u64 x, const LineStroke& line) -> std::optional<std::pair<Stroke, Priority>> {
        if (y != 0 && y != row_count) {
          const auto pos = grid_.effective_parent_cell_position(x, y);
          // A cell from above blocks the line only if one of its rows is already placed higher in
          // this region. For a cell over rows 2 to 5 and a region starting at row 4, the line
          // above 4 is drawn and the one above 5 is not.
          if (pos && pos->second < y) {
            const u64 first = first_row_from(pos->second).value_or(y);
            if (first < y) return std::nullopt;
          }
        }
        const bool top_border = !prev && y != 0;
        Side top, bottom;
        if (top_border) {
          if (const GridCellEntry* c = cell_at(x, 0))
            top = Side{of(c->stroke->top), c->stroke_overridden.top};
        } else if (prev) {
          if (const GridCellEntry* c = cell_at(x, *prev))
            top = Side{of(c->stroke->bottom), c->stroke_overridden.bottom};
        }
        // The region ends before the grid does, so the last grid row's bottom strokes stand in as
        // the lower border.
        const bool bottom_border =
            !last_region && (!prev || *prev + 1 != row_count) && y == row_count;
        const u64 bottom_row = bottom_border ? (row_count > 0 ? row_count - 1 : 0) : y;
        if (bottom_row < row_count) {
          if (const GridCellEntry* c = cell_at(x, bottom_row))
            bottom = bottom_border ? Side{of(c->stroke->bottom), c->stroke_overridden.bottom}
                                   : Side{of(c->stroke->top), c->stroke_overridden.top};
        }
        // Below a repeated header that meets a row other than its original neighbour, the header's
        // bottom stroke is preferred.
        const bool from_header = header_end && prev && *prev < *header_end && y > *header_end;
        // The counterpart for footers: with a footer from row 9 placed right after row 5, the
        // footer's top stroke is preferred.
        const bool from_footer = footer_repeats() &&
                                 prev.value_or(0) + 1 < grid_.footer->inner.start &&
                                 y >= grid_.footer->inner.start;
        const bool top_wins = !bottom_border && !from_footer &&
                              (top_border || from_header || (top.overridden && !bottom.overridden));
        return decide(top_wins ? top : bottom, top_wins ? bottom : top, line);
      };
      segments(col_tracks, chain, stroke_at, [&](const Segment& s) {
        const Abs t = library::unwrap_or_default(*s.stroke).thickness;
        // Mirrors the whole segment, so its length is subtracted too: in a width of 100, offset 0
        // and length 30 start at 70.
        const Abs sx = rtl_ ? total_width_ - s.offset - s.length : s.offset;
        draw(s, false, Point{sx - t / 2, dy});
      });
      if (i < rows.size()) dy += rows[i].height;
      prev = y;
      ++visited;
    }

    // Thicker lines are painted last and cover thinner ones where they cross. Stability keeps
    // vertical before horizontal lines when thickness and priority are equal.
    std::stable_sort(drawn.begin(), drawn.end(), [](const Drawn& a, const Drawn& b) {
      if (a.thickness != b.thickness) return a.thickness < b.thickness;
      return a.priority < b.priority;
    });

    // Fills below the lines, each cell from its first row present in the region.
    Frame under = Frame::soft(finished_frames_[region].size());
    Abs fx;
    for (u64 x = 0; x < cols; ++x) {
      Abs fy;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const u64 y = rows[i].y;
        const Abs row_dy = fy;
        fy += rows[i].height;
        const auto pos = grid_.effective_parent_cell_position(x, y);
        if (!pos || pos->first != x) continue;
        // A spanning cell is filled once per region, from its first row or, if that row is
        // elsewhere, from the first of its rows placed here.
        if (pos->second != y && first_row_from(pos->second) != y) continue;
        const GridCellEntry& cell = *grid_.cell(pos->first, pos->second);
        if (!cell.fill) continue;
        const Abs width = spanned_width(cell, x);
        Abs height;
        const u64 span = effective_rowspan(cell);
        if (span == 1) {
          height = rows[i].height;
        } else {
          // Sums just the rows present in this region, so a cell broken across regions gets a fill
          // of matching height in each.
          for (std::size_t k = i; k < rows.size() && rows[k].y < pos->second + span; ++k)
            height += rows[k].height;
        }
        library::Shape shape;
        shape.geometry = library::Geometry::rect(Size{width, height});
        shape.fill = cell.fill;
        const Abs at = rtl_ ? total_width_ - fx - width : fx;
        under.push(Point{at, row_dy},
                   library::FrameItem{library::ShapeItem{std::move(shape), span_}});
      }
      fx += column_widths_[x];
    }
    for (Drawn& d : drawn)
      under.push(d.at, library::FrameItem{library::ShapeItem{std::move(d.shape), span_}});
    // With neither fills nor lines, the region's frame stays untouched and the counter does not
    // move.
    if (under.is_empty()) continue;
    ++insertion_count;
    (void)finished_frames_[region].inline_frame(0, Point{}, std::move(under));
  }
}

}  // namespace morvane::layout::grid
