// The table elements' hand-written parts: cell kinds and header scopes, the conversions
// of children (refusing the grid's own elements by name), the table's and the cell's
// constructors and set rules, and the table's scope.
#include <array>
#include <string>

#include "grid.hpp"
#include "grid_args.hpp"
#include "grid_children.hpp"
#include "morvane/library/model/table.hpp"
#include "table.hpp"

namespace morvane::library {
namespace {

using grid_args::cell_named;
using grid_args::element_value;
using grid_args::push;
using grid_args::refusal;
using grid_children::child_of;
using grid_children::GridParts;
using grid_children::item_of;
using grid_children::TableParts;

// Indexed by the value of TableHeaderScope, so the order must follow the enumerators. The
// descriptions below use the same index and must be kept in the same order.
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
      // A level 2 header cell with column scope becomes "header 2 column". kind_of_word reads this
      // text back, so the word order and the single spaces are part of the format.
      return "header " + std::to_string(k.level) + " " +
             kScopeNames[static_cast<std::size_t>(k.scope)];
    case TableCellKind::Kind::Footer:
      return "footer";
    case TableCellKind::Kind::Data:
      // Data cells leave the switch and share the return below it.
      break;
  }
  return "data";
}

// The reverse of kind_word. For "header 2 row" the prefix is dropped, "2" is read as the level,
// and "row" at index 2 gives the scope. Text that does not fit gives nothing instead of an error,
// which lets castable use it as a test.
std::optional<TableCellKind> kind_of_word(std::string_view w) {
  if (w == "footer") return TableCellKind::footer();
  if (w == "data") return TableCellKind::data();
  if (!w.starts_with("header ")) return std::nullopt;
  // Seven is the length of "header " with its space, so the level now comes first.
  w.remove_prefix(7);
  const auto space = w.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::uint32_t level = 0;
  // Builds the decimal level digit by digit: "12" gives 1 and then 12. A sign, a letter or any
  // other character rejects the whole word.
  for (char ch : w.substr(0, space)) {
    if (ch < '0' || ch > '9') return std::nullopt;
    level = level * 10 + static_cast<std::uint32_t>(ch - '0');
  }
  for (std::size_t i = 0; i < kScopeNames.size(); ++i) {
    // All the text after the level's space must equal a scope name, so "row " with a trailing
    // space is refused.
    if (w.substr(space + 1) == kScopeNames[i])
      return TableCellKind::header(level, static_cast<TableHeaderScope>(i));
  }
  return std::nullopt;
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
// The index of the matching name is the enum value. A value that is not a string and an unknown
// word end in the same error, built from info().
HintedStrResult<TableHeaderScope> Cast<TableHeaderScope>::from(const Value& v) {
  if (const Str* s = v.get_if<Str>()) {
    for (std::size_t i = 0; i < kScopeNames.size(); ++i)
      if (s->text.view() == kScopeNames[i]) return static_cast<TableHeaderScope>(i);
  }
  return std::unexpected(info().error(v));
}
// Starts from an empty description and adds one entry per scope, pairing each name with the text
// at the same index.
CastInfo Cast<TableHeaderScope>::info() {
  CastInfo info;
  for (std::size_t i = 0; i < kScopeNames.size(); ++i)
    info = info + CastInfo::of_value(str_value(kScopeNames[i]), kScopeDocs[i]);
  return info;
}

Value Cast<TableCellKind>::into(const TableCellKind& k) { return str_value(kind_word(k)); }
// Runs the full parse, so a string is castable exactly when from would accept it.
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

HintedStrResult<TableItem> Cast<TableItem>::from(const Value& v) {
  // Items and children share one conversion and differ in the function passed in. The two parts
  // types tell it which family belongs here and which is the grid's.
  return grid_children::from_content<TableItem>(v, item_of<TableParts, GridParts>);
}
HintedStrResult<TableChild> Cast<TableChild>::from(const Value& v) {
  return grid_children::from_content<TableChild>(v, child_of<TableParts, GridParts>);
}

// ---- constructors, set rules, scope

SourceResult<Content> table_construct(Engine&, Args& args) {
  return grid_children::construct<TableElem, TableChild>(args);
}
SourceResult<Styles> table_set(Engine&, Args& args) { return grid_children::set<TableElem>(args); }

// The required body is taken first, then the named arguments. The null second argument means that
// no style list is filled and the fields are read into an element.
SourceResult<Content> table_cell_construct(Engine&, Args& args) {
  MORVANE_TRY(body, expect<Content>(args, "body"));
  MORVANE_TRY(e, cell_named<TableCell>(args, nullptr));
  e.body = std::move(body);
  // The kind and the repeat flag are set after the arguments are read, so a newly constructed cell
  // starts with these fixed values, whatever the reader left there.
  e.kind = Smart<TableCellKind>();
  e.is_repeated = false;
  return Content::make(std::move(e));
}
// Uses the same argument reader as the constructor, but hands it the style list to fill; the
// element it returns is not used.
SourceResult<Styles> table_cell_set(Engine&, Args& args) {
  Styles styles;
  MORVANE_CHECK(cell_named<TableCell>(args, &styles));
  // The kind and the repeat flag are appended with the same values the constructor assigns, so set
  // rules and constructed cells agree on them.
  styles.list.push_back(TableCell::style_kind(Smart<TableCellKind>()));
  styles.list.push_back(TableCell::style_is_repeated(false));
  return styles;
}

Scope table_scope() { return grid_children::scope<TableParts>(); }

}  // namespace morvane::library
