// The grid elements' hand-written parts: track sizes, the conversions of children, the
// grid's and the cell's constructors and set rules (the gutter shorthand, the cell's
// hidden flag) and the grid's scope.
#include <string>

#include "grid.hpp"
#include "grid_args.hpp"
#include "table.hpp"
#include "method_support.hpp"
#include "morvane/library/foundations/array.hpp"
#include "morvane/library/foundations/styles.hpp"
#include "morvane/library/layout/grid.hpp"

namespace morvane::library {
namespace {

using grid_args::cell_named;
using grid_args::element_value;
using grid_args::push;
using grid_args::refusal;

HintedString too_many_tracks() {
  return HintedString(
      SharedString("cannot make more than " + std::to_string(kMaxGridTracks) + " tracks"));
}

SourceResult<GridElem> grid_named(Args& args, Styles* styles) {
  return grid_args::element_named<GridElem>(args, styles);
}

}  // namespace

// ---- track sizes

Value Cast<TrackSizings>::into(const TrackSizings& t) {
  std::vector<Value> items;
  items.reserve(t.tracks.size());
  for (const auto& s : t.tracks) items.push_back(Cast<Sizing>::into(s));
  return Value(Array{utils::CowVec<Value>(std::move(items))});
}
bool Cast<TrackSizings>::castable(const Value& v) {
  return Cast<Sizing>::castable(v) || v.kind() == Value::Kind::Int ||
         v.kind() == Value::Kind::Array;
}
HintedStrResult<TrackSizings> Cast<TrackSizings>::from(const Value& v) {
  if (Cast<Sizing>::castable(v)) {
    auto s = Cast<Sizing>::from(v);
    if (!s) return std::unexpected(std::move(s.error()));
    return TrackSizings{{std::move(*s)}};
  }
  if (const Array* a = v.get_if<Array>()) {
    if (a->items.size() > kMaxGridTracks) return std::unexpected(too_many_tracks());
    TrackSizings out;
    out.tracks.reserve(a->items.size());
    for (const auto& item : a->items) {
      auto s = Cast<Sizing>::from(item);
      if (!s) return std::unexpected(std::move(s.error()));
      out.tracks.push_back(std::move(*s));
    }
    return out;
  }
  if (const std::int64_t* n = v.get_if<std::int64_t>()) {
    if (*n <= 0) return std::unexpected(HintedString("number must be positive"));
    // Each unit of the count is one track held in memory: a count past the array cap
    // is refused before the list is made.
    if (static_cast<std::uint64_t>(*n) > kMaxGridTracks) return std::unexpected(too_many_tracks());
    return TrackSizings{std::vector<Sizing>(static_cast<std::size_t>(*n), Sizing::automatic())};
  }
  return std::unexpected(info().error(v));
}
CastInfo Cast<TrackSizings>::info() {
  return Cast<Sizing>::info() + CastInfo::of(Value::Kind::Int) + CastInfo::of(Value::Kind::Array);
}

// ---- children

bool is_table_header(const Content& c) { return c.is<TableHeader>(); }
bool is_table_footer(const Content& c) { return c.is<TableFooter>(); }
bool is_table_cell(const Content& c) { return c.is<TableCell>(); }
bool is_table_hline(const Content& c) { return c.is<TableHLine>(); }
bool is_table_vline(const Content& c) { return c.is<TableVLine>(); }

HintedStrResult<GridItem> grid_item_of(Content c) {
  using K = GridItem::Kind;
  if (c.is<GridHeader>())
    return std::unexpected(
        HintedString("cannot place a grid header within another header or footer"));
  if (is_table_header(c))
    return std::unexpected(
        HintedString("cannot place a table header within another header or footer"));
  if (c.is<GridFooter>())
    return std::unexpected(
        HintedString("cannot place a grid footer within another footer or header"));
  if (is_table_footer(c))
    return std::unexpected(
        HintedString("cannot place a table footer within another footer or header"));
  if (is_table_cell(c))
    return std::unexpected(
        refusal("cannot use `table.cell` as a grid cell", "use `grid.cell` instead"));
  if (is_table_hline(c))
    return std::unexpected(
        refusal("cannot use `table.hline` as a grid line", "use `grid.hline` instead"));
  if (is_table_vline(c))
    return std::unexpected(
        refusal("cannot use `table.vline` as a grid line", "use `grid.vline` instead"));
  if (c.is<GridHLine>()) return GridItem{K::HLine, std::move(c)};
  if (c.is<GridVLine>()) return GridItem{K::VLine, std::move(c)};
  if (c.is<GridCell>()) return GridItem{K::Cell, std::move(c)};
  const Span span = c.span();
  GridCell cell;
  cell.body = std::move(c);
  return GridItem{K::Cell, Content::make(std::move(cell)).spanned(span)};
}

HintedStrResult<GridChild> grid_child_of(Content c) {
  using K = GridChild::Kind;
  if (is_table_header(c))
    return std::unexpected(
        refusal("cannot use `table.header` as a grid header", "use `grid.header` instead"));
  if (is_table_footer(c))
    return std::unexpected(
        refusal("cannot use `table.footer` as a grid footer", "use `grid.footer` instead"));
  if (c.is<GridHeader>()) return GridChild{K::Header, GridItem::Kind::Cell, std::move(c)};
  if (c.is<GridFooter>()) return GridChild{K::Footer, GridItem::Kind::Cell, std::move(c)};
  auto item = grid_item_of(std::move(c));
  if (!item) return std::unexpected(std::move(item.error()));
  return GridChild{K::Item, item->kind, std::move(item->elem)};
}

HintedStrResult<GridItem> Cast<GridItem>::from(const Value& v) {
  if (!Cast<Content>::castable(v)) return std::unexpected(info().error(v));
  auto c = Cast<Content>::from(v);
  if (!c) return std::unexpected(std::move(c.error()));
  return grid_item_of(std::move(*c));
}
HintedStrResult<GridChild> Cast<GridChild>::from(const Value& v) {
  if (!Cast<Content>::castable(v)) return std::unexpected(info().error(v));
  auto c = Cast<Content>::from(v);
  if (!c) return std::unexpected(std::move(c.error()));
  return grid_child_of(std::move(*c));
}

// ---- constructors, set rules, scope

SourceResult<Content> grid_construct(Engine&, Args& args) {
  MORVANE_TRY(e, grid_named(args, nullptr));
  MORVANE_TRY(children, all<GridChild>(args));
  e.children = std::move(children);
  return Content::make(std::move(e));
}
SourceResult<Styles> grid_set(Engine&, Args& args) {
  Styles styles;
  MORVANE_CHECK(grid_named(args, &styles));
  return styles;
}

SourceResult<Content> grid_cell_construct(Engine&, Args& args) {
  MORVANE_TRY(body, expect<Content>(args, "body"));
  MORVANE_TRY(e, cell_named<GridCell>(args, nullptr));
  e.body = std::move(body);
  e.is_repeated = false;
  return Content::make(std::move(e));
}
SourceResult<Styles> grid_cell_set(Engine&, Args& args) {
  Styles styles;
  MORVANE_CHECK(cell_named<GridCell>(args, &styles));
  // Every set rule on cells resets the flag, so a copy marked as repeated never passes
  // the mark on to cells inside it.
  styles.list.push_back(GridCell::style_is_repeated(false));
  return styles;
}

Scope grid_scope() {
  Scope s = Scope::deduplicating();
  s.define("cell", element_value(GridCell::table()));
  s.define("hline", element_value(GridHLine::table()));
  s.define("vline", element_value(GridVLine::table()));
  s.define("header", element_value(GridHeader::table()));
  s.define("footer", element_value(GridFooter::table()));
  return s;
}

}  // namespace morvane::library
