/*
 * Turns laid-out fragments into frames with a shared baseline, and into items a paragraph can
 * break between. For aligned equations, layout_multiline lays out every row first, takes the
 * widest cell of each column, turns those widths into alignment points and then has
 * row_into_line_frame place each row against them. The rows collect in a builder whose build()
 * consumes it. Inline equations take a separate path through into_par_items, which cuts after
 * operators. Both paths move fragments into their frames, so widths and ascents have to be read
 * beforehand.
 */
#include "run.hpp"

#include <algorithm>
#include <cmath>

#include "morvane/library/generated/layout.hpp"
#include "morvane/library/generated/math.hpp"
#include "morvane/library/generated/par.hpp"
#include "morvane/library/layout/align.hpp"
#include "morvane/library/text/style.hpp"

namespace morvane::layout::math {

namespace {

// Only NaN becomes zero here; an infinite value is passed on, unlike in finite_abs.
Abs not_nan(double v) { return std::isnan(v) ? Abs::zero() : Abs::raw(v); }

Abs cell_width(const Cell& cell) {
  double w = 0;
  for (const MathFragment& f : cell) w += f.width().to_raw();
  return not_nan(w);
}

// Break opportunities follow the class of what is next: a closing delimiter or a further
// relation stays with the operator before it.
bool breaks_after(MathClass cls, const MathFragment* next) {
  if (cls != MathClass::Binary && cls != MathClass::Relation) return false;
  const bool closing = next != nullptr && next->cls() == MathClass::Closing;
  // A null `next` means the end of the run and holds nothing back, so a trailing operator returns
  // true. Only a relation is held by a relation after it: in "a = < b" the break falls after the
  // second sign.
  if (cls == MathClass::Binary) return !closing;
  return !closing && (next == nullptr || next->cls() != MathClass::Relation);
}

}  // namespace

std::pair<Abs, Abs> measure_row(const Row& row) {
  // The maxima start at zero, so a row whose content lies wholly above the baseline reports
  // descent 0 rather than a negative one.
  Abs ascent, descent;
  for (const Cell& cell : row)
    for (const MathFragment& f : cell) {
      if (f.is_tag()) continue;
      ascent = std::max(ascent, f.ascent());
      descent = std::max(descent, f.descent());
    }
  return {ascent, descent};
}

std::pair<std::vector<Abs>, Abs> cumulative_alignment_points(const std::vector<Abs>& widths) {
  // A single column yields no points, just its width as the total; layout_multiline takes the
  // empty list as the sign to align whole rows. Widths 30, 20 and 10 give the points 30, 50, 60
  // and the total 60.
  if (widths.size() < 2) return {{}, widths.empty() ? Abs::zero() : widths.front()};
  std::vector<Abs> points;
  points.reserve(widths.size());
  double sum = 0;
  for (const Abs w : widths) {
    sum += w.to_raw();
    points.push_back(not_nan(sum));
  }
  return {std::move(points), not_nan(sum)};
}

Frame row_into_line_frame(Row row, const std::vector<Abs>& points, Alternation alternation,
                          std::optional<std::pair<Abs, Abs>> metrics) {
  const auto [ascent, descent] = metrics ? *metrics : measure_row(row);
  // The row's width is where its content ends, known only once every cell is placed.
  std::vector<Abs> starts;
  starts.reserve(row.size());
  Abs x, end;
  std::size_t used = 0;
  for (const Cell& cell : row) {
    Abs start = x;
    if (used < points.size()) {
      const Abs p = points[used++];
      // A right-aligned cell ends at its own point and a left-aligned one starts at the point
      // before it, which makes the two meet. With points 30 and 50 and cells 10 and 15 wide, the
      // first starts at 30 - 10 = 20 and the second at 30, so the row ends at 45, not at 50.
      if (alternation == Alternation::Right) {
        start = not_nan((p - cell_width(cell)).to_raw());
        alternation = Alternation::Left;
      } else if (alternation == Alternation::Left) {
        alternation = Alternation::Right;
      }
      x = p;
    }
    starts.push_back(start);
    end = not_nan((start + cell_width(cell)).to_raw());
  }
  Frame frame = Frame::soft(Size{end, ascent + descent});
  frame.set_baseline(ascent);
  for (std::size_t i = 0; i < row.size(); ++i) {
    Abs at = starts[i];
    for (MathFragment& f : row[i]) {
      // Both values are read before into_frame() consumes the fragment. The offset ascent - a then
      // brings every fragment's baseline to the row's.
      const Abs w = f.width(), a = f.ascent();
      frame.push_frame(Point{at, ascent - a}, std::move(f).into_frame());
      at = not_nan((at + w).to_raw());
    }
  }
  return frame;
}

Frame MathRunFrameBuilder::build(bool take_baseline) && {
  Frame out = Frame::soft(size);
  // The baseline is taken while the first frame is still intact, as the loop below moves it out.
  // It needs no shift, because layout_multiline places its first row at y = 0.
  if (take_baseline && !frames.empty() && frames.front().first.baseline())
    out.set_baseline(*frames.front().first.baseline());
  for (auto& [frame, pos] : frames) out.push_frame(pos, std::move(frame));
  return out;
}

Frame into_frame(Fragments fragments) {
  Row row;
  row.push_back(std::move(fragments));
  return row_into_line_frame(std::move(row), {}, Alternation::None, std::nullopt);
}

SourceResult<Row> layout_aligned_row(const ir::AlignedRow& row, MathContext& ctx,
                                     const StyleChain& styles) {
  Row out;
  out.reserve(row.segments.size());
  for (std::size_t i = 0; i < row.segments.size(); ++i) {
    auto cell = ctx.layout_into_fragments(row.segments[i], styles);
    if (!cell) return std::unexpected(std::move(cell.error()));
    // Even cells are the right-aligned ones, so a space added at their end pushes their content
    // away from the point: 0.25em at size 12 makes it end 3 units short, while the relation starts
    // on the point. A group is looked into for its first child that is not a tag; one holding
    // nothing but tags adds no space.
    if (i % 2 == 0 && i + 1 < row.segments.size()) {
      // A relation that opens the right cell keeps its leading space left of the point.
      const ir::MathItem* first = &row.segments[i + 1];
      if (const auto* c = first->component(); c && c->index() == ir::KindIndex::Group) {
        first = nullptr;
        for (const auto& child : std::get<ir::GroupKind>(c->kind).items)
          if (!std::holds_alternative<ir::TagItem>(child.v)) {
            first = &child;
            break;
          }
      }
      if (first != nullptr)
        if (const auto* c = first->component(); c && c->props.lspace && c->props.skip_lspace) {
          const double w = c->props.lspace->get() * library::text::text_size(c->styles).to_raw();
          cell->push_back(
              MathFragment{SpaceFragment{std::isfinite(w) ? Abs::raw(w) : Abs::zero()}});
        }
    }
    out.push_back(std::move(*cell));
  }
  return out;
}

SourceResult<MathRunFrameBuilder> layout_multiline(const ir::MultilineItem& item, MathContext& ctx,
                                                   const StyleChain& styles) {
  MathRunFrameBuilder builder;
  if (item.rows.empty() || item.rows.front().segments.empty()) return builder;
  std::vector<Abs> widths(item.rows.front().segments.size());
  std::vector<Row> rows;
  rows.reserve(item.rows.size());
  // No row can be placed until all are laid out, since any of them may hold the widest cell of a
  // column.
  for (const ir::AlignedRow& r : item.rows) {
    auto cells = layout_aligned_row(r, ctx, styles);
    if (!cells) return std::unexpected(std::move(cells.error()));
    // Cells past the first row's count have no column of their own and no position.
    for (std::size_t j = 0; j < cells->size() && j < widths.size(); ++j)
      widths[j] = std::max(widths[j], cell_width((*cells)[j]));
    rows.push_back(std::move(*cells));
  }
  const MathSize size = library::EquationElem::get_size(styles);
  const Abs gap =
      size == MathSize::Script || size == MathSize::ScriptScript
          ? library::text::resolve_em(library::Em(0.25), styles)
          : library::text::resolve_length(library::ParElem{}.get_leading(styles), styles);
  const auto align =
      library::resolve(library::AlignElem{}.get_alignment(styles), library::text::text_dir(styles))
          .x;
  const auto [points, total] = cumulative_alignment_points(widths);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto metrics = measure_row(rows[i]);
    Frame frame = row_into_line_frame(std::move(rows[i]), points, Alternation::Right, metrics);
    if (i > 0) builder.size.y += gap;
    const Abs y = builder.size.y;
    Abs x;
    // Without points the row is shifted as a whole: in a total of 60, a row 40 wide moves by 20,
    // or by 10 when centred. With points the cells' own alternation decides and x stays 0.
    if (points.empty() && align != library::ResolvedAlignment::Start) {
      x = total - frame.width();
      if (align == library::ResolvedAlignment::Center) x = x * 0.5;
    }
    builder.size.x = std::max(builder.size.x, frame.width());
    const Abs fa = frame.baseline().value_or(frame.height());
    // The row's ascent is counted from y and the frame's baseline taken off, which sets the frame
    // by its baseline.
    builder.frames.push_back({std::move(frame), Point{x, y + metrics.first - fa}});
    builder.size.y += metrics.first + metrics.second;
  }
  return builder;
}

std::vector<library::InlineItem> into_par_items(Fragments& fragments) {
  std::vector<library::InlineItem> items;
  const std::size_t n = fragments.size();
  // Each item takes a fragment of its own but the empty space a break leaves before what
  // follows. Reserving just that keeps a short equation's list small enough for the
  // allocator's per-thread cache.
  std::size_t breaks = 0;
  // Uses the same test as the cutting loop below, so the count covers each place where an empty
  // space may be added. For a + b = c it finds 2 breaks.
  for (std::size_t k = 0; k < n; ++k)
    if (breaks_after(fragments[k].cls(), k + 1 < n ? &fragments[k + 1] : nullptr)) ++breaks;
  items.reserve(n + breaks);
  bool after_break = false;
  std::size_t i = 0;
  while (i < n) {
    // A space right after a break becomes an item of its own instead of the start of the next
    // piece. Spaces elsewhere stay inside a piece as plain width.
    if (after_break && fragments[i].is_space()) {
      items.push_back(library::InlineItem{library::InlineItem::Space{fragments[i].width(), true}});
      ++i;
      continue;
    }
    // A piece runs to the first operator it may break after: measured first, so that each
    // fragment then goes straight to its place below the piece's top.
    Abs ascent, descent, width;
    std::size_t end = i, drawn = 0;
    bool broke = false;
    while (end < n) {
      const MathFragment& f = fragments[end];
      ascent = std::max(ascent, f.ascent());
      descent = std::max(descent, f.descent());
      width = not_nan((width + f.width()).to_raw());
      // A space draws nothing: its frame would dissolve into the piece without a trace.
      if (!f.is_space()) ++drawn;
      ++end;
      if (breaks_after(f.cls(), end < n ? &fragments[end] : nullptr)) {
        broke = true;
        break;
      }
    }
    Frame frame = Frame::soft(Size{width, ascent + descent});
    frame.set_baseline(ascent);
    frame.reserve(drawn);
    Abs x;
    for (std::size_t k = i; k < end; ++k) {
      MathFragment& f = fragments[k];
      const Abs w = f.width();
      if (!f.is_space()) {
        // Fragments sit at y = -ascent about the baseline, which then moves down to the top.
        const Point at{x, (Abs::zero() - f.ascent()) + ascent};
        // The fallback uses the same fragment again, so it depends on into_glyph_item() leaving
        // the fragment usable when it returns nothing. A glyph goes in directly, without a frame
        // around it.
        if (auto glyph = std::move(f).into_glyph_item()) {
          auto& [inner, item] = *glyph;
          const bool origin = at.x.is_zero() && at.y.is_zero();
          frame.push(origin ? inner : inner + at, std::move(item));
        } else {
          frame.push_frame(at, std::move(f).into_frame());
        }
      }
      x = not_nan((x + w).to_raw());
    }
    items.push_back(library::InlineItem{std::move(frame)});
    i = end;
    after_break = broke;
    // Added only between pieces that no space fragment already separates: a + b = c becomes "a +",
    // space, "b =", space, "c". An operator at the very end gets none.
    if (broke && end < n && !fragments[end].is_space())
      items.push_back(library::InlineItem{library::InlineItem::Space{Abs::zero(), true}});
  }
  return items;
}

}  // namespace morvane::layout::math
