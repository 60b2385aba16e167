// Matrices, vectors and cases: cells in columns aligned at their alignment points, rows
// at least as tall as a parenthesis, augmentation lines, all centred on the math axis.
// The delimiters around them belong to the enclosing fence.

#include <algorithm>
#include <cmath>

#include "measure.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/math/elements.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/library/visualize/paint.hpp"
#include "morvane/timing/timing.hpp"
#include "run.hpp"

namespace morvane::layout::math {

namespace {

// One laid-out cell: its fragments split at the alignment points, with the height above and below
// the baseline that was measured before the split was stored.
struct CellLayout {
  Row segments;
  Abs ascent;
  Abs descent;
};

// A share of an infinite region has no finite size and counts as zero, so a gap of 10% plus 2pt
// becomes 2pt there.
double gap_of(const library::RelAbs& gap, Abs whole) {
  const double part = gap.rel.v * whole.to_raw();
  return (std::isfinite(part) ? part : 0.0) + gap.abs.to_raw();
}

double fragments_width(const Cell& cell) {
  double w = 0;
  for (const MathFragment& f : cell) w += f.width().to_raw();
  return w;
}

// `to` is relative to `at`, not a second position in the frame.
void push_line(Frame& frame, Point at, Point to, const library::FixedStroke& stroke, Span span) {
  library::Shape shape;
  shape.geometry = library::Geometry::line(to);
  shape.stroke = stroke;
  frame.push(at, library::FrameItem{library::ShapeItem{std::move(shape), span}});
}

}  // namespace

// Works in two passes, because no cell can be placed before the sizes are known: first every cell
// is laid out and the rows are measured, then the columns are placed from left to right. A cell
// that fails to lay out ends the whole table with its error, before anything is pushed to `ctx`.
SourceResult<void> layout_table(const ir::TableItem& item, MathContext& ctx,
                                const StyleChain& styles, const ir::MathProperties& props) {
  const timing::TimingScope scope("math table layout", props.span.into_raw());
  // An empty table still leaves a fragment of zero size. Past this point there is at least one row
  // and one column, so `rows - 1` below cannot wrap around.
  if (item.rows.empty() || item.rows.front().empty()) {
    ctx.push(FrameFragment::make(props.size, props.class_, styles, Frame::soft(Size{})));
    return {};
  }
  const std::size_t columns = item.rows.front().size(), rows = item.rows.size();
  const double column_gap = gap_of(item.column_gap, ctx.region.size.x);
  const double row_gap = gap_of(item.row_gap, ctx.region.size.y);

  const Abs size = library::text::text_size(styles);
  // The default line is 0.05 em thick, 0.5pt at a 10pt size, in the text's fill. A stroke on the
  // augmentation is combined with it.
  library::FixedStroke stroke;
  stroke.paint = library::paint_as_decoration(library::TextElem::get_fill(styles));
  stroke.thickness = em_at(library::Em(0.05), size);
  stroke.cap = library::LineCap::Square;
  if (item.augment && item.augment->stroke)
    stroke = library::unwrap_or(*item.augment->stroke, stroke);

  // Every row is at least as tall as a parenthesis in the denominator's style.
  double paren_ascent = 0, paren_descent = 0;
  {
    const library::Styles denom(library::math::style::style_for_denominator(styles));
    if (auto paren =
            GlyphFragment::synthetic(ctx.engine, styles.chain(denom), U'(', Span::detached())) {
      paren_ascent = paren->ascent().to_raw();
      paren_descent = paren->descent().to_raw();
    }
  }

  std::vector<std::vector<CellLayout>> cols(columns);
  std::vector<std::pair<double, double>> metrics(rows, {0.0, 0.0});
  for (std::size_t r = 0; r < rows; ++r) {
    const auto& row = item.rows[r];
    // `cols` and the column count come from the first row, so a longer row would index past the
    // end.
    if (row.size() > columns)
      return std::unexpected(library::Diagnostics({library::SourceDiagnostic::error(
          props.span, "internal error: a matrix row holds more cells than the first")}));
    for (std::size_t k = 0; k < row.size(); ++k) {
      auto cell = layout_aligned_row(row[k], ctx, styles);
      if (!cell) return std::unexpected(std::move(cell.error()));
      const auto [a, d] = measure_row(*cell);
      auto& [ra, rd] = metrics[r];
      // With cells of ascent 7 and 9 and a parenthesis of 8, the row's ascent is 9. Ascent and
      // descent are kept apart so that all cells of the row can share one baseline.
      ra = std::max({ra, a.to_raw(), paren_ascent});
      rd = std::max({rd, d.to_raw(), paren_descent});
      cols[k].push_back(CellLayout{std::move(*cell), a, d});
    }
  }

  std::vector<std::int64_t> hline, vline;
  if (item.augment) {
    hline = item.augment->hline;
    vline = item.augment->vline;
  }
  // Negative offsets count from the end: -1 in a matrix of three rows becomes 2, the line above
  // the last row.
  for (auto& o : hline)
    if (o < 0) o += static_cast<std::int64_t>(rows);
  for (auto& o : vline)
    if (o < 0) o += static_cast<std::int64_t>(columns);
  const auto listed = [](const std::vector<std::int64_t>& v, std::size_t n) {
    return std::find(v.begin(), v.end(), static_cast<std::int64_t>(n)) != v.end();
  };
  const bool top_line = listed(hline, 0);

  // A line at the bottom edge needs a gap of its own. Two rows of 10 with a gap of 4 are 24 high;
  // a line at 2 makes that 28 and is drawn at 26, the middle of the added gap.
  double height = 0;
  for (const auto& [a, d] : metrics) height += a + d;
  height += static_cast<double>(rows - 1) * row_gap;
  if (top_line) height += row_gap;
  if (listed(hline, rows)) height += row_gap;
  const Abs full = finite_abs(height);

  // Cells wait here because the frame needs its final width, which is known only after the last
  // column.
  struct Placed {
    Frame frame;
    Point at;
  };
  std::vector<Placed> placed;
  std::vector<double> vertical;
  double x = 0;
  if (listed(vline, 0)) {
    vertical.push_back(column_gap / 2);
    x = column_gap;
  }
  // Clamped before the cast, so a value above 2 is treated as 2.
  const auto alternation = static_cast<Alternation>(std::min<std::uint8_t>(item.alternator, 2));
  for (std::size_t i = 0; i < columns; ++i) {
    auto& col = cols[i];
    // Each alignment segment is as wide as its widest instance in the column. This has to finish
    // before the placing loop below, which moves the segments out of the cells.
    std::vector<Abs> widths;
    for (const CellLayout& cell : col) {
      if (widths.size() < cell.segments.size()) widths.resize(cell.segments.size());
      for (std::size_t k = 0; k < cell.segments.size(); ++k)
        widths[k] = std::max(widths[k], finite_abs(fragments_width(cell.segments[k])));
    }
    const auto [points, total] = cumulative_alignment_points(widths);
    double y = top_line ? row_gap : 0;
    double column_width = 0;
    for (std::size_t r = 0; r < col.size(); ++r) {
      const auto [ra, rd] = metrics[r];
      Frame cell = row_into_line_frame(std::move(col[r].segments), points, alternation,
                                       std::make_pair(finite_abs(ra), finite_abs(rd)));
      if (r > 0) y += row_gap;
      double cx = 0;
      // Only a column without alignment points follows the cell alignment. In a column 30 wide, a
      // cell of 20 is moved by 5 when centred and by 10 at the end; with points, the cell frame
      // carries the alignment itself.
      if (points.empty()) {
        const double spare = total.to_raw() - cell.width().to_raw();
        if (item.align == ir::CellAlign::Center) cx = spare / 2;
        if (item.align == ir::CellAlign::End) cx = spare;
      }
      // Puts the cell's baseline at `y + ra`, the baseline of the row. A cell without one is
      // placed with its bottom edge there.
      const double cy = (y + ra) - cell.baseline().value_or(cell.height()).to_raw();
      column_width = std::max(column_width, cell.width().to_raw());
      placed.push_back(Placed{std::move(cell), Point{finite_abs(x + cx), finite_abs(cy)}});
      y += ra + rd;
    }
    const double end = x + column_width;
    if (listed(vline, i + 1)) vertical.push_back(end + column_gap / 2);
    x = end + column_gap;
  }
  // Each column adds a gap after itself, and the last is kept only to hold a line at the right
  // edge. Two columns of 10 with a gap of 4 come to 24, or to 28 with that line at 26.
  if (!listed(vline, columns)) x -= column_gap;
  const Abs width = finite_abs(x);

  // The cells go in before the lines, so the lines are drawn over them.
  Frame frame = Frame::soft(Size{width, full});
  for (Placed& p : placed) frame.push_frame(p.at, std::move(p.frame));
  for (const double vx : vertical)
    push_line(frame, Point{finite_abs(vx), Abs::zero()}, Point{Abs::zero(), full}, stroke,
              props.span);
  for (const std::int64_t k : hline) {
    if (k < 0 || k > static_cast<std::int64_t>(rows)) continue;  // refused when resolved
    double y = 0;
    if (k == 0) {
      y = row_gap;
    } else {
      y = top_line ? row_gap : 0;
      for (std::int64_t r = 0; r < k; ++r) y += metrics[r].first + metrics[r].second;
      y += static_cast<double>(k - 1) * row_gap + row_gap / 2;
    }
    push_line(frame, Point{Abs::zero(), finite_abs(y)}, Point{width, Abs::zero()}, stroke,
              props.span);
  }
  const double axis = em_at(ctx.font().math().axis_height, size).to_raw();
  // Measured from the top. For a height of 40 and an axis 2.5 above the baseline, the baseline
  // lies at 22.5, which puts the axis at 20, the middle of the table.
  frame.set_baseline(finite_abs(height / 2 + axis));
  ctx.push(FrameFragment::make(props.size, props.class_, styles, std::move(frame)));
  return {};
}

}  // namespace morvane::layout::math
