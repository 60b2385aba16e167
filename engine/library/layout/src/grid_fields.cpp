// The grid elements' hand-written parts: track sizes, the conversions of children, the
// grid's and the cell's constructors and set rules (the gutter shorthand, the cell's
// hidden flag) and the grid's scope.
#include <string>

#include "grid.hpp"
#include "grid_args.hpp"
#include "grid_children.hpp"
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
using grid_children::GridParts;
using grid_children::TableParts;

HintedString too_many_tracks() {
  return HintedString(
      SharedString("cannot make more than " + std::to_string(kMaxGridTracks) + " tracks"));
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

HintedStrResult<GridItem> grid_item_of(Content c) {
  return grid_children::item_of<GridParts, TableParts>(std::move(c));
}
HintedStrResult<GridChild> grid_child_of(Content c) {
  return grid_children::child_of<GridParts, TableParts>(std::move(c));
}

HintedStrResult<GridItem> Cast<GridItem>::from(const Value& v) {
  return grid_children::from_content<GridItem>(v, grid_item_of);
}
HintedStrResult<GridChild> Cast<GridChild>::from(const Value& v) {
  return grid_children::from_content<GridChild>(v, grid_child_of);
}

// ---- constructors, set rules, scope

SourceResult<Content> grid_construct(Engine&, Args& args) {
  return grid_children::construct<GridElem, GridChild>(args);
}
SourceResult<Styles> grid_set(Engine&, Args& args) { return grid_children::set<GridElem>(args); }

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

Scope grid_scope() { return grid_children::scope<GridParts>(); }

}  // namespace morvane::library
