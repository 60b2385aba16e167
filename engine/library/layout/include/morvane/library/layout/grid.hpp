#pragma once
// The field types of the grid and table elements: track sizes, per-cell values (one for
// all cells, one per column, or a function of the position), what may stand among a
// grid's children, and the handle of the resolved cell grid.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "morvane/library/foundations/array.hpp"
#include "morvane/library/foundations/auto.hpp"
#include "morvane/library/foundations/cast.hpp"
#include "morvane/library/foundations/content.hpp"
#include "morvane/library/foundations/element_support.hpp"
#include "morvane/library/foundations/value.hpp"
#include "morvane/library/layout/align.hpp"
#include "morvane/library/layout/fold.hpp"
#include "morvane/library/layout/length.hpp"
#include "morvane/library/layout/sides.hpp"
#include "morvane/library/visualize/paint.hpp"
#include "morvane/library/visualize/shape_fields.hpp"
#include "morvane/library/visualize/stroke.hpp"

namespace morvane::library {

// A grid's positions and its track counts are held to an eighth of the array cap: a
// resolved cell takes about a kilobyte, and realization holds two resolved grids while it
// prepares one, so this many cells is already about 4 GB; a track list as long, with its
// gutter-expanded copy and its script value, about a gigabyte. Larger counts are refused
// before anything is allocated.
inline constexpr std::uint64_t kMaxGridCells = kMaxArrayItems / 8;
inline constexpr std::uint64_t kMaxGridTracks = kMaxGridCells;

// The sizes of the columns, rows or gutters, in track order.
struct TrackSizings {
  std::vector<Sizing> tracks;
  friend bool operator==(const TrackSizings&, const TrackSizings&) = default;
};

template <>
struct Cast<TrackSizings> {
  static Value into(const TrackSizings& t);
  static bool castable(const Value& v);
  static HintedStrResult<TrackSizings> from(const Value& v);
  static CastInfo info();
};

// Per-cell values: one for every cell, a function of the column and row, or one per
// column taken cyclically.
template <class T>
struct Celled {
  std::variant<T, Func, std::vector<T>> v;
  static Celled value(T t) { return Celled{std::move(t)}; }
  const T* as_value() const { return std::get_if<0>(&v); }
  const Func* as_func() const { return std::get_if<1>(&v); }
  const std::vector<T>* as_array() const { return std::get_if<2>(&v); }
  friend bool operator==(const Celled& a, const Celled& b) {
    if (a.v.index() != b.v.index()) return false;
    if (const Func* f = a.as_func()) return Value(*f) == Value(*b.as_func());
    if (const T* t = a.as_value()) return *t == *b.as_value();
    return *a.as_array() == *b.as_array();
  }
};

template <class T>
struct Cast<Celled<T>> {
  static Value into(const Celled<T>& c) {
    if (const T* t = c.as_value()) return Cast<T>::into(*t);
    if (const Func* f = c.as_func()) return Value(*f);
    std::vector<Value> items;
    items.reserve(c.as_array()->size());
    for (const auto& x : *c.as_array()) items.push_back(Cast<T>::into(x));
    return Value(Array{utils::CowVec<Value>(std::move(items))});
  }
  static bool castable(const Value& v) {
    return v.kind() == Value::Kind::Array || v.kind() == Value::Kind::Func || Cast<T>::castable(v);
  }
  static HintedStrResult<Celled<T>> from(const Value& v) {
    if (const Array* a = v.get_if<Array>()) {
      std::vector<T> items;
      items.reserve(a->items.size());
      for (const auto& item : a->items) {
        auto x = Cast<T>::from(item);
        if (!x) return std::unexpected(std::move(x.error()));
        items.push_back(std::move(*x));
      }
      return Celled<T>{std::move(items)};
    }
    if (const Func* f = v.get_if<Func>()) return Celled<T>{*f};
    if (Cast<T>::castable(v)) {
      auto t = Cast<T>::from(v);
      if (!t) return std::unexpected(std::move(t.error()));
      return Celled<T>{std::move(*t)};
    }
    return std::unexpected(info().error(v));
  }
  static CastInfo info() {
    return Cast<T>::info() + CastInfo::of(Value::Kind::Array) + CastInfo::of(Value::Kind::Func);
  }
};

// An inner value is merged side by side only with an outer one that is also a single
// value; a function or an array on either side leaves the inner value whole.
template <class T>
Celled<T> fold(const Celled<T>& inner, const Celled<T>& outer) {
  const T* a = inner.as_value();
  const T* b = outer.as_value();
  if (a != nullptr && b != nullptr) return Celled<T>{fold(*a, *b)};
  return inner;
}

using GridInset = Sides<std::optional<Rel>>;

// A stroke held behind a shared record: every cell and per-cell value that takes the same
// stroke shares one copy. Compared, hashed and cast as the stroke itself.
struct SharedStroke {
  std::shared_ptr<const Stroke> stroke;
  static SharedStroke of(Stroke s) {
    return SharedStroke{std::make_shared<const Stroke>(std::move(s))};
  }
  const Stroke& operator*() const { return *stroke; }
  friend bool operator==(const SharedStroke& a, const SharedStroke& b) {
    return a.stroke == b.stroke || *a.stroke == *b.stroke;
  }
};
template <>
struct Cast<SharedStroke> {
  static Value into(const SharedStroke& s) { return Cast<Stroke>::into(*s); }
  static bool castable(const Value& v) { return Cast<Stroke>::castable(v); }
  static HintedStrResult<SharedStroke> from(const Value& v) {
    auto s = Cast<Stroke>::from(v);
    if (!s) return std::unexpected(std::move(s.error()));
    return SharedStroke::of(std::move(*s));
  }
  static CastInfo info() { return Cast<Stroke>::info(); }
};
// What the inner stroke leaves open comes from the outer one; a stroke folded onto itself
// stays shared.
inline SharedStroke fold_stroke(const SharedStroke& inner, const SharedStroke& outer) {
  if (inner.stroke == outer.stroke) return inner;
  return SharedStroke::of(fold_stroke(*inner, *outer));
}
inline void hash_value(utils::StableHasher& h, const SharedStroke& s) { hash_value(h, *s); }

using GridStrokeSides = Sides<std::optional<std::optional<SharedStroke>>>;
using ResolvedStrokeSides = Sides<std::optional<std::optional<ResolvedStroke>>>;

// What may stand among a grid's (or a header's, a footer's) children: the element it
// was converted to, with its kind.
struct GridItem {
  enum class Kind : std::uint8_t { HLine, VLine, Cell };
  Kind kind = Kind::Cell;
  Content elem;
  friend bool operator==(const GridItem& a, const GridItem& b) {
    return a.kind == b.kind && a.elem == b.elem;
  }
};
struct GridChild {
  enum class Kind : std::uint8_t { Header, Footer, Item };
  Kind kind = Kind::Item;
  GridItem::Kind item = GridItem::Kind::Cell;  // for Item
  Content elem;
  friend bool operator==(const GridChild& a, const GridChild& b) {
    return a.kind == b.kind && a.item == b.item && a.elem == b.elem;
  }
};

template <>
struct Cast<GridItem> {
  static Value into(const GridItem& i) { return Value(i.elem); }
  static bool castable(const Value& v) { return Cast<Content>::castable(v); }
  static HintedStrResult<GridItem> from(const Value& v);
  static CastInfo info() { return CastInfo::of(Value::Kind::Content); }
};
template <>
struct Cast<GridChild> {
  static Value into(const GridChild& c) { return Value(c.elem); }
  static bool castable(const Value& v) { return Cast<Content>::castable(v); }
  static HintedStrResult<GridChild> from(const Value& v);
  static CastInfo info() { return CastInfo::of(Value::Kind::Content); }
};
// The two conversions from content, shared by the table's children.
HintedStrResult<GridItem> grid_item_of(Content c);
HintedStrResult<GridChild> grid_child_of(Content c);

// The resolved cell grid: built by the grid's synthesis, shared read-only afterwards.
struct CellGrid;
struct CellGridHandle {
  std::shared_ptr<const CellGrid> grid;
  friend bool operator==(const CellGridHandle& a, const CellGridHandle& b) {
    return a.grid == b.grid;
  }
};
// Never a script value: markup cannot reach the hidden field.
template <>
struct Cast<CellGridHandle> {
  static Value into(const CellGridHandle&) { return Value(); }
  static bool castable(const Value&) { return false; }
  static HintedStrResult<CellGridHandle> from(const Value& v) {
    return std::unexpected(info().error(v));
  }
  static CastInfo info() { return CastInfo{}; }
};
void hash_value(utils::StableHasher& h, const CellGridHandle& g);
void debug_value(std::string& out, const CellGridHandle& g);

// Field hashing and debug forms for the generated element tables.
inline void hash_value(utils::StableHasher& h, const TrackSizings& t) {
  h.write_u64(t.tracks.size());
  for (const auto& s : t.tracks) hash_value(h, s);
}
template <class T>
void hash_value(utils::StableHasher& h, const Celled<T>& c) {
  using utils::hash_value;
  hash_value(h, Cast<Celled<T>>::into(c));
}
inline void hash_value(utils::StableHasher& h, const GridItem& i) {
  h.write_u8(static_cast<std::uint8_t>(i.kind));
  i.elem.hash(h);
}
inline void hash_value(utils::StableHasher& h, const GridChild& c) {
  h.write_u8(static_cast<std::uint8_t>(c.kind));
  h.write_u8(static_cast<std::uint8_t>(c.item));
  c.elem.hash(h);
}
template <class I>
void hash_value(utils::StableHasher& h, NonZero<I> n) {
  using utils::hash_value;
  hash_value(h, n.v);
}
inline void debug_value(std::string& out, const GridItem& i) { gen::debug_value(out, i.elem); }
inline void debug_value(std::string& out, const GridChild& c) { gen::debug_value(out, c.elem); }

// The children walk of the generated tables (hashing, release) reaches the elements
// held here; found by argument lookup, so the walk stays iterative however deep the nest.
inline void visit_children(const GridItem& i, void* ctx, ChildVisitor visit) { visit(ctx, i.elem); }
inline void visit_children(const GridChild& c, void* ctx, ChildVisitor visit) {
  visit(ctx, c.elem);
}
namespace gen {
using morvane::library::debug_value;
}  // namespace gen

// The grid's scope: cell, hline, vline, header and footer.
Scope grid_scope();
SourceResult<Content> grid_construct(Engine& engine, Args& args);
SourceResult<Styles> grid_set(Engine& engine, Args& args);
SourceResult<Content> grid_cell_construct(Engine& engine, Args& args);
SourceResult<Styles> grid_cell_set(Engine& engine, Args& args);

}  // namespace morvane::library
