#pragma once
// The field types of the table element beyond the grid's: the kind of a cell for tagged
// output, and what may stand among a table's children.

#include <cstdint>
#include <string>

#include "morvane/library/layout/grid.hpp"
#include "morvane/library/text/terms.hpp"

namespace morvane::library {

// Which of its row and column a header cell refers to.
enum class TableHeaderScope : std::uint8_t { Both, Column, Row };

template <>
struct Cast<TableHeaderScope> {
  static Value into(TableHeaderScope s);
  static bool castable(const Value& v);
  static HintedStrResult<TableHeaderScope> from(const Value& v);
  static CastInfo info();
};

// A header cell of a level and scope, a footer cell or a data cell.
struct TableCellKind {
  enum class Kind : std::uint8_t { Header, Footer, Data };
  Kind kind = Kind::Data;
  std::uint32_t level = 1;
  TableHeaderScope scope = TableHeaderScope::Both;
  static TableCellKind header(std::uint32_t level, TableHeaderScope scope) {
    return {Kind::Header, level, scope};
  }
  static TableCellKind footer() { return {Kind::Footer, 1, TableHeaderScope::Both}; }
  static TableCellKind data() { return {Kind::Data, 1, TableHeaderScope::Both}; }
  friend bool operator==(const TableCellKind& a, const TableCellKind& b) {
    if (a.kind != b.kind) return false;
    return a.kind != Kind::Header || (a.level == b.level && a.scope == b.scope);
  }
};

// Internal to the cell: as a style value it is a short word, never given by markup.
template <>
struct Cast<TableCellKind> {
  static Value into(const TableCellKind& k);
  static bool castable(const Value& v);
  static HintedStrResult<TableCellKind> from(const Value& v);
  static CastInfo info();
};
std::string describe(const TableCellKind& k);

inline void hash_value(utils::StableHasher& h, const TableCellKind& k) {
  h.write_u8(static_cast<std::uint8_t>(k.kind));
  if (k.kind == TableCellKind::Kind::Header) {
    h.write_u32(k.level);
    h.write_u8(static_cast<std::uint8_t>(k.scope));
  }
}

// The table's children and the items of its headers and footers: the element each was
// converted to, with its kind.
struct TableItem {
  using Kind = GridItem::Kind;
  Kind kind = Kind::Cell;
  Content elem;
  friend bool operator==(const TableItem& a, const TableItem& b) {
    return a.kind == b.kind && a.elem == b.elem;
  }
};
struct TableChild {
  using Kind = GridChild::Kind;
  Kind kind = Kind::Item;
  GridItem::Kind item = GridItem::Kind::Cell;
  Content elem;
  friend bool operator==(const TableChild& a, const TableChild& b) {
    return a.kind == b.kind && a.item == b.item && a.elem == b.elem;
  }
};

template <>
struct Cast<TableItem> {
  static Value into(const TableItem& i) { return Value(i.elem); }
  static bool castable(const Value& v) { return Cast<Content>::castable(v); }
  static HintedStrResult<TableItem> from(const Value& v);
  static CastInfo info() { return CastInfo::of(Value::Kind::Content); }
};
template <>
struct Cast<TableChild> {
  static Value into(const TableChild& c) { return Value(c.elem); }
  static bool castable(const Value& v) { return Cast<Content>::castable(v); }
  static HintedStrResult<TableChild> from(const Value& v);
  static CastInfo info() { return CastInfo::of(Value::Kind::Content); }
};

inline void hash_value(utils::StableHasher& h, const TableItem& i) {
  h.write_u8(static_cast<std::uint8_t>(i.kind));
  i.elem.hash(h);
}
inline void hash_value(utils::StableHasher& h, const TableChild& c) {
  h.write_u8(static_cast<std::uint8_t>(c.kind));
  h.write_u8(static_cast<std::uint8_t>(c.item));
  c.elem.hash(h);
}
inline void debug_value(std::string& out, const TableItem& i) { gen::debug_value(out, i.elem); }
inline void debug_value(std::string& out, const TableChild& c) { gen::debug_value(out, c.elem); }

// The children walk of the generated tables (hashing, release) reaches the elements
// held here; found by argument lookup, so the walk stays iterative however deep the nest.
inline void visit_children(const TableItem& i, void* ctx, ChildVisitor visit) {
  visit(ctx, i.elem);
}
inline void visit_children(const TableChild& c, void* ctx, ChildVisitor visit) {
  visit(ctx, c.elem);
}
namespace gen {
using morvane::library::debug_value;
}  // namespace gen

Scope table_scope();
SourceResult<Content> table_construct(Engine& engine, Args& args);
SourceResult<Styles> table_set(Engine& engine, Args& args);
SourceResult<Content> table_cell_construct(Engine& engine, Args& args);
SourceResult<Styles> table_cell_set(Engine& engine, Args& args);

}  // namespace morvane::library

namespace morvane::library {
struct TableElem;
}  // namespace morvane::library

// A table names itself in the text language's word for table (a figure of a table takes
// it as its supplement).
template <>
struct morvane::library::text::LocalName<morvane::library::TableElem> {
  static constexpr std::string_view key = "table";
};
