// The table elements' hand-written parts: cell kinds and header scopes, the conversions
// of children (refusing the grid's own elements by name), the table's and the cell's
// constructors and set rules, and the table's scope.
#include <array>
#include <string>

#include "grid.hpp"
#include "grid_args.hpp"
#include "morvane/library/model/table.hpp"
#include "table.hpp"

namespace morvane::library {
namespace {

using grid_args::cell_named;
using grid_args::element_value;
using grid_args::push;
using grid_args::refusal;

constexpr std::array<const char*, 3> kScopeNames = {"both", "column", "row"};
constexpr std::array<const char*, 3> kScopeDocs = {
    "The header cell refers to both its row and its column.",
    "The header cell refers to its column.", "The header cell refers to its row."};

Value str_value(std::string_view s) { return Value(Str{SharedString(s)}); }

// The kinds as style values: a word for footer and data cells, the level and scope
// after it for header cells.
std::string kind_word(const TableCellKind& k) {
  switch (k.kind) {
    case TableCellKind::Kind::Header:
      return "header " + std::to_string(k.level) + " " +
             kScopeNames[static_cast<std::size_t>(k.scope)];
    case TableCellKind::Kind::Footer:
      return "footer";
    case TableCellKind::Kind::Data:
      break;
  }
  return "data";
}

std::optional<TableCellKind> kind_of_word(std::string_view w) {
  if (w == "footer") return TableCellKind::footer();
  if (w == "data") return TableCellKind::data();
  if (!w.starts_with("header ")) return std::nullopt;
  w.remove_prefix(7);
  const auto space = w.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::uint32_t level = 0;
  for (char ch : w.substr(0, space)) {
    if (ch < '0' || ch > '9') return std::nullopt;
    level = level * 10 + static_cast<std::uint32_t>(ch - '0');
  }
  for (std::size_t i = 0; i < kScopeNames.size(); ++i) {
    if (w.substr(space + 1) == kScopeNames[i])
      return TableCellKind::header(level, static_cast<TableHeaderScope>(i));
  }
  return std::nullopt;
}

SourceResult<TableElem> table_named(Args& args, Styles* styles) {
  return grid_args::element_named<TableElem>(args, styles);
}

}  // namespace

Value Cast<TableHeaderScope>::into(TableHeaderScope s) {
  return str_value(kScopeNames[static_cast<std::size_t>(s)]);
}
bool Cast<TableHeaderScope>::castable(const Value& v) {
  const Str* s = v.get_if<Str>();
  if (s == nullptr) return false;
  for (const char* n : kScopeNames)
    if (s->text.view() == n) return true;
  return false;
}
HintedStrResult<TableHeaderScope> Cast<TableHeaderScope>::from(const Value& v) {
  if (const Str* s = v.get_if<Str>()) {
    for (std::size_t i = 0; i < kScopeNames.size(); ++i)
      if (s->text.view() == kScopeNames[i]) return static_cast<TableHeaderScope>(i);
  }
  return std::unexpected(info().error(v));
}
CastInfo Cast<TableHeaderScope>::info() {
  CastInfo info;
  for (std::size_t i = 0; i < kScopeNames.size(); ++i)
    info = info + CastInfo::of_value(str_value(kScopeNames[i]), kScopeDocs[i]);
  return info;
}

Value Cast<TableCellKind>::into(const TableCellKind& k) { return str_value(kind_word(k)); }
bool Cast<TableCellKind>::castable(const Value& v) {
  const Str* s = v.get_if<Str>();
  return s != nullptr && kind_of_word(s->text.view()).has_value();
}
HintedStrResult<TableCellKind> Cast<TableCellKind>::from(const Value& v) {
  if (const Str* s = v.get_if<Str>()) {
    if (auto k = kind_of_word(s->text.view())) return *k;
  }
  return std::unexpected(info().error(v));
}
CastInfo Cast<TableCellKind>::info() { return CastInfo::of(Value::Kind::Str); }
std::string describe(const TableCellKind& k) { return kind_word(k); }

// ---- children

namespace {

HintedStrResult<TableItem> table_item_of(Content c) {
  using K = GridItem::Kind;
  if (c.is<GridHeader>())
    return std::unexpected(
        HintedString("cannot place a grid header within another header or footer"));
  if (c.is<TableHeader>())
    return std::unexpected(
        HintedString("cannot place a table header within another header or footer"));
  if (c.is<GridFooter>())
    return std::unexpected(
        HintedString("cannot place a grid footer within another footer or header"));
  if (c.is<TableFooter>())
    return std::unexpected(
        HintedString("cannot place a table footer within another footer or header"));
  if (c.is<GridCell>())
    return std::unexpected(
        refusal("cannot use `grid.cell` as a table cell", "use `table.cell` instead"));
  if (c.is<GridHLine>())
    return std::unexpected(
        refusal("cannot use `grid.hline` as a table line", "use `table.hline` instead"));
  if (c.is<GridVLine>())
    return std::unexpected(
        refusal("cannot use `grid.vline` as a table line", "use `table.vline` instead"));
  if (c.is<TableHLine>()) return TableItem{K::HLine, std::move(c)};
  if (c.is<TableVLine>()) return TableItem{K::VLine, std::move(c)};
  if (c.is<TableCell>()) return TableItem{K::Cell, std::move(c)};
  const Span span = c.span();
  TableCell cell;
  cell.body = std::move(c);
  return TableItem{K::Cell, Content::make(std::move(cell)).spanned(span)};
}

HintedStrResult<TableChild> table_child_of(Content c) {
  using K = GridChild::Kind;
  if (c.is<GridHeader>())
    return std::unexpected(
        refusal("cannot use `grid.header` as a table header", "use `table.header` instead"));
  if (c.is<GridFooter>())
    return std::unexpected(
        refusal("cannot use `grid.footer` as a table footer", "use `table.footer` instead"));
  if (c.is<TableHeader>()) return TableChild{K::Header, GridItem::Kind::Cell, std::move(c)};
  if (c.is<TableFooter>()) return TableChild{K::Footer, GridItem::Kind::Cell, std::move(c)};
  auto item = table_item_of(std::move(c));
  if (!item) return std::unexpected(std::move(item.error()));
  return TableChild{K::Item, item->kind, std::move(item->elem)};
}

}  // namespace

HintedStrResult<TableItem> Cast<TableItem>::from(const Value& v) {
  if (!Cast<Content>::castable(v)) return std::unexpected(info().error(v));
  auto c = Cast<Content>::from(v);
  if (!c) return std::unexpected(std::move(c.error()));
  return table_item_of(std::move(*c));
}
HintedStrResult<TableChild> Cast<TableChild>::from(const Value& v) {
  if (!Cast<Content>::castable(v)) return std::unexpected(info().error(v));
  auto c = Cast<Content>::from(v);
  if (!c) return std::unexpected(std::move(c.error()));
  return table_child_of(std::move(*c));
}

// ---- constructors, set rules, scope

SourceResult<Content> table_construct(Engine&, Args& args) {
  MORVANE_TRY(e, table_named(args, nullptr));
  MORVANE_TRY(children, all<TableChild>(args));
  e.children = std::move(children);
  return Content::make(std::move(e));
}
SourceResult<Styles> table_set(Engine&, Args& args) {
  Styles styles;
  MORVANE_CHECK(table_named(args, &styles));
  return styles;
}

SourceResult<Content> table_cell_construct(Engine&, Args& args) {
  MORVANE_TRY(body, expect<Content>(args, "body"));
  MORVANE_TRY(e, cell_named<TableCell>(args, nullptr));
  e.body = std::move(body);
  e.kind = Smart<TableCellKind>();
  e.is_repeated = false;
  return Content::make(std::move(e));
}
SourceResult<Styles> table_cell_set(Engine&, Args& args) {
  Styles styles;
  MORVANE_CHECK(cell_named<TableCell>(args, &styles));
  styles.list.push_back(TableCell::style_kind(Smart<TableCellKind>()));
  styles.list.push_back(TableCell::style_is_repeated(false));
  return styles;
}

Scope table_scope() {
  Scope s = Scope::deduplicating();
  s.define("cell", element_value(TableCell::table()));
  s.define("hline", element_value(TableHLine::table()));
  s.define("vline", element_value(TableVLine::table()));
  s.define("header", element_value(TableHeader::table()));
  s.define("footer", element_value(TableFooter::table()));
  return s;
}

}  // namespace morvane::library
