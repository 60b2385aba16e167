// Matrices, vectors and case distinctions: rows of cells, each cell cut at its alignment
// points, every column evened out to one segment count, fenced by the delimiters.

#include <cstdlib>
#include <string>

#include "morvane/library/generated/math.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/layout/dir.hpp"
#include "morvane/library/math/elements.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/library/visualize/paint.hpp"
#include "chains.hpp"
#include "resolver.hpp"

namespace morvane::library::math::ir {

namespace {

// Builds matrices, vectors and case distinctions by one path. Each resolver collects its rows as
// pointers to cell contents and fills a CellsSetup with what differs between the three.
// resolve_cells turns the rows into a table item, using the tail of the resolver's item list as
// scratch space for one cell at a time. fence_table then puts the delimiters around the table, or
// passes on the error that stopped it. The pointers lead into the element, which must therefore
// outlive the call.
struct CellsSetup {
  CellAlign align = CellAlign::Center;
  std::uint8_t alternator = 2;
  std::optional<TableAugment> augment;
  RelAbs column_gap;
  RelAbs row_gap;
  const char* name = "cells";
};

// Start and End follow the text direction by themselves, while Left and Right are turned into them
// here: in right-to-left text Left becomes End and Right becomes Start. Whatever is left over is
// centred.
CellAlign resolve_align(HAlignment a, const StyleChain& styles) {
  const bool rtl = text::resolve(TextElem::get_dir(styles), styles).kind == Dir::Kind::Rtl;
  switch (a) {
    case HAlignment::Start:
      return CellAlign::Start;
    case HAlignment::End:
      return CellAlign::End;
    case HAlignment::Left:
      return rtl ? CellAlign::End : CellAlign::Start;
    case HAlignment::Right:
      return rtl ? CellAlign::Start : CellAlign::End;
    default:
      return CellAlign::Center;
  }
}

// The magnitude of an offset without overflowing at the most negative one.
std::uint64_t magnitude(std::int64_t v) {
  // Negation is done on the unsigned value, where it wraps: the most negative offset gives 2^63,
  // which a signed negation could not hold, and -3 gives 3.
  return v < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// Resolves every cell in the numerator's size and cuts it into segments, then pads the columns.
// The table item itself takes its properties from `styles`, not from the cells' chain. The first
// cell that fails ends the whole table.
SourceResult<MathItem> resolve_cells(Resolver& r, const StyleChain& styles,
                                     const std::vector<std::vector<const Content*>>& rows,
                                     Span span, CellsSetup setup) {
  const ChainFields& outer = r.fields_of(styles);
  const StyleChain& cell_styles =
      sized_chain(r, styles, outer, style::numerator_size(outer.size), true);
  PartVector<RowList> table;
  table.reserve(rows.size());
  // The most segments of each column, kept while the cells come: a column is padded in
  // a second pass only when its cells differ.
  std::vector<std::size_t> widest;
  bool uneven = false;
  for (const auto& row : rows) {
    if (auto c = check_cancelled(r.engine); !c) return std::unexpected(std::move(c.error()));
    RowList& cells = table.emplace_back();
    cells.reserve(row.size());
    for (const Content* cell : row) {
      // An index, not an iterator: resolving the cell appends to this list and may move its
      // storage.
      const std::size_t start = r.items.size();
      if (auto done = r.resolve_into_self(*cell, cell_styles); !done)
        return std::unexpected(std::move(done.error()));
      const auto first = r.items.begin() + static_cast<std::ptrdiff_t>(start);
      Preprocessed pre = process::preprocess(first, r.items.end(), true);
      // Takes the cell's entries off again, so the list is back to `start` entries before the next
      // cell and the enclosing body never sees them.
      r.items.erase(first, r.items.end());
      // One warning per cell, however many breaks it has; the table is still built.
      if (pre.saw_linebreak) {
        r.engine.sink_warn(
            SourceDiagnostic::warning(
                cell->span(),
                utils::SharedString(std::string("linebreaks are ignored in ") + setup.name))
                .with_hint(utils::SharedString("use commas instead to separate each line")));
      }
      if (pre.saw_align) {
        cells.push_back(multiline::split_at_align(
            pre.items.data(), pre.items.data() + pre.items.size(), cell_styles));
      } else {
        std::size_t count = 0;
        MathItem* only = nullptr;
        // Without alignment points the cell is a single segment. Entries that hold no item are not
        // counted, so a cell of one item and a line break still counts as one.
        for (RawMathItem& raw : pre.items) {
          if (MathItem* i = raw.item()) {
            ++count;
            only = i;
          }
        }
        AlignedRow one;
        one.segments.reserve(1);
        // A lone item becomes the segment itself, with no group around it. `only` points into
        // `pre.items`, which must stay unchanged until the move.
        if (count == 1) {
          one.segments.push_back(std::move(*only));
        } else {
          // Also the path of an empty cell: a count of 0 gives an empty group, so the cell still
          // has its one segment.
          ItemList list;
          list.reserve(count);
          for (RawMathItem& raw : pre.items) {
            if (MathItem* i = raw.item()) list.push_back(std::move(*i));
          }
          one.segments.push_back(make_group(std::move(list), cell_styles));
        }
        cells.push_back(std::move(one));
      }
      const std::size_t col = cells.size() - 1;
      const std::size_t segments = cells.back().segments.size();
      // The first cell seen in a column sets its width; later ones can only widen it. Any
      // difference, wider or narrower, calls for the padding pass.
      if (col == widest.size()) {
        widest.push_back(segments);
        if (table.size() > 1) uneven = true;
      } else if (segments != widest[col]) {
        uneven = true;
        widest[col] = std::max(widest[col], segments);
      }
    }
  }
  // Only the columns of the first row are evened out.
  const std::size_t columns = table.empty() ? 0 : table.front().size();
  // With three segments in a column's first cell and one in its second, `widest` stays 3 and the
  // second cell gets two empty groups at its end. Tables whose cells agree skip the loop
  // altogether.
  for (std::size_t col = 0; uneven && col < columns; ++col) {
    for (auto& row : table) {
      // Rows may be shorter than the first one; they get no new cells, only padding in those they
      // have.
      if (col >= row.size()) continue;
      while (row[col].segments.size() < widest[col])
        row[col].segments.push_back(make_group({}, cell_styles));
    }
  }
  auto item = make_part<TableItem>();
  // The augment is moved on the next line, so it has to be tested before that.
  if (setup.augment) parts::note_owning();  // its lists of offsets and its stroke
  item->augment = std::move(setup.augment);
  item->rows = std::move(table);
  item->column_gap = setup.column_gap;
  item->row_gap = setup.row_gap;
  item->align = setup.align;
  item->alternator = setup.alternator;
  return make_component(std::move(item), r.props(styles, std::nullopt, span), styles);
}

// Takes the result rather than the item, so that callers can pass resolve_cells straight in and
// its error is returned from here.
SourceResult<void> fence_table(Resolver& r, const StyleChain& styles, SourceResult<MathItem> table,
                               std::optional<char32_t> open, std::optional<char32_t> close,
                               Span span) {
  if (!table) return std::unexpected(std::move(table.error()));
  return resolve_delimiters(r, styles, std::move(*table), open, close, span);
}

// Lays the children out as a single column. It must be given a list that lives on, since only
// addresses are kept.
std::vector<std::vector<const Content*>> one_per_row(const std::vector<Content>& children) {
  std::vector<std::vector<const Content*>> rows;
  rows.reserve(children.size());
  for (const Content& c : children) rows.push_back({&c});
  return rows;
}

}  // namespace

SourceResult<void> resolve_mat(Resolver& r, const Content& elem, const StyleChain& styles) {
  const auto& m = elem.elem_data<MatElem>();
  std::vector<std::vector<const Content*>> rows;
  rows.reserve(m.rows.size());
  for (const auto& row : m.rows) {
    auto& out = rows.emplace_back();
    out.reserve(row.size());
    for (const Content& c : row) out.push_back(&c);
  }
  // Unsigned, to be compared with magnitude() without a sign mismatch. The first row alone gives
  // the number of columns, and no rows means none.
  const std::uint64_t nrows = rows.size();
  const std::uint64_t ncols = rows.empty() ? 0 : rows.front().size();
  CellsSetup setup;
  if (auto augment = m.get_augment(styles)) {
    for (const std::int64_t h : augment->hline.list) {
      // Offsets may count from either end, so only the size is checked: with 3 rows, -3 to 3 pass
      // and 4 or -4 is an error. The message shows the offset as written, with its sign.
      if (magnitude(h) > nrows)
        return std::unexpected(Diagnostics({SourceDiagnostic::error(
            elem.span(),
            utils::SharedString("cannot draw a horizontal line at offset " + std::to_string(h) +
                                " in a matrix with " + std::to_string(nrows) + " rows"))}));
    }
    for (const std::int64_t v : augment->vline.list) {
      if (magnitude(v) > ncols)
        return std::unexpected(Diagnostics({SourceDiagnostic::error(
            elem.span(),
            utils::SharedString("cannot draw a vertical line at offset " + std::to_string(v) +
                                " in a matrix with " + std::to_string(ncols) + " columns"))}));
    }
    // The offsets are copied as they are, signs included. The stroke stays unset unless a custom
    // one was given, which is resolved against the text size of these styles.
    TableAugment out{augment->hline.list, augment->vline.list, std::nullopt};
    if (augment->stroke.is_custom()) {
      out.stroke = resolve(augment->stroke.custom_value(), [&] { return text_size_of(styles); });
    }
    setup.augment = std::move(out);
  }
  setup.align = resolve_align(m.get_align(styles), styles);
  setup.column_gap = resolve_rel(m.get_column_gap(styles), styles);
  setup.row_gap = resolve_rel(m.get_row_gap(styles), styles);
  setup.alternator = 2;
  setup.name = "cells";
  const auto delim = m.get_delim(styles);
  return fence_table(r, styles, resolve_cells(r, styles, rows, elem.span(), std::move(setup)),
                     delim.open.c, delim.close.c, elem.span());
}

SourceResult<void> resolve_vec(Resolver& r, const Content& elem, const StyleChain& styles) {
  const auto& v = elem.elem_data<VecElem>();
  // A single column needs no column gap, so that field keeps its default.
  CellsSetup setup;
  setup.align = resolve_align(v.get_align(styles), styles);
  setup.row_gap = resolve_rel(v.get_gap(styles), styles);
  setup.alternator = 2;
  setup.name = "elements";
  const auto delim = v.get_delim(styles);
  return fence_table(r, styles,
                     resolve_cells(r, styles, one_per_row(v.children), elem.span(), setup),
                     delim.open.c, delim.close.c, elem.span());
}

SourceResult<void> resolve_cases(Resolver& r, const Content& elem, const StyleChain& styles) {
  const auto& c = elem.elem_data<CasesElem>();
  CellsSetup setup;
  // Branches start at the same edge whatever the text direction, since Start is set directly and
  // does not go through resolve_align.
  setup.align = CellAlign::Start;
  setup.row_gap = resolve_rel(c.get_gap(styles), styles);
  setup.alternator = 0;
  setup.name = "branches";
  const auto delim = c.get_delim(styles);
  // Only one side gets a delimiter: the opening one normally, the closing one when reversed. The
  // other is passed as none.
  const bool reverse = c.get_reverse(styles);
  return fence_table(
      r, styles, resolve_cells(r, styles, one_per_row(c.children), elem.span(), setup),
      reverse ? std::nullopt : delim.open.c, reverse ? delim.close.c : std::nullopt, elem.span());
}

}  // namespace morvane::library::math::ir
