// The cell grid resolver over a table of small grids (placement, spans, fillers and
// their errors), the cell grid's position queries, how often per-cell functions run,
// what equality and hashing see of the resolved grid and the hidden flags, and the
// table cell kinds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid.hpp"
#include "grid_caps.hpp"
#include "method_support.hpp"
#include "foundations.hpp"
#include "morvane/library/foundations/content_ops.hpp"
#include "morvane/library/foundations/show_caps.hpp"
#include "morvane/library/generated/text.hpp"
#include "morvane/library/layout/length.hpp"
#include "morvane/library/layout/grid_resolve.hpp"
#include "morvane/library/model/table.hpp"
#include "table.hpp"

namespace morvane::library {
namespace {

using namespace testing;
using u64 = std::uint64_t;

// One row of a placement table. An unset x or y leaves that coordinate to the resolver, and a span
// left out is 1, so {'a', {}, {}, 3, 2} is an automatically placed cell three columns wide and two
// rows high.
struct CellSpec {
  char name;
  std::optional<u64> x{};
  std::optional<u64> y{};
  u64 colspan = 1, rowspan = 1;
};

// The one-letter name becomes the cell's text body, which is what layout_of reads back after
// resolving to tell which cell landed where.
GridChild cell_child(const CellSpec& s) {
  GridCell c;
  c.body = Content::make(TextElem{Str{SharedString(std::string(1, s.name))}});
  // Only a given coordinate is made custom. Passing 0 for a missing one would pin the cell to the
  // first column or row instead of letting the resolver choose.
  if (s.x) c.x = Smart<u64>::custom(*s.x);
  if (s.y) c.y = Smart<u64>::custom(*s.y);
  // A span of 1 stays unset, so plain cells go through the resolver's default for spans rather
  // than an explicit value.
  if (s.colspan != 1) c.colspan = NonZero<u64>{s.colspan};
  if (s.rowspan != 1) c.rowspan = NonZero<u64>{s.rowspan};
  return GridChild{GridChild::Kind::Item, GridItem::Kind::Cell, Content::make(std::move(c))};
}

// Tracks are all automatic, so only their number matters here. With rows at 0 the row list stays
// at its default and the number of rows follows from the cells.
GridElem make_grid(u64 columns, std::vector<CellSpec> cells, u64 rows = 0) {
  GridElem g;
  g.columns = TrackSizings{std::vector<Sizing>(columns, Sizing::automatic())};
  if (rows > 0) g.rows = TrackSizings{std::vector<Sizing>(rows, Sizing::automatic())};
  for (const auto& s : cells) g.children.push_back(cell_child(s));
  return g;
}

// Row-major, rows separated by '/': a cell's name, '*' for a merged position, '_' for a
// filler cell.
std::string layout_of(const CellGrid& g) {
  std::string out;
  // The entries leave gutter tracks out, so index i sits at column i % c and row i / c. With three
  // columns, index 3 opens the second row. A grid without entries never reaches the modulo and
  // gives an empty string.
  const u64 c = g.columns_without_gutter();
  for (std::size_t i = 0; i < g.entries.size(); ++i) {
    if (i > 0 && i % c == 0) out += '/';
    // A position covered by another cell's span has an entry but no cell of its own.
    const GridCellEntry* cell = g.entries[i].cell();
    if (cell == nullptr) {
      out += '*';
      continue;
    }
    // The resolved cell's body is itself a GridCell element, so the text lies one level deeper. A
    // filler has no text there, which is how it is told from a named cell.
    const std::string text = plain_text(cell->body.elem_data<GridCell>().body);
    out += text.empty() ? "_" : text;
  }
  return out;
}

// Turns success and failure alike into one string, so that a single table can expect either. Only
// the first error is shown, with its hints appended in order, which makes the hint wording part of
// what the table checks.
std::string resolve_text(const GridElem& g) {
  EngineFx fx;
  auto r = grid_to_cellgrid(g, Span::detached(), fx.engine, StyleChain());
  if (!r) {
    std::string out = "error: " + std::string(r.error()[0].message.view());
    for (const auto& h : r.error()[0].hints) out += " | " + std::string(h.text.view());
    return out;
  }
  return layout_of(*r);
}

// When rows is above 0 it is the number of row tracks given explicitly; 0 gives none.
struct PlacementCase {
  const char* what;
  u64 columns;
  std::vector<CellSpec> cells;
  u64 rows;
  const char* expected;
};

// In the x-alone case a holds (0, 0), so b with x 0 drops to row 1 and c takes the free (1, 0),
// giving "ac/b_". In the taken-span case c covers rows 0 to 2 of column 1 and meets b in row 1
// before a in row 2, so row 1 is named. A rowspan of 2^63 over three columns no longer fits 64
// bits, while 2^40 over one column does and runs into the cell limit instead.
TEST(GridResolve, PlacesCellsAsTheTableSays) {
  const std::vector<PlacementCase> cases = {
      {"five automatic cells and the filler", 3, {{'a'}, {'b'}, {'c'}, {'d'}, {'e'}}, 0, "abc/de_"},
      {"a full-width span moves past both its rows",
       3,
       {{'a', {}, {}, 3, 2}, {'b'}},
       0,
       "a**/***/b__"},
      {"a partial span moves by its width only",
       3,
       {{'a', {}, {}, 2, 1}, {'b'}, {'c'}},
       0,
       "a*b/c__"},
      {"x alone takes the first free row; automatic cells fill before it",
       2,
       {{'a', 0, 0}, {'b', 0, {}}, {'c'}},
       0,
       "ac/b_"},
      {"y alone takes the first free column of its row",
       2,
       {{'a', 1, 1}, {'b', {}, 1}},
       0,
       "__/ba"},
      {"given rows beyond the cells hold fillers", 1, {{'a'}}, 3, "a/_/_"},
      {"a rowspan over fillers", 2, {{'a', {}, {}, 1, 3}, {'b'}}, 0, "ab/*_/*_"},
      {"no children and no rows", 2, {}, 0, ""},
      {"a second cell at a taken position",
       2,
       {{'a', 0, 0}, {'b', 0, 0}},
       0,
       "error: attempted to place a second cell at column 0, row 0 | try specifying your cells "
       "in a different order"},
      {"a span over an earlier cell names its first taken position",
       2,
       {{'a', 1, 2}, {'b', 1, 1}, {'c', 1, 0, 1, 3}},
       0,
       "error: cell would span a previously placed cell at column 1, row 1 | try specifying "
       "your cells in a different order or reducing the cell's rowspan or colspan"},
      {"a full row",
       1,
       {{'a', {}, 0}, {'b', {}, 0}},
       0,
       "error: cell could not be placed in row 0 because it was full | try specifying your "
       "cells in a different order"},
      {"an invalid column",
       2,
       {{'a', 2, {}}},
       0,
       "error: cell could not be placed at invalid column 2"},
      {"a span past the last column",
       2,
       {{'a', 1, {}, 2, 1}},
       0,
       "error: cell's colspan would cause it to exceed the available column(s) | try placing "
       "the cell in another position or reducing its colspan"},
      {"a span past every position",
       3,
       {{'a', 1, {}, 1, u64{1} << 63}},
       0,
       "error: cell would span an exceedingly large position | try reducing the cell's rowspan "
       "or colspan"},
      {"a row past every position",
       3,
       {{'a', 0, u64{1} << 63}},
       0,
       "error: cell position too large"},
      {"a huge span within the arithmetic",
       1,
       {{'a', {}, {}, 1, u64{1} << 40}},
       0,
       "error: a grid cannot hold more than 2097152 cells"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A mismatch does not stop the loop, and the trace names the failing case, since each
    // comparison has the same source line.
    EXPECT_EQ(resolve_text(make_grid(c.columns, c.cells, c.rows)), c.expected);
  }
}

// Cell a covers two of three columns, b takes the third and c starts a second row. With gutters
// between them, three columns make 5 tracks and two rows make 3. The queries take coordinates that
// count gutter tracks, while the entries vector does not.
TEST(GridResolve, PositionQueriesWithGutter) {
  GridElem g = make_grid(3, {{'a', {}, {}, 2, 1}, {'b'}, {'c'}});
  g.column_gutter = TrackSizings{{Sizing::rel(Rel{Ratio{}, length_pt(1)})}};
  EngineFx fx;
  auto r = grid_to_cellgrid(g, Span::detached(), fx.engine, StyleChain());
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->cols.size(), 5u);
  ASSERT_EQ(r->rows.size(), 3u);  // two rows and the zero gutter between them
  // Track 1 is the gutter between the first two columns. It has no entry, even though a stretches
  // across it.
  EXPECT_EQ(r->entry(1, 0), nullptr);
  EXPECT_EQ(r->cell(1, 0), nullptr);
  // Track 2 is the second real column, 2 / 2 = 1, hence entries[1]. That entry exists but is
  // merged, so the entry query finds it and the cell query below does not.
  EXPECT_EQ(r->entry(2, 0), &r->entries[1]);
  EXPECT_EQ(r->cell(2, 0), nullptr);  // covered by the span
  using P = std::pair<u64, u64>;
  // The parent comes back in gutter coordinates too: a merged position leads to the top left of
  // its span.
  EXPECT_EQ(r->parent_cell_position(2, 0), P(0, 0));
  // The effective query also answers for gutter positions. The gutter inside a's span belongs to
  // a, whereas the one at track 3, between a and b, belongs to no cell.
  EXPECT_EQ(r->effective_parent_cell_position(1, 0), P(0, 0));
  EXPECT_EQ(r->effective_parent_cell_position(3, 0), std::nullopt);  // (4, 0) is b's
  // A cell that is not merged is its own parent. The answer is track 4, not column 2.
  EXPECT_EQ(r->parent_cell_position(4, 0), P(4, 0));
  EXPECT_EQ(r->parent_cell_position(0, 1), std::nullopt);  // gutter row
  // Valid x values run from 0 to 4, so 5 is the first one out of range and must raise an
  // InternalError instead of returning null as a gutter does.
  try {
    (void)r->entry(5, 0);
    // Reached only when the query returns normally; without it a missing error would let the test
    // pass.
    ADD_FAILURE() << "no assertion";
  } catch (const InternalError& e) {
    EXPECT_NE(std::string(e.error.message().view()).find("assertion failed: x < self.cols.len()"),
              std::string::npos);
  }
}

// Four cells over three columns leave one filler at (2, 1). The function is expected to run for a,
// b, c, d and that filler, but not for (1, 0), which a covers.
TEST(GridResolve, FillFunctionRunsOncePerCellAndNeverForSpannedPositions) {
  std::vector<std::pair<std::int64_t, std::int64_t>> calls;
  GridElem g = make_grid(3, {{'a', {}, {}, 2, 1}, {'b'}, {'c'}, {'d'}});
  // The callback holds a reference to calls, so that vector has to outlive every use of f. It
  // records its two arguments, column first and then row.
  const Value f = script_fn([&](std::vector<Value> args) -> SourceResult<Value> {
    calls.emplace_back(*args[0].get_if<std::int64_t>(), *args[1].get_if<std::int64_t>());
    return Value();
  });
  g.fill = Celled<std::optional<Paint>>{*f.get_if<Func>()};
  EngineFx fx;
  auto r = grid_to_cellgrid(g, Span::detached(), fx.engine, StyleChain());
  ASSERT_TRUE(r.has_value());
  using C = std::pair<std::int64_t, std::int64_t>;
  // Comparing the whole vector fixes the row-major order as well as the count, so a repeated call
  // fails just as a missing one does.
  EXPECT_EQ(calls, (std::vector<C>{{0, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
}

// A long grid holds a cell per position: cells given equal fills, insets and strokes
// hold one shared copy of each, in the grid's entries and in the cells written back,
// while unequal ones stay apart.
TEST(GridResolve, CellsGivenEqualValuesShareThem) {
  GridElem g = make_grid(3, {{'a'}, {'b'}, {'c'}, {'d'}, {'e'}, {'f'}});
  const Paint black = Paint::solid(make_color(ProcessColor::luma(0)));
  const Paint white = Paint::solid(make_color(ProcessColor::luma(1)));
  // Two fills over three columns repeat by column, not by entry. Entry 3 is column 0 of the second
  // row and so black, although counting on through the entries would make it white.
  g.fill = Celled<std::optional<Paint>>{std::vector<std::optional<Paint>>{black, white}};
  Stroke line;
  line.paint = Smart<Paint>::custom(black);
  // Both optional layers are filled, so each of the four sides carries a real stroke.
  const std::optional<std::optional<SharedStroke>> side =
      std::optional<SharedStroke>(SharedStroke::of(line));
  g.stroke = Celled<GridStrokeSides>::value(GridStrokeSides{side, side, side, side});
  EngineFx fx;
  auto r = grid_to_cellgrid(g, Span::detached(), fx.engine, StyleChain());
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->entries.size(), 6u);
  // The two helpers reach the two places a value is kept: the resolved cell itself, and the
  // GridCell element in its body that the resolver has written to.
  const auto cell = [&](std::size_t i) { return r->entries[i].cell(); };
  const auto written = [&](std::size_t i) -> const GridCell& {
    return cell(i)->body.elem_data<GridCell>();
  };
  // Columns 0 and 2 are black in both rows, column 1 white.
  struct Case {
    // Indexes of two entries, and whether their fills are expected to be equal and shared.
    std::size_t a, b;
    bool same;
  };
  for (const Case& c : {Case{0, 2, true}, Case{0, 3, true}, Case{1, 4, true}, Case{0, 1, false}}) {
    SCOPED_TRACE(std::to_string(c.a) + " and " + std::to_string(c.b));
    // Sharing is tested apart from equality below: two separately stored black fills would compare
    // equal yet fail here.
    EXPECT_EQ(cell(c.a)->fill.shares_value_with(cell(c.b)->fill), c.same);
    EXPECT_EQ(written(c.a).fill.shares_value_with(written(c.b).fill), c.same);
    EXPECT_EQ(*cell(c.a)->fill == *cell(c.b)->fill, c.same);
    // Strokes and insets are expected to be shared even by entries 0 and 1, whose fills differ, so
    // each property is shared on its own rather than the cell as a whole.
    EXPECT_TRUE(cell(c.a)->stroke.shares_value_with(cell(c.b)->stroke));
    EXPECT_TRUE(written(c.a).stroke.shares_value_with(written(c.b).stroke));
    EXPECT_TRUE(written(c.a).inset.shares_value_with(written(c.b).inset));
  }
  // Sharing alone would also hold if every cell had the wrong value, so the values themselves are
  // checked once.
  EXPECT_EQ(*cell(1)->fill, white);
  ASSERT_TRUE(cell(5)->stroke->left.has_value());
  EXPECT_EQ((*cell(5)->stroke->left)->paint, Smart<Paint>::custom(black));
}

TEST(GridResolve, EqualityIgnoresTheResolvedGridWhileTheHashCoversIt) {
  Content plain = Content::make(make_grid(2, {{'a'}}));
  // Both handles start from the same content. Synthesizing through one must leave the other as it
  // was, or the hashes below could not differ.
  Content synthesized = plain;
  EngineFx fx;
  const auto done =
      capability_of<Synthesize, GridElem>().synthesize(synthesized, fx.engine, StyleChain());
  ASSERT_TRUE(done.has_value());
  // Without a stored grid, the equality below would say nothing about what the comparison skips.
  ASSERT_TRUE(synthesized.elem_data<GridElem>().grid.has_value());
  EXPECT_EQ(plain, synthesized);
  // Equal elements can thus have different hashes, so a differing hash does not prove that two
  // elements are unequal.
  EXPECT_NE(plain.hash128(), synthesized.hash128());
}

TEST(GridResolve, RepeatedFlagIsHashedButNotCompared) {
  GridCell a;
  a.body = Content::empty();
  // Copying first makes the flag the only difference between the two cells.
  GridCell b = a;
  a.is_repeated = false;
  b.is_repeated = true;
  const Content ca = Content::make(std::move(a));
  const Content cb = Content::make(std::move(b));
  EXPECT_EQ(ca, cb);
  EXPECT_NE(ca.hash128(), cb.hash128());
  // Looking a field up by name gives nothing for these, so they cannot be reached through the
  // field table.
  EXPECT_FALSE(GridCell::table().field_id("is-repeated").has_value());
  EXPECT_FALSE(TableCell::table().field_id("kind").has_value());
  EXPECT_FALSE(TableElem::table().field_id("gutter").has_value());
  EXPECT_FALSE(TableElem::table().field_id("grid").has_value());
}

TEST(GridResolve, DebugOutputNamesTheStoredFieldsInOrder) {
  const std::string d = Content::make(make_grid(1, {})).debug();
  std::size_t at = 0;
  for (const char* name :
       {"GridElem { columns: ", ", rows: ", ", column_gutter: ", ", row_gutter: ", ", inset: ",
        ", align: ", ", fill: ", ", stroke: ", ", children: ", ", grid: None }"}) {
    // Each search starts at the previous hit, so a field printed too early is not found and the
    // order is enforced.
    const std::size_t found = d.find(name, at);
    // This has to stop the test, because a failed search must not become the next starting point.
    ASSERT_NE(found, std::string::npos) << name << " in " << d;
    at = found;
  }
  EXPECT_EQ(d.find(", gutter: "), std::string::npos);  // the shorthand is never stored
}

TEST(GridResolve, TableNamesItselfInTheTextLanguage) {
  const auto name = TableElem::table().local_name;
  // The name is a function pointer that can be null, as it is for the grid below, so it is checked
  // before the calls.
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name("en", std::nullopt).view(), "Table");
  EXPECT_EQ(name("de", std::nullopt).view(), "Tabelle");
  EXPECT_EQ(GridElem::table().local_name, nullptr);
}

// A grid assembled by code: each track list replaces what the grid held, and the grid
// the code then synthesizes is resolved over them.
TEST(GridResolve, AssembledGridsTakeTheirTrackListsAndResolveOverThem) {
  const Sizing fr = Sizing{Fr{1}};
  const TrackSizings two{{Sizing::automatic(), fr}};
  const TrackSizings gap{{Sizing::rel(Rel{Ratio{0}, Length{254, 0}})}};
  GridElem g = make_grid(5, {{'a'}, {'b'}, {'c'}, {'d'}});
  // The calls run from the inside out: columns, then row gutter, then column gutter, with the grid
  // handed through and stored back.
  g = with_column_gutter(with_row_gutter(with_columns(std::move(g), two), gap), gap);
  EXPECT_EQ(g.columns, two);
  EXPECT_EQ(g.row_gutter, gap);
  EXPECT_EQ(g.column_gutter, gap);
  Content c = Content::make(std::move(g));
  EngineFx fx;
  const auto done = capability_of<Synthesize, GridElem>().synthesize(c, fx.engine, StyleChain());
  ASSERT_TRUE(done.has_value());
  // This refers into c, which has to stay alive while the grid is read.
  const CellGrid& grid = *c.elem_data<GridElem>().grid->grid;
  // Four cells over the two new columns fill two rows. The five columns first given would have
  // made "abcd_".
  EXPECT_EQ(layout_of(grid), "ab/cd");
  EXPECT_TRUE(grid.has_gutter);
  EXPECT_EQ(grid.cols.size(), 3u);  // two columns and the gutter between them
}

// A figure takes its kind from the first table or image in its body; a grid decides none.
TEST(GridResolve, TablesMarkTheKindOfAFigureGridsDoNot) {
  EXPECT_NE(TableElem::table().capability(type_id<FigureKindMarker>()), nullptr);
  EXPECT_EQ(GridElem::table().capability(type_id<FigureKindMarker>()), nullptr);
}

TEST(TableCellKinds, ScopesCastByTheirExactWords) {
  // The capital letter alone makes the word invalid, as matching is case-sensitive.
  const auto bad = Cast<TableHeaderScope>::from(Value(Str{SharedString("Column")}));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(std::string(bad.error().message().view()), "expected \"both\", \"column\", or \"row\"");
  for (auto [word, scope] :
       {std::pair{"both", TableHeaderScope::Both}, std::pair{"column", TableHeaderScope::Column},
        std::pair{"row", TableHeaderScope::Row}}) {
    const auto s = Cast<TableHeaderScope>::from(Value(Str{SharedString(word)}));
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(*s, scope);
  }
  using S = TableHeaderScope;
  // Two header kinds are equal only when both the number and the scope match; the next two lines
  // change one at a time.
  EXPECT_EQ(TableCellKind::header(1, S::Column), TableCellKind::header(1, S::Column));
  EXPECT_NE(TableCellKind::header(1, S::Column), TableCellKind::header(2, S::Column));
  EXPECT_NE(TableCellKind::header(1, S::Both), TableCellKind::header(1, S::Row));
  EXPECT_NE(TableCellKind::footer(), TableCellKind::data());
  // As a style value a kind goes there and back whole.
  const TableCellKind k = TableCellKind::header(7, S::Row);
  // Both the 7 and the row scope must survive the conversion to a value and back.
  EXPECT_EQ(*Cast<TableCellKind>::from(Cast<TableCellKind>::into(k)), k);
}

}  // namespace
}  // namespace morvane::library
