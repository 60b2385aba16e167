// Resolving a grid's children into its cell grid: placing cells (automatic, by column,
// by row, exact), spans, row groups (headers and the footer), lines by border, the
// filler cells, and each cell's fill, alignment, inset, stroke and breakability.
//
// Positions are counted row-major without gutter. Every count that grows from the
// input goes through checked arithmetic, and the position list is held to the array cap,
// so a huge span or row count is an error rather than an allocation.
#include <algorithm>
#include <limits>
#include <string>

#include "foundations.hpp"
#include "grid.hpp"
#include "table.hpp"
#include "method_support.hpp"
#include "morvane/library/foundations/call.hpp"
#include "morvane/library/foundations/locatable.hpp"
#include "morvane/library/foundations/show_caps.hpp"
#include "morvane/library/layout/dir.hpp"
#include "morvane/library/layout/grid_resolve.hpp"
#include "morvane/library/text/style.hpp"
#include "morvane/timing/timing.hpp"

namespace morvane::library {
namespace {

using u64 = std::uint64_t;

// The compiler builtin reports overflow, which becomes an empty result that the callers turn into
// an error at a source span.
std::optional<u64> checked_add(u64 a, u64 b) {
  u64 r;
  if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
  return r;
}
std::optional<u64> checked_mul(u64 a, u64 b) {
  u64 r;
  if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
  return r;
}
// The next multiple of c at or above n.
std::optional<u64> round_up(u64 n, u64 c) {
  // The column count must not be zero here, which the resolver ensures by counting at least one.
  // For n = 7 and c = 3 the remainder is 1, so 2 is added to reach 9.
  const u64 rem = n % c;
  if (rem == 0) return n;
  return checked_add(n, c - rem);
}

std::string num(u64 n) { return std::to_string(n); }

HintedString hinted(std::string message, const char* hint = nullptr) {
  HintedString h{SharedString(message)};
  if (hint != nullptr) h.push_hint(SharedString(hint));
  return h;
}

Diagnostics error_at(Span span, HintedString h) { return at_span(h, span); }

SharedString cap_message() {
  return SharedString("a grid cannot hold more than " + std::to_string(kMaxGridCells) + " cells");
}

// ---- per-cell values at a position

// The list of two numbers that per-cell functions are called with, kept from cell to
// cell: a call shares it and leaves it unshared when it returns, so the next cell writes
// its numbers in place instead of building a list of its own.
class CellArgs {
 public:
  Args at(Span span, u64 x, u64 y) {
    // Reuse needs the same span and a list nobody else holds. Were a function to keep its
    // arguments, writing in place would change the numbers under it, so a fresh list is built
    // then.
    if (list_ && list_->span() == span && list_->items().is_unique()) {
      auto& items = list_->items_mut().make_mut();
      // Only the values change; names and spans are the same for both arguments from cell to cell.
      items[0].value = Cast<u64>::into(x);
      items[1].value = Cast<u64>::into(y);
      return *list_;
    }
    std::vector<Arg> items;
    items.reserve(2);
    items.push_back(Arg{span, std::nullopt, Cast<u64>::into(x), span});
    items.push_back(Arg{span, std::nullopt, Cast<u64>::into(y), span});
    list_.emplace(span, std::move(items));
    return *list_;
  }

 private:
  std::optional<Args> list_;
};

// Each position calls a function once, with numbers no other cell has, so a cache entry
// for the call would never be asked for again within the resolution, and keeping one
// for each cell costs more than the small bodies of such functions.
template <class T>
SourceResult<T> cast_result(Engine& engine, CellArgs& args, const Func& f, u64 x, u64 y) {
  // Errors raised inside the function pass on unchanged, while a result of the wrong type is
  // reported at the function's own span.
  auto r = call_uncached(engine, empty_context(), f, args.at(f.span, x, y));
  if (!r) return std::unexpected(std::move(r.error()));
  auto t = Cast<T>::from(*r);
  if (!t) return std::unexpected(at_span(t.error(), f.span));
  return std::move(*t);
}

// A constant holds everywhere, an array repeats by column and ignores the row, and a function is
// called for each position asked for.
template <class T>
SourceResult<T> celled_at(const Celled<T>& c, Engine& engine, CellArgs& args, u64 x, u64 y) {
  if (const T* t = c.as_value()) return *t;
  if (const auto* a = c.as_array()) {
    // An empty array gives the type's default value and must be caught before the modulo. With
    // three values, column 4 takes value 1.
    if (a->empty()) return T{};
    return (*a)[x % a->size()];
  }
  return cast_result<T>(engine, args, *c.as_func(), x, y);
}

ResolvedStrokeSides resolve_sides_of(const GridStrokeSides& s, Abs text_size) {
  return resolve_sides(
      s, [&](const SharedStroke& st) { return resolve(*st, [&] { return text_size; }); });
}

// The grid's stroke with its constant and array forms resolved once.
struct ResolvedCelledStroke {
  // The alternatives are read by number elsewhere in the resolver, so their order matters: 0 is
  // the constant, 1 the function, 2 the array.
  std::variant<ResolvedStrokeSides, Func, std::vector<ResolvedStrokeSides>> v;
  SourceResult<ResolvedStrokeSides> at(Engine& engine, CellArgs& args, Abs text_size, u64 x,
                                       u64 y) const {
    if (const auto* t = std::get_if<0>(&v)) return *t;
    if (const auto* a = std::get_if<2>(&v)) {
      if (a->empty()) return ResolvedStrokeSides{};
      return (*a)[x % a->size()];
    }
    // Only the function form has to be resolved per position, because its sides are not known
    // before the call.
    auto sides = cast_result<GridStrokeSides>(engine, args, std::get<1>(v), x, y);
    if (!sides) return std::unexpected(std::move(sides.error()));
    return resolve_sides_of(*sides, text_size);
  }
  // Which of the values not depending on the position holds at column x: the constant
  // is the only one, an array repeats by column; none for a function.
  std::optional<std::size_t> fixed_slot(u64 x) const {
    if (std::holds_alternative<ResolvedStrokeSides>(v)) return 0;
    // An empty array still answers with slot 0, which then stands for sides without any stroke.
    if (const auto* a = std::get_if<2>(&v)) return a->empty() ? 0 : x % a->size();
    return std::nullopt;
  }
  std::size_t fixed_slots() const {
    // Must cover every value `fixed_slot` can return, hence at least one slot for an empty array.
    // A function has none, since its strokes are never kept by slot.
    if (const auto* a = std::get_if<2>(&v)) return std::max<std::size_t>(a->size(), 1);
    return std::holds_alternative<ResolvedStrokeSides>(v) ? 1 : 0;
  }
};

// A side set to an explicit none counts as set, because only the outer optional is tested. Such a
// cell must not take the shared strokes of the grid.
bool all_unset(const GridStrokeSides& s) { return !s.left && !s.top && !s.right && !s.bottom; }

// Resolves the constant and array forms once, so cells merely pick a result. A function is kept as
// it is.
ResolvedCelledStroke resolve_celled(const Celled<GridStrokeSides>& c, Abs text_size) {
  if (const auto* t = c.as_value()) return {resolve_sides_of(*t, text_size)};
  if (const Func* f = c.as_func()) return {*f};
  std::vector<ResolvedStrokeSides> items;
  items.reserve(c.as_array()->size());
  for (const auto& s : *c.as_array()) items.push_back(resolve_sides_of(s, text_size));
  return {std::move(items)};
}

// Track i of a list, beyond it the list's last track, for an empty list `fallback`.
Sizing track(const std::vector<Sizing>& list, u64 i, const Sizing& fallback) {
  // Repeats the last track just as the finished grid's track lists do, so breakability is judged
  // on the tracks the rows will really get.
  if (list.empty()) return fallback;
  return i < list.size() ? list[i] : list.back();
}

// A missing gutter is a relative size of zero and not an automatic one, so it never makes a cell
// breakable.
Sizing zero_track() { return Sizing::rel(Rel{Ratio{}, Length{}}); }

// ---- the resolver

struct PendingLine {
  // Lines wait in this form until all cells are placed, since the row count that bounds them is
  // not known earlier. `auto_index` marks an index taken from the cell cursor, which
  // `finish_group` may still move.
  Span span;
  GridLine line;
  bool auto_index = false;
};

// The working state of one header or footer while its children are placed. Rows are counted
// without gutter, and `range` is half-open and empty until a cell lands in the group.
struct RowGroup {
  bool header = true;
  std::uint32_t level = 1;
  bool repeat = true;
  Span span;
  std::optional<std::pair<u64, u64>> range;
  u64 first_row = 0;
  // The group's own cursor for automatic cells. The resolver's cursor stays put until the group is
  // finished.
  u64 auto_index = 0;
  // Together with `leading_end` this bounds the part of the horizontal line list that was given
  // before the group's first automatic cell.
  std::size_t leading_start = 0;
  std::optional<std::size_t> leading_end;
  bool auto_placed = false;
};

// Rows are kept without gutter here; `finalize` checks them against the row count before
// converting them.
struct FoundFooter {
  u64 end = 0;
  Span span;
  GridFooterRows rows;
  bool repeat = true;
};

// The kind a table cell is proposed: header cells of a level refer to their column.
Smart<TableCellKind> table_kind(CellKind k) {
  // An automatic kind proposes nothing and falls through to the automatic value below.
  switch (k.kind) {
    case CellKind::Kind::Header:
      return Smart<TableCellKind>::custom(TableCellKind::header(k.level, TableHeaderScope::Column));
    case CellKind::Kind::Footer:
      return Smart<TableCellKind>::custom(TableCellKind::footer());
    case CellKind::Kind::Data:
      return Smart<TableCellKind>::custom(TableCellKind::data());
    case CellKind::Kind::Auto:
      break;
  }
  return Smart<TableCellKind>();
}

// The elements one resolver is instantiated over: the grid's or the table's.
struct GridFamily {
  using Elem = GridElem;
  using Cell = GridCell;
  using Header = GridHeader;
  using Footer = GridFooter;
  using HLine = GridHLine;
  using VLine = GridVLine;
  using Child = GridChild;
  using Item = GridItem;
};
struct TableFamily {
  using Elem = TableElem;
  using Cell = TableCell;
  using Header = TableHeader;
  using Footer = TableFooter;
  using HLine = TableHLine;
  using VLine = TableVLine;
  using Child = TableChild;
  using Item = TableItem;
};

// Resolves one grid or table in a single pass: children are placed into `positions_`, free
// positions get filler cells, and lines and row groups are then checked against the final row
// count. The position list is moved into the result, so an object serves one call of `resolve`.
template <class F>
class Resolver {
  using CellElem = typename F::Cell;

 public:
  // The order of the reads matters at the end: the stroke needs the text size, and the slots for
  // fixed strokes need the stroke.
  Resolver(const typename F::Elem& grid, Engine& engine, const StyleChain& styles)
      : engine_(engine), styles_(styles), inherited_(inherited_from(styles)) {
    columns_ = grid.get_columns(styles);
    rows_ = grid.get_rows(styles);
    column_gutter_ = grid.get_column_gutter(styles);
    row_gutter_ = grid.get_row_gutter(styles);
    fill_ = grid.get_fill(styles);
    align_ = grid.get_align(styles);
    inset_ = grid.get_inset(styles);
    text_size_ = grid_text_size(styles);
    stroke_ = resolve_celled(grid.get_stroke(styles), text_size_);
    fixed_strokes_.resize(stroke_.fixed_slots());
    // No column tracks means a single column, so every division by `c_` is sound.
    c_ = columns_.tracks.empty() ? 1 : columns_.tracks.size();
  }

  SourceResult<CellGrid> resolve(const std::vector<typename F::Child>& children, Span span) {
    // One position per child is only a first guess at the size. Lines count as children too, and
    // spans may need more, which `grow_to` adds later.
    auto reserved = round_up(children.size(), c_);
    if (!reserved)
      return std::unexpected(error_at(span, hinted("too many cells or lines were given")));
    if (*reserved > kMaxGridCells) return std::unexpected(error_at(span, cap_message()));
    positions_.reserve(static_cast<std::size_t>(*reserved));

    for (const auto& child : children) {
      if (child.kind == GridChild::Kind::Item) {
        // Only cells outside headers and footers are noted. `finalize` needs this to decide
        // whether the footer repeats.
        at_least_one_cell_ |= child.item == GridItem::Kind::Cell;
        bool auto_placed = false;
        MORVANE_CHECK(item(child.item, child.elem, nullptr, auto_index_, auto_placed));
        continue;
      }
      RowGroup g;
      g.header = child.kind == GridChild::Kind::Header;
      g.span = child.elem.span();
      const std::vector<typename F::Item>* items = nullptr;
      if (g.header) {
        const auto& h = child.elem.template elem_data<typename F::Header>();
        g.repeat = h.get_repeat(styles_);
        g.level = h.get_level(styles_).v;
        items = &h.children;
      } else {
        const auto& f = child.elem.template elem_data<typename F::Footer>();
        g.repeat = f.get_repeat(styles_);
        items = &f.children;
        // The second footer is refused before its cells are placed, so the error points at the
        // footer as a whole.
        if (footer_)
          return std::unexpected(error_at(g.span, hinted("cannot have more than one footer")));
      }
      // The group is opened, filled and finished before the next child is looked at, because later
      // cells must already see its rows as occupied.
      MORVANE_CHECK(open_group(g));
      for (const auto& it : *items)
        MORVANE_CHECK(item(it.kind, it.elem, &g, g.auto_index, g.auto_placed));
      MORVANE_CHECK(finish_group(g));
    }

    // Row tracks given beyond the last cell still make rows: 3 columns and 4 row tracks need 12
    // positions even if only 5 are taken.
    auto expected = checked_mul(c_, rows_.tracks.size());
    if (!expected) return std::unexpected(error_at(span, hinted("too many rows were specified")));
    if (*expected > kMaxGridCells) return std::unexpected(error_at(span, cap_message()));
    if (positions_.size() < *expected)
      positions_.resize(static_cast<std::size_t>(*expected), absent());

    for (std::size_t i = 0; i < positions_.size(); ++i) {
      if (!free_at(i)) continue;
      // A failure ends the resolution, so a half-written entry is never read.
      auto& out = positions_[i].v.template emplace<0>();
      MORVANE_CHECK(resolve_cell_into(out, default_cell(), i % c_, i / c_, 1, CellKind{}));
    }
    // The list is moved from here on, so the row count is taken from `entries` and passed along;
    // `rows_held` would no longer give it.
    std::vector<GridEntry> entries = std::move(positions_);
    const u64 row_count = entries.size() / c_;
    const bool has_gutter = !column_gutter_.tracks.empty() || !row_gutter_.tracks.empty();
    MORVANE_TRY(lines, collect_lines(has_gutter, row_count));
    MORVANE_TRY(groups, finalize(has_gutter, row_count));
    // `collect_lines` returns the horizontal lines first, whereas the constructor wants the
    // vertical ones first, hence the swapped pair.
    return CellGrid::new_internal(columns_, rows_, column_gutter_, row_gutter_,
                                  std::move(lines.second), std::move(lines.first),
                                  std::move(groups.first), std::move(groups.second),
                                  std::move(entries));
  }

 private:
  // The working list holds its own entries, so it becomes the grid's without a copy; a
  // position no child took yet is a reference to no cell.
  static constexpr u64 kAbsent = std::numeric_limits<u64>::max();
  static GridEntry absent() { return GridEntry{kAbsent}; }
  // An entry holding a cell has no parent and so never equals the marker. The index must lie
  // inside the list; `taken` is the form for any index.
  bool free_at(std::size_t i) const { return positions_[i].parent() == kAbsent; }
  // A position past the end counts as free, since the list grows only when a cell is really placed
  // there.
  bool taken(u64 i) const { return i < positions_.size() && !free_at(i); }
  bool header_row(u64 y) const { return y < header_rows_.size() && header_rows_[y]; }
  // The division is exact, because the list is only ever resized to whole rows.
  u64 rows_held() const { return positions_.size() / c_; }

  // A grid's filler cell spans one position by its own fields, so set rules on spans do
  // not reach it; a table's leaves every field to the styles.
  static Content default_cell() {
    CellElem cell;
    cell.body = Content::empty();
    if constexpr (std::is_same_v<CellElem, GridCell>) {
      cell.colspan = NonZero<u64>{1};
      cell.rowspan = NonZero<u64>{1};
    }
    return Content::make(std::move(cell));
  }

  // Grows to whole rows and never shrinks: a length of 7 in 3 columns gives 9. The cap is tested
  // on the rounded length, before anything is allocated.
  SourceResult<void> grow_to(u64 len, Span span) {
    auto rounded = round_up(len, c_);
    if (!rounded) return std::unexpected(error_at(span, hinted("cell position too large")));
    if (*rounded > kMaxGridCells) return std::unexpected(error_at(span, cap_message()));
    if (positions_.size() < *rounded)
      positions_.resize(static_cast<std::size_t>(*rounded), absent());
    return {};
  }

  // Serves loose children and those of a group alike. The group is null for loose ones, and the
  // cursor passed in is the resolver's or the group's to match.
  SourceResult<void> item(GridItem::Kind kind, const Content& elem, RowGroup* group,
                          u64& auto_index, bool& auto_placed) {
    if (kind == GridItem::Kind::Cell) return place(elem, group, auto_index, auto_placed);
    return line(kind, elem, group, auto_index);
  }

  // ---- lines

  SourceResult<void> line(GridItem::Kind kind, const Content& elem, RowGroup* group,
                          u64& auto_index) {
    // Settles the line's index now, from the field or from the cursor, but leaves the check
    // against the grid's size to `collect_lines`.
    PendingLine p;
    p.span = elem.span();
    const auto resolve_stroke = [&](const std::optional<Stroke>& s) {
      std::optional<ResolvedStroke> r;
      // A line whose stroke is none stays without one, which is different from a stroke with
      // automatic parts.
      if (s) r = ::morvane::library::resolve(*s, [&] { return text_size_; });
      return r;
    };
    std::optional<u64> given;
    std::optional<NonZero<u64>> end;
    if (kind == GridItem::Kind::HLine) {
      const auto& l = elem.template elem_data<typename F::HLine>();
      const auto y = l.get_y(styles_);
      if (y.is_custom()) given = y.custom_value();
      p.line.start = l.get_start(styles_);
      end = l.get_end(styles_);
      p.line.stroke = resolve_stroke(l.get_stroke(styles_));
      p.line.position = l.get_position(styles_) == OuterVAlignment::Top ? LinePosition::Before
                                                                        : LinePosition::After;
      if (!given) {
        u64 a = auto_index;
        // At the start of a row, rows filled completely by cells reaching down from above are
        // passed over, so the line lands below them and does not cut through. The cursor moves
        // along with it.
        if (a % c_ == 0) {
          while (a / c_ < rows_held() && all_merged(a / c_)) a += c_;
          auto_index = a;
        }
        // In the middle of a row the line goes below that row: with 3 columns, cursor 4 gives 1 +
        // 1 = 2, while cursor 6 sits at a row start and also gives 2.
        given = a / c_ + (a % c_ != 0 ? 1 : 0);
        p.auto_index = true;
      }
    } else {
      const auto& l = elem.template elem_data<typename F::VLine>();
      const auto x = l.get_x(styles_);
      if (x.is_custom()) given = x.custom_value();
      p.line.start = l.get_start(styles_);
      end = l.get_end(styles_);
      p.line.stroke = resolve_stroke(l.get_stroke(styles_));
      // Start and end follow the text direction, so they are before and after as given;
      // left and right are fixed sides, which swap in right-to-left text.
      const OuterHAlignment pos = l.get_position(styles_);
      const bool rtl = text_direction().kind == Dir::Kind::Rtl;
      const bool before = pos == OuterHAlignment::Start || (pos == OuterHAlignment::Left && !rtl) ||
                          (pos == OuterHAlignment::Right && rtl);
      p.line.position = before ? LinePosition::Before : LinePosition::After;
      if (!given) {
        const u64 first = group != nullptr ? group->first_row * c_ : 0;
        // An automatic vertical line follows the last automatic cell: with 3 columns, cursor 5
        // gives 4 % 3 + 1 = 2. Cursor 3 gives 3, the end border, where a plain modulo would give
        // 0. Before the first such cell it is 0.
        given = auto_index <= first ? 0 : (auto_index - 1) % c_ + 1;
      }
    }
    p.line.index = *given;
    if (end) p.line.end = end->v;
    // Only an end below the start is refused; an end equal to the start passes.
    if (p.line.end && *p.line.end < p.line.start)
      return std::unexpected(error_at(p.span, hinted("line cannot end before it starts")));
    (kind == GridItem::Kind::HLine ? hlines_ : vlines_).push_back(std::move(p));
    return {};
  }

  Dir text_direction() const { return text::text_dir(styles_); }

  // The row must already be held, as its positions are read directly. Free positions are tested
  // first because they also have a parent, the absent marker.
  bool all_merged(u64 row) const {
    for (u64 i = row * c_; i < (row + 1) * c_; ++i) {
      if (free_at(i) || !positions_[i].parent()) return false;
    }
    return true;
  }

  using Lines = std::vector<std::vector<GridLine>>;

  // Files each line under its border. Border n lies before track n, so there is one border more
  // than tracks, and the lists reach only as far as the highest border used.
  SourceResult<std::pair<Lines, Lines>> collect_lines(bool has_gutter, u64 rows) {
    Lines h, v;
    const auto put = [](Lines& out, GridLine l) {
      // Callers check the index against the grid first, so this cannot grow past the number of
      // borders.
      if (out.size() <= l.index) out.resize(static_cast<std::size_t>(l.index) + 1);
      out[l.index].push_back(std::move(l));
    };
    for (auto& p : hlines_) {
      GridLine l = p.line;
      // Index `rows` itself is valid and means the bottom border, but nothing lies below it, so
      // the next test refuses a line placed after it.
      if (l.index > rows)
        return std::unexpected(error_at(
            p.span, hinted("cannot place horizontal line at invalid row " + num(l.index))));
      if (l.index == rows && l.position == LinePosition::After)
        return std::unexpected(error_at(
            p.span, hinted("cannot place horizontal line at the 'bottom' position of the bottom "
                           "border (y = " +
                               num(l.index) + ")",
                           "set the line's position to 'top' or place it at a smaller 'y' index")));
      // Without gutter, below row 1 and above row 2 are the same border, so the line is stored as
      // before row 2. With gutter the two are apart and the position is kept, except at the last
      // row, which has no gutter after it.
      if (l.position == LinePosition::After && (!has_gutter || l.index + 1 == rows)) {
        l.position = LinePosition::Before;
        l.index += 1;
      }
      put(h, std::move(l));
    }
    for (auto& p : vlines_) {
      GridLine l = p.line;
      if (l.index > c_)
        return std::unexpected(error_at(
            p.span, hinted("cannot place vertical line at invalid column " + num(l.index))));
      if (l.index == c_ && l.position == LinePosition::After)
        return std::unexpected(error_at(
            p.span,
            hinted("cannot place vertical line at the 'end' position of the end border "
                   "(x = " +
                       num(l.index) + ")",
                   "set the line's position to 'start' or place it at a smaller 'x' index")));
      // The same merging for columns: a line after column 1 becomes one before column 2 unless a
      // gutter lies between them.
      if (l.position == LinePosition::After && (!has_gutter || l.index + 1 == c_)) {
        l.position = LinePosition::Before;
        l.index += 1;
      }
      put(v, std::move(l));
    }
    return std::pair{std::move(h), std::move(v)};
  }

  // ---- row groups

  SourceResult<void> open_group(RowGroup& g) {
    // A group starts on a fresh row: a cursor within a row rounds up to the next, and from there
    // the first row with no taken position is chosen. Rows not held yet count as empty.
    u64 row = auto_index_ / c_ + (auto_index_ % c_ != 0 ? 1 : 0);
    while (row < rows_held()) {
      bool empty = true;
      for (u64 i = row * c_; i < (row + 1) * c_ && empty; ++i) empty = free_at(i);
      if (empty) break;
      ++row;
    }
    g.first_row = row;
    g.auto_index = row * c_;
    g.leading_start = hlines_.size();
    return {};
  }

  // Widens the group's rows to include a new cell. It has to run before the cell is written, or
  // the cell's own position would make its row look occupied.
  SourceResult<void> expand_group(RowGroup& g, u64 y, u64 rowspan, Span span) {
    const char* kind = g.header ? "header" : "footer";
    const u64 end = y + rowspan;  // checked by the caller's span bound
    std::pair<u64, u64> next{y, end};
    if (g.range) next = {std::min(y, g.range->first), std::max(end, g.range->second)};
    const auto fail = [&](u64 row) {
      return std::unexpected(error_at(span, hinted("cell would cause " + std::string(kind) +
                                                       " to expand to non-empty row " + num(row),
                                                   "try moving its cells to available rows")));
    };
    // The group may not reach above the row it was opened at. That row is above 0 whenever this
    // holds, so the subtraction cannot wrap.
    if (next.first < g.first_row) return fail(g.first_row - 1);
    const auto check = [&](u64 from, u64 to) -> std::optional<u64> {
      // Stopping at the rows held keeps the work small for a very large rowspan, as rows beyond
      // them are free anyway.
      for (u64 row = from; row < to && row < rows_held(); ++row) {
        for (u64 i = row * c_; i < (row + 1) * c_; ++i) {
          if (!free_at(i)) return row;
        }
      }
      return std::nullopt;
    };
    std::optional<u64> bad;
    if (!g.range) {
      bad = check(next.first, next.second);
    } else {
      // Only the newly added rows are checked, because those already in the range hold the group's
      // own cells. Growing from 2..3 to 2..5 checks rows 3 and 4.
      bad = check(next.first, g.range->first);
      if (!bad) bad = check(g.range->second, next.second);
    }
    if (bad) return fail(*bad);
    g.range = next;
    // The group's cursor has moved by now only if an automatic cell was placed. The first time it
    // has, the leading lines end at the lines seen so far.
    if (!g.leading_end && g.auto_index > g.first_row * c_) g.leading_end = hlines_.size();
    return {};
  }

  SourceResult<void> finish_group(RowGroup& g) {
    const CellKind kind{g.header ? CellKind::Kind::Header : CellKind::Kind::Footer, 1};
    // A group without cells still takes up one row, held by a filler cell in its first column. The
    // remaining columns are filled later by `resolve`.
    if (!g.range) {
      g.auto_index = g.first_row * c_;
      // The row may lie past the end of the list, so it is made before the entry is written.
      MORVANE_CHECK(grow_to((g.first_row + 1) * c_, g.span));
      MORVANE_TRY(cell, resolve_cell(default_cell(), 0, g.first_row, 1, kind));
      positions_[g.first_row * c_] = GridEntry{std::move(cell)};
      // Moves the main cursor past the filler row below, as automatic cells would have.
      g.auto_placed = true;
      g.range = std::pair{g.first_row, g.first_row + 1};
    }
    const std::size_t end = g.leading_end.value_or(hlines_.size());
    for (std::size_t i = g.leading_start; i < end; ++i) {
      // Leading automatic lines follow the group's real first row. If it was opened at row 2 but
      // its cells were given y = 4, a line noted at index 2 moves to 4.
      if (hlines_[i].auto_index) hlines_[i].line.index = g.range->first;
    }
    // A group whose cells all had a column or row given leaves the main cursor alone, so automatic
    // cells after it can still fill the rows above.
    if (g.auto_placed) auto_index_ = g.range->second * c_;
    if (g.header) {
      headers_.push_back(
          {GridHeaderRows{g.range->first, g.range->second, g.level, false}, g.repeat});
      // One bit per row lets the placing code test for a header row without searching the list of
      // headers.
      if (header_rows_.size() < g.range->second) header_rows_.resize(g.range->second, false);
      for (u64 r = g.range->first; r < g.range->second; ++r) header_rows_[r] = true;
    } else {
      footer_ = FoundFooter{g.range->second, g.span,
                            GridFooterRows{g.range->first, g.range->second, 1}, g.repeat};
    }
    return {};
  }

  SourceResult<
      std::pair<std::vector<Repeatable<GridHeaderRows>>, std::optional<Repeatable<GridFooterRows>>>>
  finalize(bool has_gutter, u64 rows) {
    auto headers = std::move(headers_);
    // Headers may have been placed out of order through explicit rows, while the walk below and
    // the footer's test against the last header need them from top to bottom.
    std::sort(headers.begin(), headers.end(),
              [](const auto& a, const auto& b) { return a.inner.start < b.inner.start; });
    u64 next = footer_ ? footer_->rows.start : rows;
    std::uint32_t carried = 0;
    for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
      // Walking upwards, a header is short-lived if it touches the next header, the footer or the
      // grid's end and its level is not below the one carried. A level 2 header directly above a
      // level 1 header followed by data is marked; with the levels swapped, neither is.
      if (it->inner.end == next && it->inner.level >= carried) {
        it->inner.short_lived = true;
      } else {
        carried = it->inner.level;
      }
      next = it->inner.start;
    }
    if (has_gutter) {
      for (auto& h : headers) {
        h.inner.start = 2 * h.inner.start;
        // A header takes the gutter row below it along, except at the end of the grid. With 3
        // rows, which make 5 tracks, 0..1 becomes 0..2 and 2..3 is cut from 4..6 to 4..5.
        h.inner.end = rows == 0 ? 0 : std::min(2 * h.inner.end, 2 * rows - 1);
      }
    }
    std::optional<Repeatable<GridFooterRows>> footer;
    if (footer_) {
      if (footer_->end != rows)
        return std::unexpected(error_at(footer_->span, hinted("footer must end at the last row")));
      GridFooterRows f = footer_->rows;
      if (has_gutter) {
        u64 start = 2 * f.start;
        // The footer takes the gutter row above it, unless a header touching it has that row
        // already. Footer 3..4 becomes 5..7, or 6..7 just below a header ending at row 3.
        const bool joined = !headers.empty() && headers.back().inner.end == start;
        if (!joined && start > 0) start -= 1;
        f.start = start;
        f.end = f.end == 0 ? 0 : 2 * f.end - 1;
      }
      // A footer repeats only if the grid has a cell outside its headers and footer.
      footer = Repeatable<GridFooterRows>{f, footer_->repeat && at_least_one_cell_};
    }
    return std::pair{std::move(headers), std::move(footer)};
  }

  // ---- cells

  SourceResult<void> place(const Content& elem, RowGroup* group, u64& auto_index,
                           bool& auto_placed) {
    const auto& cell = elem.template elem_data<CellElem>();
    const Span span = elem.span();
    // A field set on the cell wins; otherwise the value read once from the styles applies.
    const u64 colspan = (cell.colspan ? *cell.colspan : inherited_.colspan).v;
    const u64 rowspan = (cell.rowspan ? *cell.rowspan : inherited_.rowspan).v;
    const Smart<u64> x = cell.x ? *cell.x : inherited_.x;
    const Smart<u64> y = cell.y ? *cell.y : inherited_.y;
    auto found = position(x, y, colspan, rowspan, auto_index, group);
    if (!found) return std::unexpected(error_at(span, std::move(found.error())));
    const u64 index = *found;
    const u64 cx = index % c_;
    const u64 cy = index / c_;
    // Written as a subtraction because the column is always below `c_`, whereas adding a huge
    // colspan to it could wrap.
    if (colspan > c_ - cx)
      return std::unexpected(error_at(
          span, hinted("cell's colspan would cause it to exceed the available column(s)",
                       "try placing the cell in another position or reducing its colspan")));
    std::optional<u64> largest;
    // The last position the cell covers: from index 4 in 3 columns, a rowspan and colspan of 2
    // give 4 + 3 + 1 = 8. Spans are at least one, so taking one off is sound.
    if (auto down = checked_mul(c_, rowspan - 1)) {
      if (auto a = checked_add(index, *down)) largest = checked_add(*a, colspan - 1);
    }
    if (!largest)
      return std::unexpected(error_at(span, hinted("cell would span an exceedingly large position",
                                                   "try reducing the cell's rowspan or colspan")));
    if (group != nullptr) MORVANE_CHECK(expand_group(*group, cy, rowspan, span));
    const CellKind kind =
        group == nullptr ? CellKind{CellKind::Kind::Data, 1}
                         : CellKind{group->header ? CellKind::Kind::Header : CellKind::Kind::Footer,
                                    group->level};
    // The cell's own failure is told before one of its place; where the place is good,
    // the cell is written where it stays.
    SourceResult<void> room{};
    if (*largest >= positions_.size()) {
      auto len = checked_add(*largest, 1);
      room = len ? grow_to(*len, span)
                 : std::unexpected(error_at(span, hinted("cell position too large")));
    }
    // The place is examined only once there is room, so the first problem found is the one
    // reported.
    if (room && taken(index))
      room = std::unexpected(error_at(
          span, hinted("attempted to place a second cell at column " + num(cx) + ", row " + num(cy),
                       "try specifying your cells in a different order")));
    if (!room) {
      // The entry made here is thrown away; the cell is resolved just so that its own error comes
      // out first.
      MORVANE_CHECK(resolve_cell(elem, cx, cy, rowspan, kind, colspan));
      return room;
    }
    // This reference stays valid because resolving a cell never resizes the list.
    auto& out = positions_[index].v.template emplace<0>();
    MORVANE_CHECK(resolve_cell_into(out, elem, cx, cy, rowspan, kind, colspan));
    // A cell with only its row or column given does not count, just as it does not move the
    // cursor.
    if (x.is_auto() && y.is_auto()) auto_placed = true;
    for (u64 dy = 0; dy < rowspan; ++dy) {
      for (u64 dx = 0; dx < colspan; ++dx) {
        if (dx == 0 && dy == 0) continue;
        const u64 i = index + dy * c_ + dx;
        if (!free_at(i))
          return std::unexpected(error_at(
              span, hinted("cell would span a previously placed cell at column " + num(cx + dx) +
                               ", row " + num(cy + dy),
                           "try specifying your cells in a different order or reducing the "
                           "cell's rowspan or colspan")));
        // References hold the position index of the cell, not an address, so they survive the list
        // growing or moving.
        positions_[i] = GridEntry{index};
      }
    }
    return {};
  }

  // Tests all the rows a loose cell with a given row would cover against the groups finished so
  // far. A group coming later finds such a cell through `expand_group`.
  HintedStrResult<void> check_rows(u64 y, u64 rowspan) const {
    // A sum that wraps is replaced by the largest number, so a huge rowspan counts as reaching
    // every row below.
    const u64 end = y + rowspan > y ? y + rowspan : std::numeric_limits<u64>::max();
    if (!headers_.empty()) {
      // Only rows below the bit set can be header rows.
      for (u64 row = y; row < end && row < header_rows_.size(); ++row) {
        if (header_rows_[row])
          return std::unexpected(
              hinted("cell would conflict with header also spanning row " + num(row),
                     "try moving the cell or the header"));
      }
    }
    // Overlap of two half-open ranges: a cell on rows 3..5 meets a footer at 4..5, and the row
    // named is the larger of the two starts, 4.
    if (footer_ && y < footer_->rows.end && end > footer_->rows.start) {
      return std::unexpected(hinted("cell would conflict with footer also spanning row " +
                                        num(std::max(y, footer_->rows.start)),
                                    "try reducing the cell's rowspan or moving the footer"));
    }
    return {};
  }

  // Returns an index that may lie past the current list; `place` makes the room. The cursor
  // changes only if neither column nor row was given.
  HintedStrResult<u64> position(Smart<u64> x, Smart<u64> y, u64 colspan, u64 rowspan,
                                u64& auto_index, const RowGroup* group) const {
    const bool in_group = group != nullptr;
    const u64 first_row = in_group ? group->first_row : 0;
    const auto too_large = [] { return std::unexpected(hinted("cell position too large")); };
    if (x.is_custom()) {
      const u64 cx = x.custom_value();
      if (cx >= c_)
        return std::unexpected(hinted("cell could not be placed at invalid column " + num(cx)));
      if (y.is_custom()) {
        // A group's own cells skip this test, since `expand_group` checks the rows they would add.
        if (!in_group) {
          auto ok = check_rows(y.custom_value(), rowspan);
          if (!ok) return std::unexpected(std::move(ok.error()));
        }
        auto row = checked_mul(y.custom_value(), c_);
        if (!row) return too_large();
        auto r = checked_add(*row, cx);
        if (!r) return too_large();
        // Whether an exact position is taken is not asked here; `place` reports a second cell
        // there.
        return *r;
      }
      // With only the column given, the search runs down from the top of the grid or group, not
      // from the cursor, so gaps left higher up are used.
      auto start = checked_mul(first_row, c_);
      if (!start) return too_large();
      auto i = checked_add(*start, cx);
      if (!i) return too_large();
      u64 at = *i;
      for (;;) {
        const u64 row = at / c_;
        if (!taken(at) && !header_row(row)) {
          if (footer_ && row >= footer_->rows.start && row < footer_->rows.end) {
            // Jumps below the footer but stays in the same column. The new place is tested again,
            // as it may be taken too.
            auto j = checked_add(footer_->rows.end * c_, cx);
            if (!j) return too_large();
            at = *j;
            continue;
          }
          return at;
        }
        auto next = checked_add(at, c_);
        if (!next) return too_large();
        at = *next;
      }
    }
    if (y.is_custom()) {
      if (!in_group) {
        auto ok = check_rows(y.custom_value(), rowspan);
        if (!ok) return std::unexpected(std::move(ok.error()));
      }
      auto start = checked_mul(y.custom_value(), c_);
      // The end of the row has to be representable, or the loop's bound would wrap.
      if (!start || !checked_add(*start, c_)) return too_large();
      for (u64 i = *start; i < *start + c_; ++i) {
        // The first free column wins. In a row not held yet nothing is taken, so that is column 0.
        if (!taken(i)) return i;
      }
      return std::unexpected(hinted(
          "cell could not be placed in row " + num(y.custom_value()) + " because it was full",
          "try specifying your cells in a different order"));
    }
    // Looks for the next free position from the cursor on. Every skip restarts the tests, since
    // leaving a header can land on a taken position, a footer or another header.
    u64 at = auto_index;
    for (;;) {
      if (taken(at)) {
        // A plain increment cannot wrap here, because only positions inside the list count as
        // taken.
        ++at;
        continue;
      }
      const u64 row = at / c_;
      if (header_row(row)) {
        at = (row + 1) * c_;
        continue;
      }
      if (footer_ && row >= footer_->rows.start && row < footer_->rows.end) {
        at = footer_->rows.end * c_;
        continue;
      }
      break;
    }
    // A cell filling whole rows leaves nothing beside it until its last row.
    const u64 step = colspan == c_
                         ? (checked_mul(colspan, rowspan).value_or(std::numeric_limits<u64>::max()))
                         : colspan;
    // In 3 columns, a cell with colspan 3 and rowspan 2 moves the cursor by 6, one with colspan 2
    // by 2. An overflow sticks at the largest number and does not wrap to an early position.
    auto_index = checked_add(at, step).value_or(std::numeric_limits<u64>::max());
    return at;
  }

  // A cell is breakable by default if it covers an automatic row or an automatic gutter between
  // two of its rows. The gutter after its last row is outside it and is not asked about.
  bool default_breakable(u64 y, u64 rowspan) const {
    const Sizing automatic = Sizing::automatic();
    const auto is_auto = [](const Sizing& s) {
      return std::holds_alternative<std::monostate>(s.v);
    };
    for (u64 i = 0; i < rowspan; ++i) {
      if (is_auto(track(rows_.tracks, y + i, automatic))) return true;
      if (i + 1 < rowspan && is_auto(track(row_gutter_.tracks, y + i, zero_track()))) return true;
    }
    return false;
  }

  // The cell is taken by value: a default cell is written in place, a child's cell is
  // copied first (the grid's children keep their fields).
  // A placed cell's spans, read while placing it, are passed on (`colspan` given);
  // a default cell's are read here.
  SourceResult<GridCellEntry> resolve_cell(Content elem, u64 x, u64 y, u64 rowspan,
                                           CellKind proposed,
                                           std::optional<u64> colspan = std::nullopt) {
    GridCellEntry out;
    MORVANE_CHECK(resolve_cell_into(out, std::move(elem), x, y, rowspan, proposed, colspan));
    return out;
  }

  // The same, written into a freshly made entry where the cell will stay: an entry is
  // large to move, and most cells are moved nowhere else.
  SourceResult<void> resolve_cell_into(GridCellEntry& out, Content elem, u64 x, u64 y, u64 rowspan,
                                       CellKind proposed,
                                       std::optional<u64> colspan = std::nullopt) {
    // A span of many fixed rows is decided at its first automatic row.
    const bool breakable_default = default_breakable(y, std::min<u64>(rowspan, kMaxGridCells));
    // The grid's fill, alignment and inset are asked for first and its stroke after them, so if
    // several functions fail, the error of the first is the one returned.
    MORVANE_TRY(fill, celled_at(fill_, engine_, cell_args_, x, y));
    MORVANE_TRY(align, celled_at(align_, engine_, cell_args_, x, y));
    MORVANE_TRY(inset, celled_at(inset_, engine_, cell_args_, x, y));

    const auto& cell = elem.template elem_data<CellElem>();
    // A cell setting no side of its own stroke takes the grid's as it is: where that
    // does not depend on the row, it is decided once for all cells sharing it.
    const GridStrokeSides own_stroke =
        cell.stroke ? fold(*cell.stroke, inherited_.stroke) : inherited_.stroke;
    // No slot means the strokes must be made for this cell alone: it sets a side itself, or the
    // grid's stroke is a function.
    const std::optional<std::size_t> slot =
        all_unset(own_stroke) ? stroke_.fixed_slot(x) : std::nullopt;
    std::optional<CellStrokes> made;
    if (!slot) {
      MORVANE_TRY(stroke, stroke_.at(engine_, cell_args_, text_size_, x, y));
      made = strokes_for(resolve_sides_of(own_stroke, text_size_), stroke);
    }
    // A reference to the kept strokes or to the local ones; `made` is declared outside the branch
    // so that it lives as long as this does.
    const CellStrokes& strokes = slot ? fixed_strokes(*slot) : *made;

    out.colspan = colspan ? *colspan : (cell.colspan ? *cell.colspan : inherited_.colspan).v;
    // The colspan also signals whether the spans were passed in, so the rowspan parameter counts
    // only together with it.
    out.rowspan = colspan ? rowspan : (cell.rowspan ? *cell.rowspan : inherited_.rowspan).v;
    const Smart<bool> breakable = cell.breakable ? *cell.breakable : inherited_.breakable;
    out.breakable = breakable.is_custom() ? breakable.custom_value() : breakable_default;
    const Smart<std::optional<Paint>>& own_fill = cell.fill ? *cell.fill : inherited_.fill;
    // The cell's own fill replaces the grid's entirely, even when it is an explicit none. The
    // reference is good until the next lookup, and nothing looks up another fill before it is last
    // used.
    const Fills& fills = fills_.of(own_fill.is_custom() ? own_fill.custom_value() : fill);
    out.fill = fills.entry;
    out.stroke_overridden = strokes.overridden;
    out.stroke = strokes.resolved;

    const Smart<Alignment> own_align = cell.align ? *cell.align : inherited_.align;
    Smart<Alignment> final_align = own_align;
    // Two alignments are folded with the cell's as the inner one. If just one of them is set it is
    // used as it is, and with neither the result stays automatic.
    if (align.is_custom()) {
      final_align =
          own_align.is_custom()
              ? Smart<Alignment>::custom(fold(own_align.custom_value(), align.custom_value()))
              : align;
    }
    const Smart<GridInset>& own_inset = cell.inset ? *cell.inset : inherited_.inset;
    const GridInset final_inset =
        own_inset.is_custom() ? fold(own_inset.custom_value(), inset) : inset;

    Smart<TableCellKind> final_kind;
    if constexpr (std::is_same_v<CellElem, TableCell>) {
      const Smart<TableCellKind> own_kind = cell.kind ? *cell.kind : inherited_.kind;
      // A kind the cell sets itself wins over the one proposed by its place in a header, a footer
      // or the body.
      final_kind = own_kind.is_custom() ? own_kind : table_kind(proposed);
    }

    // From here `cell` may be the element written to: everything is read above.
    Content body = std::move(elem);
    auto& w = body.template elem_mut<CellElem>();
    // The position found replaces an automatic one in the element, along with the final field
    // values. Spans are not written back; they are kept in the entry.
    w.x = Smart<u64>::custom(x);
    w.y = Smart<u64>::custom(y);
    w.fill = fills.written;
    w.align = final_align;
    w.inset = written_insets_.of(Smart<GridInset>::custom(final_inset));
    w.stroke = strokes.written;
    w.breakable = Smart<bool>::custom(out.breakable);
    if constexpr (std::is_same_v<CellElem, TableCell>) w.kind = final_kind;
    out.body = std::move(body);
    return {};
  }

  // A cell's strokes: resolved for the grid, written back into the cell, and which sides
  // the cell set itself.
  struct CellStrokes {
    Boxed<CellStrokeSides> resolved;
    Boxed<GridStrokeSides> written;
    // True only for sides where the cell gave a real stroke, which the grid needs to know after
    // the two have been merged.
    Sides<bool> overridden{false, false, false, false};
  };

  CellStrokes strokes_for(const ResolvedStrokeSides& own, const ResolvedStrokeSides& grid) {
    // The outer optional tells whether the side was set, the inner whether it is a stroke. An
    // explicit none therefore does not count as overriding.
    const auto is_stroke = [](const std::optional<std::optional<ResolvedStroke>>& s) {
      return s && *s;
    };
    CellStrokes out;
    out.overridden = {is_stroke(own.left), is_stroke(own.top), is_stroke(own.right),
                      is_stroke(own.bottom)};
    const ResolvedStrokeSides folded = fold(own, grid);
    const CellStrokeSides resolved =
        folded.map([&](const std::optional<std::optional<ResolvedStroke>>& s) -> CellStroke {
          // From here on, an unset side and an explicit none are alike: both give no stroke. The
          // member is copied at once, as the interned reference may not last beyond the next call.
          if (s && *s) return interned(**s).resolved;
          return std::nullopt;
        });
    out.resolved = resolved_strokes_.of(resolved);
    out.written = written_strokes_.of(
        resolved.map([&](const CellStroke& s) -> std::optional<std::optional<SharedStroke>> {
          if (s) return std::optional<SharedStroke>(interned(**s).written);
          // A side without a stroke is written back as an explicit none, never as unset, so the
          // cell's stroke is complete.
          return std::optional<SharedStroke>();
        }));
    return out;
  }

  // The strokes of a cell without its own, for the grid's value in this slot.
  const CellStrokes& fixed_strokes(std::size_t slot) {
    std::optional<CellStrokes>& held = fixed_strokes_[slot];
    // Filled on first use, so array values for columns that never need them cost nothing. The list
    // is sized once in the constructor, which keeps the returned references valid.
    if (!held) {
      const ResolvedStrokeSides unset{};
      if (const auto* t = std::get_if<0>(&stroke_.v)) {
        held = strokes_for(unset, *t);
      } else {
        // Only the array can be left here, because a function never yields a slot.
        const auto& a = std::get<2>(stroke_.v);
        held = strokes_for(unset, a.empty() ? ResolvedStrokeSides{} : a[slot]);
      }
    }
    return *held;
  }

  // What a cell not setting a field of its own takes from the styles: the same for every
  // cell of the grid, so it is read once rather than once per cell and field.
  struct Inherited {
    Smart<u64> x, y;
    NonZero<u64> colspan{1}, rowspan{1};
    Smart<GridInset> inset;
    Smart<Alignment> align;
    Smart<std::optional<Paint>> fill;
    GridStrokeSides stroke;
    Smart<bool> breakable;
    Smart<TableCellKind> kind;
  };
  static Inherited inherited_from(const StyleChain& styles) {
    // A cell with no field set makes every getter fall back to the styles, which gives just the
    // values a cell's unset fields would take.
    const CellElem blank;
    Inherited in;
    in.x = blank.get_x(styles);
    in.y = blank.get_y(styles);
    in.colspan = blank.get_colspan(styles);
    in.rowspan = blank.get_rowspan(styles);
    in.inset = blank.get_inset(styles);
    in.align = blank.get_align(styles);
    in.fill = blank.get_fill(styles);
    in.stroke = blank.get_stroke(styles);
    in.breakable = blank.get_breakable(styles);
    if constexpr (std::is_same_v<CellElem, TableCell>) in.kind = blank.get_kind(styles);
    return in;
  }

  // The engine and the styles are borrowed, so a resolver must not outlive them.
  Engine& engine_;
  const StyleChain& styles_;
  Inherited inherited_;
  TrackSizings columns_, rows_, column_gutter_, row_gutter_;
  Celled<std::optional<Paint>> fill_;
  Celled<Smart<Alignment>> align_;
  Celled<GridInset> inset_;
  ResolvedCelledStroke stroke_;
  CellArgs cell_args_;
  std::vector<std::optional<CellStrokes>> fixed_strokes_;

  // Most cells are written the same few fills and insets: cells given an equal value
  // share one copy of it rather than each holding its own.
  template <class T>
  class SharedValues {
   public:
    Boxed<T> of(T v) {
      // A linear search is enough for at most `kHeld` values. Once the list is full, a new value
      // is still returned but not kept, so later equal ones are no longer shared.
      for (const auto& held : held_) {
        if (*held == v) return held;
      }
      Boxed<T> made(std::move(v));
      if (held_.size() < kHeld) held_.push_back(made);
      return made;
    }

   private:
    static constexpr std::size_t kHeld = 8;
    std::vector<Boxed<T>> held_;
  };
  SharedValues<Smart<GridInset>> written_insets_;
  SharedValues<GridStrokeSides> written_strokes_;
  SharedValues<CellStrokeSides> resolved_strokes_;

  // A fill as the grid holds it and as it is written back into the cell.
  struct Fills {
    // The plain fill, kept beside its two boxed forms for comparing on lookup.
    std::optional<Paint> key;
    Boxed<Paint> entry;
    Boxed<Smart<std::optional<Paint>>> written;
  };
  class SharedFills {
   public:
    const Fills& of(std::optional<Paint> fill) {
      for (const auto& held : held_) {
        if (held.key == fill) return held;
      }
      Fills made{fill, Boxed<Paint>(fill),
                 Boxed<Smart<std::optional<Paint>>>(Smart<std::optional<Paint>>::custom(fill))};
      // Appending can move the held entries, so a reference returned earlier must not be used
      // after another call.
      if (held_.size() < kHeld) return held_.emplace_back(std::move(made));
      return spare_.emplace(std::move(made));
    }

   private:
    static constexpr std::size_t kHeld = 8;
    std::vector<Fills> held_;
    // A fill past the held ones, valid until the next call.
    std::optional<Fills> spare_;
  };
  SharedFills fills_;

  // Most cells of a grid draw the same few strokes: each distinct stroke is held once, in
  // its resolved form and in the form written back into the cells.
  struct Interned {
    // The resolved stroke itself, by which an equal one is found again.
    ResolvedStroke key;
    std::shared_ptr<const ResolvedStroke> resolved;
    SharedStroke written;
  };
  static constexpr std::size_t kInterned = 16;
  std::vector<Interned> interned_;
  // A stroke past the held ones, valid until the next call.
  std::optional<Interned> spare_;
  // Gives equal strokes the same shared objects. The returned reference lasts only until the next
  // call, as either the list or the spare may change then, so callers copy the member they need
  // straight away.
  const Interned& interned(const ResolvedStroke& s) {
    for (const auto& i : interned_) {
      if (i.key == s) return i;
    }
    Interned made{s, std::make_shared<const ResolvedStroke>(s), SharedStroke::of(unresolve(s))};
    if (interned_.size() < kInterned) return interned_.emplace_back(std::move(made));
    return spare_.emplace(std::move(made));
  }
  Abs text_size_;
  // The column count without gutter, by which every index is split into row and column.
  u64 c_ = 1;

  // Row-major and always whole rows long. An entry is a cell, a reference to the cell covering it,
  // or the absent marker.
  std::vector<GridEntry> positions_;
  // Where the search for the next automatic cell outside a group begins; the position itself may
  // turn out to be taken.
  u64 auto_index_ = 0;
  std::vector<PendingLine> hlines_, vlines_;
  std::vector<Repeatable<GridHeaderRows>> headers_;
  std::optional<FoundFooter> footer_;
  // Only as long as the lowest header row needs, so rows past its end are not header rows.
  std::vector<bool> header_rows_;
  bool at_least_one_cell_ = false;
};

}  // namespace

Abs grid_text_size(const StyleChain& styles) { return text::text_size(styles); }

// Every call uses a fresh resolver. If it fails, the errors are given a trace point naming the
// grid call at this span.
SourceResult<CellGrid> grid_to_cellgrid(const GridElem& grid, Span span, Engine& engine,
                                        const StyleChain& styles) {
  const timing::TimingScope scope("grid_to_cellgrid", span.into_raw());
  Resolver<GridFamily> r(grid, engine, styles);
  return trace(
      r.resolve(grid.children, span), engine.world,
      [] { return Tracepoint::call(SharedString("grid")); }, span);
}

// The table runs through the same resolver, with its own element types and a trace point naming
// the table.
SourceResult<CellGrid> table_to_cellgrid(const TableElem& table, Span span, Engine& engine,
                                         const StyleChain& styles) {
  const timing::TimingScope scope("table_to_cellgrid", span.into_raw());
  Resolver<TableFamily> r(table, engine, styles);
  return trace(
      r.resolve(table.children, span), engine.world,
      [] { return Tracepoint::call(SharedString("table")); }, span);
}

namespace {
template <class E>
SourceResult<void> synthesize_grid(Content& elem, Engine& engine, const StyleChain& styles) {
  const E& e = elem.elem_data<E>();
  SourceResult<CellGrid> resolved = [&] {
    if constexpr (std::is_same_v<E, GridElem>) {
      return grid_to_cellgrid(e, elem.span(), engine, styles);
    } else {
      return table_to_cellgrid(e, elem.span(), engine, styles);
    }
  }();
  // On failure the element is left as it was, without a resolved grid.
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  // The grid is stored in the element as a shared constant, so copies of the handle can refer to
  // one grid. The element is changed only now, after the last use of the reference `e` into it.
  elem.elem_mut<E>().grid = CellGridHandle{std::make_shared<const CellGrid>(std::move(*resolved))};
  return {};
}
}  // namespace

// Takes the element by value and returns the changed one, so a caller's own grid stays as it is
// unless moved in. The two functions below work alike.
GridElem with_columns(GridElem grid, TrackSizings tracks) {
  grid.columns = std::move(tracks);
  return grid;
}
GridElem with_row_gutter(GridElem grid, TrackSizings tracks) {
  grid.row_gutter = std::move(tracks);
  return grid;
}
GridElem with_column_gutter(GridElem grid, TrackSizings tracks) {
  grid.column_gutter = std::move(tracks);
  return grid;
}

// A function-local static lives until the program ends, so the reference returned stays valid. The
// other specialisations below rely on the same.
template <>
const Synthesize& capability_of<Synthesize, GridElem>() {
  static const Synthesize cap{&synthesize_grid<GridElem>};
  return cap;
}
template <>
const Tagged& capability_of<Tagged, GridElem>() {
  static const Tagged cap{};
  return cap;
}
template <>
const Synthesize& capability_of<Synthesize, TableElem>() {
  static const Synthesize cap{&synthesize_grid<TableElem>};
  return cap;
}
template <>
const Tagged& capability_of<Tagged, TableElem>() {
  static const Tagged cap{};
  return cap;
}
// This and the next capability are given to the table but not to the grid here.
template <>
const Locatable& capability_of<Locatable, TableElem>() {
  static const Locatable cap{};
  return cap;
}
template <>
const FigureKindMarker& capability_of<FigureKindMarker, TableElem>() {
  static const FigureKindMarker cap{};
  return cap;
}

}  // namespace morvane::library
